# Writes the built-in message database as a C++ byte array: the text's byte
# length as an unsigned 32-bit little-endian value, then the text itself.
#   cmake -DIN=<en_msgs.txt> -DOUT=<file.cpp> -P msgtable.cmake
# A missing input is an error: a program must never be built without its
# messages.
if(NOT DEFINED OUT)
  message(FATAL_ERROR "msgtable.cmake: OUT is not set")
endif()
if(NOT DEFINED IN OR NOT EXISTS "${IN}")
  message(FATAL_ERROR "msgtable.cmake: the message text \"${IN}\" does not exist")
endif()

file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")

set(prefix "")
foreach(shift 0 8 16 24)
  math(EXPR byte "(${size} >> ${shift}) & 255" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND prefix "${byte},")
endforeach()

# One "0xNN," per byte, sixteen to a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 row)
string(REGEX REPLACE "(${row})" "\\1\n" body "${body}")

file(WRITE "${OUT}.tmp"
"// Generated from en_msgs.txt at build time; do not edit.\n"
"#include \"alert.h\"\n\n"
"const unsigned char alert_builtinMsgs[] = {\n"
"${prefix}\n"
"${body}\n"
"0};\n")
file(RENAME "${OUT}.tmp" "${OUT}")
