/*
 * Tests the registration entry points of the built control library, which each test loads with
 * dlopen. DllRegisterServer must write the control, property page, ProgID and type library keys,
 * point them at the library's canonical path, and write the same file again on a repeat.
 * DllUnregisterServer must remove those keys, spare unrelated ones, and succeed when they are
 * already gone. DllGetClassObject and DllCanUnloadNow must hand out factories and report whether
 * instances are alive.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/automation/automation_error.h"
#include "platform/automation/create_object.h"
#include "platform/automation/inproc_server.h"
#include "platform/registry/registry.h"
#include "platform/settings/settings.h"
#include "utilcontrol/kvrutil_class.h"
#include "tests/support/scoped_registry.h"

namespace {

namespace fs = std::filesystem;

const std::string kLibrary = TESSERA_BINARY_DIR "/lib/libkvrutil.so";

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW makes an unresolved symbol fail here rather than at first call, and the ASSERT
        // ends the test before any Call uses a null handle.
        m_handle = ::dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_handle, nullptr) << ::dlerror();
    }
    automation::HResult Call(const char* name) {
        // A missing export gives kFail instead of a call through a null pointer, so a renamed
        // entry point shows up as a failed expectation.
        auto entry = reinterpret_cast<automation::DllEntryFn>(::dlsym(m_handle, name));
        return entry != nullptr ? entry() : automation::kFail;
    }
    std::string FileText() const {
        // The whole file as text, so two registrations can be compared byte for byte.
        std::ifstream in(registry::File());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string Value(const std::string& key, const std::string& name = {}) {
        // An absent value reads as "<missing>", so it cannot be mistaken for a present but empty
        // value such as the Control key's.
        return registry::GetValue(key, name).value_or("<missing>");
    }

    ScopedRegistryFile m_registry{"kvrutil-registry"};
    void* m_handle = nullptr;
};

TEST_F(RegistrationTest, WritesTheClassEntriesWithTheLibrarysOwnPath) {
    ASSERT_EQ(Call("DllRegisterServer"), automation::kOk);
    // canonical resolves symbolic links and dot segments, and the test expects the server keys to
    // hold that resolved path.
    const std::string path = fs::canonical(kLibrary).string();
    const std::string control = std::string("CLSID\\") + kvrutil::kControlClsid;
    const std::pair<std::string, std::string> expected[] = {
        {"KVRUTIL.KVRUtilCtrl.1", "KVRUtil Control"},
        {"KVRUTIL.KVRUtilCtrl.1\\CLSID", kvrutil::kControlClsid},
        {"KVRUTILLib.KVRUtil\\CLSID", kvrutil::kControlClsid},
        {control, "KVRUtil Control"},
        {control + "\\ProgID", "KVRUTIL.KVRUtilCtrl.1"},
        {control + "\\InprocServer32", path},
        {control + "\\ToolboxBitmap32", path + ", 1"},
        {control + "\\MiscStatus", "0"},
        {control + "\\MiscStatus\\1", "132241"},
        {control + "\\Control", ""},
        {control + "\\TypeLib", kvrutil::kLibraryId},
        {control + "\\Version", "0.0"},
        {std::string("CLSID\\") + kvrutil::kPropPageClsid, "KVRUtil Property Page"},
        {std::string("CLSID\\") + kvrutil::kPropPageClsid + "\\InprocServer32", path},
        {std::string("TypeLib\\") + kvrutil::kLibraryId + "\\1.0", "KVRUtil ActiveX Control module"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(Value(key), value) << key;
    // Only the control's server key carries a ThreadingModel; the property page's must have none.
    EXPECT_EQ(Value(control + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_FALSE(registry::GetValue(std::string("CLSID\\") + kvrutil::kPropPageClsid + "\\InprocServer32",
                                    "ThreadingModel"));
    EXPECT_FALSE(registry::KeyExists(control + "\\Insertable"));

    // Both names create the control.
    for (const char* name : {"KVRUTILLib.KVRUtil", "KVRUTIL.KVRUtilCtrl.1"}) {
        // Creation by the type-library-qualified name and by the ProgID must both resolve through
        // the keys just written; id 7 matches the control's dispatch table.
        auto object = automation::CreateObject(name);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetIdOfName("DownloadURLToFile"), 7);
    }
}

TEST_F(RegistrationTest, RegisteringTwiceLeavesTheSameEntries) {
    ASSERT_EQ(Call("DllRegisterServer"), automation::kOk);
    std::string once = FileText();
    ASSERT_EQ(Call("DllRegisterServer"), automation::kOk);
    // An identical file shows that the second run replaced entries instead of adding duplicates.
    EXPECT_EQ(FileText(), once);
}

TEST_F(RegistrationTest, UnregisteringRemovesEverythingAndMissingKeysAreNoFailure) {
    ASSERT_EQ(Call("DllRegisterServer"), automation::kOk);
    // Written after registering, so unregistering must delete only its own keys.
    registry::SetValue("Unrelated\\Key", "", "stays");
    ASSERT_EQ(Call("DllUnregisterServer"), automation::kOk);
    for (std::string key : {std::string("CLSID\\") + kvrutil::kControlClsid,
                            std::string("CLSID\\") + kvrutil::kPropPageClsid, std::string("KVRUTIL.KVRUtilCtrl.1"),
                            std::string("KVRUTILLib.KVRUtil"), std::string("TypeLib\\") + kvrutil::kLibraryId}) {
        EXPECT_FALSE(registry::KeyExists(key)) << key;
    }
    EXPECT_EQ(Value("Unrelated\\Key"), "stays");
    // Again, with the keys already gone (as after a manual delete).
    EXPECT_EQ(Call("DllUnregisterServer"), automation::kOk);
    // With the keys gone, creating by class name throws AutomationError.
    EXPECT_THROW(automation::CreateObject("KVRUTILLib.KVRUtil"), automation::AutomationError);
}

TEST_F(RegistrationTest, ASixteenBitServerKeepsTheClassAndItsNames) {
    ASSERT_EQ(Call("DllRegisterServer"), automation::kOk);
    const std::string control = std::string("CLSID\\") + kvrutil::kControlClsid;
    // A 16-bit server entry under the same class: unregistering then removes only the 32-bit parts
    // and keeps the class key, MiscStatus and the ProgID's CLSID link.
    registry::SetValue(control + "\\InprocServer", "", "KVRUTIL.DLL");
    ASSERT_EQ(Call("DllUnregisterServer"), automation::kOk);
    EXPECT_FALSE(registry::KeyExists(control + "\\InprocServer32"));
    EXPECT_FALSE(registry::KeyExists(control + "\\ToolboxBitmap32"));
    EXPECT_TRUE(registry::KeyExists(control + "\\MiscStatus"));
    EXPECT_EQ(Value("KVRUTIL.KVRUtilCtrl.1\\CLSID"), kvrutil::kControlClsid);
}

TEST_F(RegistrationTest, ClassObjectsForBothClassesAndTheUnloadTest) {
    auto get = reinterpret_cast<automation::DllGetClassObjectFn>(::dlsym(m_handle, "DllGetClassObject"));
    ASSERT_NE(get, nullptr);
    // Null first, so the check after the failed call shows it left the out pointer untouched.
    automation::ClassFactory* factory = nullptr;
    EXPECT_EQ(get("{00000000-0000-0000-0000-000000000000}", &factory), automation::kClassNotAvailable);
    EXPECT_EQ(factory, nullptr);
    ASSERT_EQ(get(kvrutil::kPropPageClsid, &factory), automation::kOk);
    EXPECT_EQ(factory->CreateInstance()->InvokeByName("Caption").ToString(), "General");

    // The class id is passed in lower case, so the lookup must not depend on letter case.
    std::string lower = kvrutil::kControlClsid;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_EQ(get(lower.c_str(), &factory), automation::kOk);
    auto object = factory->CreateInstance();
    // While the created instance lives, the library reports that it cannot unload; dropping the
    // last reference turns the answer to kOk.
    EXPECT_EQ(Call("DllCanUnloadNow"), automation::kFalse);
    object.reset();
    EXPECT_EQ(Call("DllCanUnloadNow"), automation::kOk);
}

}  // namespace
