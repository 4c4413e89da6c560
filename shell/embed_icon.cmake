file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}" "// Generated from icons/qordel-256.png\n#pragma once\nstatic const unsigned char kShellIcon[] = {${bytes}};\n")
