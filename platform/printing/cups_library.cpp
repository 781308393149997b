#include "platform/printing/cups_library.h"

#include "platform/loader/lazy_library.h"

namespace printing {

const CupsLibrary& Cups() {
    // A failed load throws out of the initialiser and is tried again next time.
    static const CupsLibrary library = [] {
        constexpr const char* kName = "libcups.so.2";
        void* handle = loader::Open(kName);
        CupsLibrary table{};
#define TESSERA_CUPS_BIND(name) loader::Bind(handle, kName, table.name, #name);
        TESSERA_CUPS_FUNCTIONS(TESSERA_CUPS_BIND)
#undef TESSERA_CUPS_BIND
        return table;
    }();
    return library;
}

}  // namespace printing
