// A downloaded body through the code-page decoding, whole and in pieces.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/codepage/ansi_code_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Isolate();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string whole = codepage::DecodeAnsi(bytes);
    // The same bytes in 100-byte pieces, as the string download reads them,
    // must decode to the same text.
    std::string pieces;
    codepage::AnsiDecoder decoder;
    for (size_t at = 0; at < size; at += 100) decoder.Append(pieces, bytes.substr(at, 100));
    decoder.Finish(pieces);
    if (pieces != whole) __builtin_trap();
    (void)codepage::EncodeAnsi(whole);
    return 0;
}
