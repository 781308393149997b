# Writes a C++ source that holds the bytes of INPUT as the string view NAME
# in namespace bridge, so the bridge serves its web files without looking
# for them on disk.
file(READ ${INPUT} _hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _bytes "${_hex}")
file(WRITE ${OUTPUT} "#include <string_view>\nnamespace bridge {\nnamespace {\nconstexpr char kBytes[] = {${_bytes} '\\0'};\n}\nextern const std::string_view ${NAME}(kBytes, sizeof kBytes - 1);\n}\n")
