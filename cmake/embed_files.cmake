# Writes a C++ file holding every file of SRC_DIR matching GLOB (searched
# recursively) under its relative path without the extension, so the
# program carries its templates and data with it.
#   -DSRC_DIR=... -DGLOB=*.mustache -DOUT=... -DHEADER=web/templates.hpp
#   -DNAMESPACE=qordel::web -DFUNC=embedded_templates
file(GLOB_RECURSE files "${SRC_DIR}/${GLOB}")
list(SORT files)
set(body "#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n\nconst std::map<std::string, std::string>& ${FUNC}() {\n  static const std::map<std::string, std::string> list = {\n")
foreach(f ${files})
  file(RELATIVE_PATH rel "${SRC_DIR}" "${f}")
  string(REGEX REPLACE "\\.[^./]+$" "" name "${rel}")
  file(READ "${f}" text)
  string(APPEND body "      {\"${name}\", R\"__embedded__(${text})__embedded__\"},\n")
endforeach()
string(APPEND body "  };\n  return list;\n}\n\n}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUT}.tmp" "${body}")
configure_file("${OUT}.tmp" "${OUT}" COPYONLY)
