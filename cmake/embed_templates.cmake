# Writes a C++ file holding every templates/**/*.mustache under its path
# without the extension ("pages/login"), so the program carries its pages.
file(GLOB_RECURSE files "${SRC_DIR}/*.mustache")
list(SORT files)
set(body "#include \"web/templates.hpp\"\n\nnamespace qordel::web {\n\nconst std::map<std::string, std::string>& embedded_templates() {\n  static const std::map<std::string, std::string> list = {\n")
foreach(f ${files})
  file(RELATIVE_PATH rel "${SRC_DIR}" "${f}")
  string(REGEX REPLACE "\\.mustache$" "" name "${rel}")
  file(READ "${f}" text)
  string(APPEND body "      {\"${name}\", R\"__tpl__(${text})__tpl__\"},\n")
endforeach()
string(APPEND body "  };\n  return list;\n}\n\n}  // namespace qordel::web\n")
file(WRITE "${OUT}.tmp" "${body}")
configure_file("${OUT}.tmp" "${OUT}" COPYONLY)
