/*
 * Tests object creation and class registration against a private registry file. Each row of a
 * table of broken registrations must make CreateObject throw AutomationError 429 with a fixed
 * description. Self-registration of the built library must write absolute library paths, give the
 * same file when repeated, and be undone by unregistration. Unregistering must keep a name another
 * class took over and a class that still has a 16-bit server. Further tests cover ModulePath, the
 * registry the build writes, and parsing and printing of Guid text.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pagecontrol/host/tessera_class.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/class_registration.h"
#include "platform/automation/create_object.h"
#include "platform/automation/guid.h"
#include "platform/automation/inproc_server.h"
#include "platform/registry/registry.h"
#include "platform/settings/settings.h"
#include "tests/support/error_of.h"
#include "tests/support/scoped_registry.h"

namespace {

namespace fs = std::filesystem;
using automation::AutomationError;

// TESSERA_BINARY_DIR is a string literal supplied by the build; adjacent literals join into the
// folder of the built libraries.
const std::string kLibDir = TESSERA_BINARY_DIR "/lib";
const std::string kTesseraLibrary = kLibDir + "/libtessera.so";

// A private registry file for one test; the build tree's stays untouched.
class PrivateRegistry : public ::testing::Test {
protected:
    // Writes one in-process class with "Apartment" threading and no extra names into the registry
    // file in force.
    static void Register(const std::string& progId, const std::string& clsid, const std::string& library) {
        automation::ClassRegistration entry{clsid, progId, "Test class", library, "Apartment", {}};
        ASSERT_TRUE(automation::RegisterInprocClass(entry));
    }
    // Loads the library and calls one of its argument-less exported entry points by name. kFail
    // here means the library or the symbol was not found.
    static automation::HResult CallEntry(const std::string& library, const char* name) {
        void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return automation::kFail;
        auto entry = reinterpret_cast<automation::DllEntryFn>(::dlsym(handle, name));
        return entry != nullptr ? entry() : automation::kFail;
    }
    // The whole registry file as text, compared before and after a second registration.
    std::string FileText() const {
        std::ifstream in(registry::File());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    ScopedRegistryFile m_registry{"tessera-automation"};
};

struct FailureCase {
    const char* what;
    std::string progId;
    std::string clsid;    // empty: register nothing
    std::string library;  // registered as InprocServer32
};

class CreateObjectFailure : public PrivateRegistry, public ::testing::WithParamInterface<FailureCase> {};

// A row registers "Test.Object" only when it has a class id. The name that is then created may
// differ, so one row asks for a name spelling out the class key itself.
TEST_P(CreateObjectFailure, FailsWith429) {
    const FailureCase& c = GetParam();
    if (!c.clsid.empty()) Register("Test.Object", c.clsid, c.library);
    try {
        automation::CreateObject(c.progId);
        FAIL() << c.what << ": created an object";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.Number(), 429) << c.what;
        EXPECT_EQ(e.Description(), "ActiveX component can't create object");
    }
}

const std::string kSomeClsid = "{0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0}";

// Rows with an empty class id register nothing. The generator names the rows "Case0" to "Case7",
// because the what strings contain spaces that gtest test names may not have.
INSTANTIATE_TEST_SUITE_P(
    Table, CreateObjectFailure,
    ::testing::Values(
        FailureCase{"name not registered", "No.Such.Object", "", ""},
        FailureCase{"empty name", "", "", ""},
        FailureCase{"name walking into other keys", "CLSID\\" + kSomeClsid, kSomeClsid, kTesseraLibrary},
        FailureCase{"library missing", "Test.Object", kSomeClsid, kLibDir + "/libnothere.so"},
        FailureCase{"relative library path", "Test.Object", kSomeClsid, "libtessera.so"},
        FailureCase{"library without DllGetClassObject", "Test.Object", kSomeClsid,
                    kLibDir + "/libtessera_platform.so"},
        FailureCase{"file that is no library", "Test.Object", kSomeClsid, TESSERA_SOURCE_DIR "/CMakeLists.txt"},
        FailureCase{"class the library does not serve", "Test.Object", kSomeClsid, kTesseraLibrary}),
    [](const auto& param) { return "Case" + std::to_string(param.index); });

TEST_F(PrivateRegistry, ClassIdentifierWithoutItsClassKeyFails) {
    // The name points at a class id that has no "CLSID\{...}" key, so the lookup ends there with
    // 429.
    ASSERT_TRUE(registry::SetValue("Test.Object\\CLSID", "", kSomeClsid));
    EXPECT_EQ(ErrorOf([] { automation::CreateObject("Test.Object"); }), 429);
}

TEST_F(PrivateRegistry, SelfRegistrationWritesTheClassEntries) {
    ASSERT_EQ(CallEntry(kTesseraLibrary, "DllRegisterServer"), automation::kOk);
    const std::string classKey = std::string("CLSID\\") + tessera::kTesseraCtrlClsid;
    EXPECT_EQ(registry::GetValue("Tessera.TesseraCtrl\\CLSID"), tessera::kTesseraCtrlClsid);
    EXPECT_EQ(registry::GetValue(classKey + "\\ProgID"), "Tessera.TesseraCtrl");
    EXPECT_EQ(registry::GetValue(classKey + "\\InprocServer32", "ThreadingModel"), "Apartment");
    std::optional<std::string> path = registry::GetValue(classKey + "\\InprocServer32");
    ASSERT_TRUE(path);
    // fs::equivalent compares file identity, so a differently spelled path to the same library
    // still matches.
    EXPECT_TRUE(fs::path(*path).is_absolute());
    EXPECT_TRUE(fs::equivalent(*path, kTesseraLibrary));

    // Registering twice leaves the same entries.
    std::string once = FileText();
    ASSERT_EQ(CallEntry(kTesseraLibrary, "DllRegisterServer"), automation::kOk);
    // An identical file text shows that the second registration neither duplicates nor reorders
    // entries.
    EXPECT_EQ(FileText(), once);

    // Unregistering removes the class and its name; again after that is fine.
    ASSERT_EQ(CallEntry(kTesseraLibrary, "DllUnregisterServer"), automation::kOk);
    EXPECT_FALSE(registry::KeyExists(classKey));
    EXPECT_FALSE(registry::KeyExists("Tessera.TesseraCtrl"));
    // Unregistering an already removed class still reports kOk.
    EXPECT_EQ(CallEntry(kTesseraLibrary, "DllUnregisterServer"), automation::kOk);
    EXPECT_EQ(ErrorOf([] { automation::CreateObject("Tessera.TesseraCtrl"); }), 429);
}

// "Shared.Name" is pointed at another class after registration. Unregistering must keep it, but
// remove "Alias.Name", which still names this class.
TEST_F(PrivateRegistry, UnregisteringKeepsANameAnotherClassTookOver) {
    automation::ClassRegistration mine{kSomeClsid, "Shared.Name", "Mine", kTesseraLibrary, "Apartment", {"Alias.Name"}};
    ASSERT_TRUE(automation::RegisterInprocClass(mine));
    EXPECT_EQ(registry::GetValue("Alias.Name\\CLSID"), kSomeClsid);
    ASSERT_TRUE(registry::SetValue("Shared.Name\\CLSID", "", "{11111111-2222-3333-4444-555555555555}"));
    ASSERT_TRUE(automation::UnregisterInprocClass(mine));
    EXPECT_TRUE(registry::KeyExists("Shared.Name"));
    EXPECT_FALSE(registry::KeyExists("Alias.Name"));
}

// An "InprocServer" key beside "InprocServer32" stands for a 16-bit server. Only the 32-bit key
// goes, and the class key and its name stay.
TEST_F(PrivateRegistry, SixteenBitServerKeepsTheClassOnUnregister) {
    automation::ClassRegistration mine{kSomeClsid, "Test.Object", "Mine", kTesseraLibrary, "Apartment", {}};
    ASSERT_TRUE(automation::RegisterInprocClass(mine));
    ASSERT_TRUE(registry::SetValue("CLSID\\" + kSomeClsid + "\\InprocServer", "", "old16.dll"));
    ASSERT_TRUE(automation::UnregisterInprocClass(mine));
    EXPECT_FALSE(registry::KeyExists("CLSID\\" + kSomeClsid + "\\InprocServer32"));
    EXPECT_TRUE(registry::KeyExists("CLSID\\" + kSomeClsid + "\\InprocServer"));
    EXPECT_TRUE(registry::KeyExists("Test.Object"));
}

// ModulePath maps an address to the file of the loaded library that contains it, and gives an
// empty path for nullptr.
TEST(ModulePath, FindsTheLibraryHoldingAnAddress) {
    void* handle = ::dlopen(kTesseraLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    void* symbol = ::dlsym(handle, "DllGetClassObject");
    ASSERT_NE(symbol, nullptr);
    EXPECT_TRUE(fs::equivalent(automation::ModulePath(symbol), kTesseraLibrary));
    EXPECT_TRUE(automation::ModulePath(nullptr).empty());
}

TEST(BuildTreeRegistry, NamesThePageControl) {
    // ctest points every test at the registry the build wrote.
    if (settings::Current().registryFile.empty()) GTEST_SKIP() << "run through ctest";
    std::optional<std::string> clsid = registry::GetValue("Tessera.TesseraCtrl\\CLSID");
    ASSERT_TRUE(clsid);
    std::optional<std::string> path = registry::GetValue("CLSID\\" + *clsid + "\\InprocServer32");
    ASSERT_TRUE(path);
    EXPECT_TRUE(fs::equivalent(*path, kTesseraLibrary));
}

// A row is the input text and its expected upper-case form.
struct GuidCase {
    std::string text;
    std::string canonical;  // empty: not a valid identifier
};

void PrintTo(const GuidCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
// Names a failure row by its what text, which is readable where the fields are not.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class GuidText : public ::testing::TestWithParam<GuidCase> {};

// Rejected forms include missing braces, a non-hex 'G', '+' for '-', an extra digit and empty
// text. Lower-case input prints in upper case.
TEST_P(GuidText, ParsesAndPrintsInUpperCase) {
    const GuidCase& c = GetParam();
    std::optional<automation::Guid> guid = automation::Guid::Parse(c.text);
    if (c.canonical.empty()) {
        EXPECT_FALSE(guid) << c.text;
        return;
    }
    ASSERT_TRUE(guid) << c.text;
    EXPECT_EQ(automation::GuidToText(*guid), c.canonical);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GuidText,
    ::testing::Values(GuidCase{"{00020400-0000-0000-C000-000000000046}", "{00020400-0000-0000-C000-000000000046}"},
                      GuidCase{"{37d84f60-42cb-11ce-8135-00aa004bb851}", "{37D84F60-42CB-11CE-8135-00AA004BB851}"},
                      GuidCase{"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
                      GuidCase{"00020400-0000-0000-C000-000000000046", ""},
                      GuidCase{"{00020400-0000-0000-C000-00000000004G}", ""},
                      GuidCase{"{00020400+0000-0000-C000-000000000046}", ""},
                      GuidCase{"{00020400-0000-0000-C000-0000000000460}", ""}, GuidCase{"", ""}));

// The first 8 hex digits fill data1, the next two groups of 4 fill data2 and data3, and the last
// 16 digits fill data4 byte by byte, so "0011" gives data4[0]=0x00 and data4[1]=0x11.
TEST(Guid, FieldsLandInTheirBytes) {
    automation::Guid g = *automation::Guid::Parse("{01234567-89AB-CDEF-0011-223344556677}");
    EXPECT_EQ(g.data1, 0x01234567u);
    EXPECT_EQ(g.data2, 0x89ABu);
    EXPECT_EQ(g.data3, 0xCDEFu);
    EXPECT_EQ(g.data4[0], 0x00);
    EXPECT_EQ(g.data4[1], 0x11);
    EXPECT_EQ(g.data4[7], 0x77);
}

}  // namespace
