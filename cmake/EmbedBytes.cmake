# Writes a C++ source that holds a file's bytes, for a build step:
#   cmake -DINPUT=FILE -DOUTPUT=SOURCE.cpp -DHEADER=NAME.h -DFUNCTION=NAME -P EmbedBytes.cmake
# The source defines stamp::ByteView FUNCTION(), declared in HEADER.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# Sixteen bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new" "// ${name} as built, made by EmbedBytes.cmake.
#include \"${HEADER}\"

namespace stamp {
namespace {
const std::uint8_t kBytes[${size}] = {
    ${bytes}};
}  // namespace

ByteView ${FUNCTION}() { return {kBytes, sizeof kBytes}; }

}  // namespace stamp
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
