#include "platform/internet/curl_library.h"

#include "platform/loader/lazy_library.h"

namespace internet {

const CurlLibrary& Curl() {
    // A failed load throws out of the initialiser and is tried again next time.
    static const CurlLibrary library = [] {
        constexpr const char* kName = "libcurl.so.4";
        void* handle = loader::Open(kName);
        CurlLibrary table{};
#define TESSERA_CURL_BIND(name) loader::Bind(handle, kName, table.name, "curl_" #name);
        TESSERA_CURL_FUNCTIONS(TESSERA_CURL_BIND)
#undef TESSERA_CURL_BIND
        return table;
    }();
    return library;
}

}  // namespace internet
