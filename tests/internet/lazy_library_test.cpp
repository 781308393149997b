// The libraries opened at first use: every function bound, and a library
// or function that is missing told by name instead of a crash.

#include <gtest/gtest.h>

#include <string>

#include "platform/automation/automation_error.h"
#include "platform/internet/curl_library.h"
#include "platform/loader/lazy_library.h"
#include "platform/printing/cups_library.h"

namespace {

TEST(LazyLibrary, BindsEveryFunctionOfCurlAndCups) {
    const internet::CurlLibrary& curl = internet::Curl();
// TESSERA_CURL_FUNCTIONS calls EXPECT_BOUND once per function name, so each member of the table is
// checked for non-null and labelled with its name. The macro is redefined for Cups because its
// body names the table variable.
#define EXPECT_BOUND(name) EXPECT_NE(curl.name, nullptr) << #name;
    TESSERA_CURL_FUNCTIONS(EXPECT_BOUND)
#undef EXPECT_BOUND
    const printing::CupsLibrary& cups = printing::Cups();
#define EXPECT_BOUND(name) EXPECT_NE(cups.name, nullptr) << #name;
    TESSERA_CUPS_FUNCTIONS(EXPECT_BOUND)
#undef EXPECT_BOUND
    // The same table every time.
    EXPECT_EQ(&internet::Curl(), &curl);
}

TEST(LazyLibrary, AMissingLibraryOrFunctionIsError48NamingIt) {
    struct Case {
        const char* what;
        const char* library;
        const char* function;
    };
    // The first row names a library that does not exist. The second opens libcurl and asks for a
    // function it lacks. Either step may throw, and ADD_FAILURE runs only if neither does.
    const Case cases[] = {
        {"library", "libtessera-missing.so.7", nullptr},
        {"function", "libcurl.so.4", "curl_no_such_function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            void* handle = loader::Open(c.library);
            loader::Function(handle, c.library, c.function);
            ADD_FAILURE() << "no error";
        } catch (const automation::AutomationError& e) {
            EXPECT_EQ(e.Number(), 48);
            EXPECT_NE(e.Description().find(c.library), std::string::npos) << e.Description();
            // The function name is looked for only in the row that asks for one.
            if (c.function != nullptr) {
                EXPECT_NE(e.Description().find(c.function), std::string::npos) << e.Description();
            }
        }
    }
}

}  // namespace
