# Turns a file into a C++ source holding its bytes:
#   cmake -DINPUT=file -DOUTPUT=out.cpp -DSYMBOL=name -P embed.cmake
# The source defines varnel::embedded::SYMBOL() returning a span of the bytes.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the initialiser into lines of 32 bytes to keep the source readable.
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} at build time; do not edit.
#include <cstddef>
#include <span>
namespace varnel::embedded {
namespace {
alignas(16) const unsigned char data[${size} + 1] = {
${bytes}0};
}  // namespace
std::span<const unsigned char> ${SYMBOL}() { return {data, ${size}}; }
}  // namespace varnel::embedded
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
