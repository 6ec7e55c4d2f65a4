# Writes a file's bytes into a C++ source as an array, for a program to
# carry them: cmake -DIN=file -DOUT=source.cpp -DNAME=kName -P embed.cmake
# The array is kx::NAME, its size kx::NAMESize.
file(READ ${IN} _hex HEX)
string(LENGTH "${_hex}" _n)
math(EXPR _size "${_n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
# A line break every 16 bytes keeps the source readable.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" _bytes "${_bytes}")
file(WRITE ${OUT} "// Made from ${IN} at build time.\n#include <cstddef>\n#include <cstdint>\nnamespace kx {\nextern const std::uint8_t ${NAME}[];\nextern const std::size_t ${NAME}Size;\nconst std::uint8_t ${NAME}[] = {\n${_bytes}\n};\nconst std::size_t ${NAME}Size = ${_size};\n}  // namespace kx\n")
