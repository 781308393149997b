/*
 * Tests registering the shipped servers into the user's default registry. The list of shipped
 * server files must equal the set of built libraries that export their own DllRegisterServer. The
 * first run writes the registry, and a second finds it current without rewriting. A class
 * registered from another folder causes registration again. A registry named by setting is never
 * written and yields a hint instead, and an unwritable location yields kFailed. The
 * DefaultRegistry fixture changes HOME, XDG_DATA_HOME and the registryFile setting for each test
 * and restores them afterwards.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "pagecontrol/host/tessera_class.h"
#include "platform/automation/create_object.h"
#include "platform/automation/self_registration.h"
#include "platform/registry/registry.h"
#include "platform/settings/settings.h"
#include "tests/support/scoped_registry.h"

namespace {

namespace fs = std::filesystem;
using automation::SelfRegistration;

const fs::path kLibDir = TESSERA_BINARY_DIR "/lib";

// Returns nullopt for an unset variable rather than an empty string, so Restore can unset it
// instead of setting it to empty.
std::optional<std::string> Saved(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
}

// The user's default registry, in a fresh HOME: no registry named by flag or
// environment, as an installed tessera starts.
class DefaultRegistry : public ::testing::Test {
protected:
    // The registry setting is saved before it is cleared. With XDG_DATA_HOME unset and HOME
    // pointing at a fresh folder, the default registry lands at DefaultFile.
    void SetUp() override {
        m_savedRegistry = settings::Current().registryFile;
        settings::Mutable().registryFile.clear();
        ::setenv("HOME", m_home.Folder().c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
    }
    // Puts back the environment and the setting so later tests in the process see them as before.
    void TearDown() override {
        Restore("HOME", m_savedHome);
        Restore("XDG_DATA_HOME", m_savedDataHome);
        settings::Mutable().registryFile = m_savedRegistry;
    }
    fs::path DefaultFile() const { return m_home.Folder() / ".local/share/tessera/registry"; }
    // Follows the name to its class id and on to InprocServer32, giving "" when either step is
    // missing.
    static std::string LibraryOf(const std::string& progId) {
        auto clsid = registry::GetValue(progId + "\\CLSID");
        if (!clsid) return {};
        return registry::GetValue("CLSID\\" + *clsid + "\\InprocServer32").value_or("");
    }

    // These initialisers run when the fixture is built, before SetUp changes the variables, so
    // they capture the user's own values.
    std::optional<std::string> m_savedHome = Saved("HOME");
    std::optional<std::string> m_savedDataHome = Saved("XDG_DATA_HOME");
    fs::path m_savedRegistry;
    ScopedRegistryFile m_home{"tessera-home"};  // only for its folder
};

TEST(ShippedServers, AreExactlyTheBuiltLibrariesWithARegistrationEntry) {
    // A server added to the build but not to the list would never register
    // itself in an installed product; a library listed by mistake would fail
    // every first run.
    std::set<std::string> withEntry;
    for (const auto& item : fs::directory_iterator(kLibDir)) {
        if (item.path().extension() != ".so") continue;
        // A library that fails to load fails the test, since every .so in the folder is expected
        // to load.
        void* handle = ::dlopen(item.path().c_str(), RTLD_LAZY | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << item.path() << ": " << ::dlerror();
        // Its own entry, not one found among the libraries it links.
        void* entry = ::dlsym(handle, "DllRegisterServer");
        // dladdr reports which loaded file holds the found address. Only when that file's name
        // equals this library's is the library counted.
        Dl_info from{};
        if (entry != nullptr && ::dladdr(entry, &from) != 0 &&
            fs::path(from.dli_fname).filename() == item.path().filename()) {
            withEntry.insert(item.path().filename().string());
        }
    }
    const auto& listed = automation::ShippedServerFiles();
    // Compared as sets, so order and duplicates in the list do not matter. ServerFolder must be
    // the build's library folder once both are made canonical.
    EXPECT_EQ(withEntry, std::set<std::string>(listed.begin(), listed.end()));
    EXPECT_EQ(fs::canonical(automation::ServerFolder()), fs::canonical(kLibDir));
}

// Each of the five names must be creatable after the first registration. An unchanged write time
// after the second call shows the file was not rewritten.
TEST_F(DefaultRegistry, FirstUseRegistersThenFindsItCurrent) {
    ASSERT_FALSE(fs::exists(DefaultFile()));
    EXPECT_EQ(automation::RegisterShippedServers(), SelfRegistration::kRegistered);
    ASSERT_TRUE(fs::is_regular_file(DefaultFile()));
    EXPECT_EQ(fs::path(LibraryOf(tessera::kTesseraCtrlProgId)), fs::canonical(kLibDir / "libtessera.so"));
    for (const char* progId : {"Tessera.TesseraCtrl", "KVRUTILLib.KVRUtil", "KVRUTIL.KVRUtilCtrl.1", "KVRPDFLib.KVRPDF",
                               "ANX417Lib.Anx417"}) {
        EXPECT_NO_THROW(automation::CreateObject(progId)) << progId;
    }
    const auto written = fs::last_write_time(DefaultFile());
    EXPECT_EQ(automation::RegisterShippedServers(), SelfRegistration::kCurrent);
    EXPECT_EQ(fs::last_write_time(DefaultFile()), written);
}

TEST_F(DefaultRegistry, AMovedFolderIsRegisteredAgain) {
    ASSERT_EQ(automation::RegisterShippedServers(), SelfRegistration::kRegistered);
    // As left by an earlier place of the product: one class still names it.
    auto clsid = registry::GetValue("KVRPDFLib.KVRPDF\\CLSID");
    ASSERT_TRUE(clsid);
    // Pointing one class at another folder is enough for ServersRegisteredFrom to report that the
    // current folder is not fully registered.
    ASSERT_TRUE(registry::SetValue("CLSID\\" + *clsid + "\\InprocServer32", "", "/opt/old-place/libkvrpdf.so"));
    EXPECT_FALSE(automation::ServersRegisteredFrom(automation::ServerFolder()));

    EXPECT_EQ(automation::RegisterShippedServers(), SelfRegistration::kRegistered);
    EXPECT_EQ(fs::path(LibraryOf("KVRPDFLib.KVRPDF")), fs::canonical(kLibDir / "libkvrpdf.so"));
}

// Neither the named file nor the default file may be created. The hint must name the file, the
// tessera-regsvr command with --registry, and the library's path in ServerFolder.
TEST_F(DefaultRegistry, ANamedRegistryIsOnlyRead) {
    const fs::path named = m_home.Folder() / "named.tsv";
    settings::Mutable().registryFile = named;
    EXPECT_EQ(automation::RegisterShippedServers(), SelfRegistration::kNotMine);
    EXPECT_FALSE(fs::exists(named));
    EXPECT_FALSE(fs::exists(DefaultFile()));

    const std::string hint = automation::RegistrationHint();
    EXPECT_NE(hint.find(named.string()), std::string::npos) << hint;
    EXPECT_NE(hint.find("tessera-regsvr --registry " + named.string()), std::string::npos) << hint;
    EXPECT_NE(hint.find((automation::ServerFolder() / "libtessera.so").string()), std::string::npos) << hint;
}

TEST_F(DefaultRegistry, AnUnwritableRegistryFailsQuietly) {
    // The data folder is a file: nothing can be written below it.
    fs::create_directories(m_home.Folder() / ".local/share");
    { std::ofstream(m_home.Folder() / ".local/share/tessera") << "not a folder"; }
    // The failure comes back as kFailed and not as an exception.
    EXPECT_EQ(automation::RegisterShippedServers(), SelfRegistration::kFailed);
}

}  // namespace
