// FindOpenModem end to end: the utility control, the process's binding to
// our provider, and modems on pseudo-terminals made by socat.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "platform/automation/create_object.h"
#include "platform/settings/settings.h"
#include "platform/telephony/provider/modem_devices.h"
#include "tests/support/run_tessera.h"
#include "tests/telephony/pty_modem.h"
#include "utilcontrol/kvrutil_class.h"
#include "utilcontrol/kvrutil_ctrl.h"

namespace {

namespace fs = std::filesystem;
using modemtest::PtyModem;
using modemtest::DeadPid;
using modemtest::LockText;
using modemtest::TempFolder;

// Generous: a loaded machine must not make a slow answer look like none.
constexpr long kCheckMs = 3000;

enum class Lock { kNone, kLiveHolder, kDeadHolder };

struct ModemSpec {
    std::string mode;  // answer_modem.py's mode, or "missing" (no such path), "file" (a plain file)
    std::string name;
    Lock lock = Lock::kNone;
};

struct DiscoveryCase {
    const char* label;
    std::vector<ModemSpec> modems;
    // "^"-joined names; "@N" stands for the listed path of modem N.
    std::string expected;
};

class ModemDiscovery : public ::testing::Test {
protected:
    ModemDiscovery() {
        fs::create_directory(LockFolder());
        settings::Mutable().modemLockFolder = LockFolder();
        settings::Mutable().modemCheckMs = kCheckMs;
    }
    ~ModemDiscovery() override {
        m_modems.clear();
        settings::Reload();
    }

    fs::path LockFolder() const { return m_folder.Path() / "lock"; }

    static fs::path LockFileOf(const PtyModem& modem) {
        fs::path device = modem.Device();  // /dev/pts/N
        return "LCK.." + device.parent_path().filename().string() + "_" + device.filename().string();
    }

    // Makes the devices of `specs` and lists them, in order, as the devices to probe.
    void Make(const std::vector<ModemSpec>& specs) {
        std::string list;
        for (size_t i = 0; i < specs.size(); ++i) {
            const ModemSpec& wanted = specs[i];
            const std::string label = "modem" + std::to_string(i);
            fs::path path = m_folder.Path() / label;
            m_modems.emplace_back();
            if (wanted.mode == "file") {
                std::ofstream(path) << "AT\r\nOK\r\n";
            } else if (wanted.mode != "missing") {
                m_modems.back() = std::make_unique<PtyModem>(m_folder.Path(), label, wanted.mode, wanted.name);
                const PtyModem& modem = *m_modems.back();
                if (wanted.lock != Lock::kNone) {
                    long holder = wanted.lock == Lock::kLiveHolder ? modem.Pid() : DeadPid();
                    std::ofstream(LockFolder() / LockFileOf(modem)) << LockText(holder);
                }
            }
            m_paths.push_back(path.string());
            list += (list.empty() ? "" : ":") + path.string();
        }
        settings::Mutable().modemDevices = list;
    }

    std::string Expected(const std::string& pattern) const {
        std::string text = pattern;
        for (size_t i = m_paths.size(); i-- > 0;) {
            const std::string token = "@" + std::to_string(i);
            for (size_t at = text.find(token); at != std::string::npos; at = text.find(token)) {
                text.replace(at, token.size(), m_paths[i]);
            }
        }
        return text;
    }

    // Through the dispatch interface, as a web page calls it.
    std::string FindOpenModem() { return m_control->Invoke(kvrutil::kDispFindOpenModem, {}).ToString(); }

    TempFolder m_folder;
    std::vector<std::unique_ptr<PtyModem>> m_modems;
    std::vector<std::string> m_paths;
    std::shared_ptr<automation::Dispatch> m_control = automation::CreateObject(kvrutil::kControlProgId);
};

class Discovery : public ModemDiscovery, public ::testing::WithParamInterface<DiscoveryCase> {};

TEST_P(Discovery, NamesOfTheLinesThatOpen) {
    Make(GetParam().modems);
    EXPECT_EQ(FindOpenModem(), Expected(GetParam().expected));

    for (size_t i = 0; i < m_modems.size(); ++i) {
        if (!m_modems[i]) continue;
        const ModemSpec& wanted = GetParam().modems[i];
        const fs::path lockFile = LockFolder() / LockFileOf(*m_modems[i]);
        // A held lock is left as it was; every other line probed is now ours, or was let go.
        if (wanted.lock == Lock::kLiveHolder) {
            EXPECT_EQ(ReadAll(lockFile), LockText(m_modems[i]->Pid())) << i;
            EXPECT_TRUE(m_modems[i]->Commands().empty()) << i;
        } else if (wanted.mode == "modem" || wanted.mode == "echo") {
            EXPECT_EQ(ReadAll(lockFile), LockText(::getpid())) << i;
        } else {
            EXPECT_FALSE(fs::exists(lockFile)) << i;
        }
    }
}

// A device path holding the list separator or a line break would show as
// two modems (or two lines of `tessera modems`): it is filtered like a name
// the modem gives.
TEST_F(ModemDiscovery, ANameMadeFromAPathIsFilteredLikeAModemsName) {
    m_modems.push_back(std::make_unique<PtyModem>(m_folder.Path(), "plain", "modem", ""));
    const fs::path odd = m_folder.Path() / "line^two\nthree";
    fs::create_symlink(m_modems.back()->Device(), odd);
    settings::Mutable().modemDevices = odd.string();
    EXPECT_EQ(FindOpenModem(), (m_folder.Path() / "line twothree").string());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Discovery,
    ::testing::Values(
        DiscoveryCase{"TwoFreeModemsInDeviceOrder", {{"modem", "Zeta 56K"}, {"modem", "Alpha V.92"}}, "Zeta 56K^Alpha V.92"},
        DiscoveryCase{"LockHeldByLiveProcessLeftOut",
                      {{"modem", "Busy", Lock::kLiveHolder}, {"modem", "Free"}},
                      "Free"},
        DiscoveryCase{"StaleLockTakenOver", {{"modem", "Recovered", Lock::kDeadHolder}}, "Recovered"},
        DiscoveryCase{"SilentDeviceLeftOut", {{"silent", ""}, {"modem", "Answers"}}, "Answers"},
        DiscoveryCase{"RefusingDeviceLeftOut", {{"refuse", "No"}, {"modem", "Yes"}}, "Yes"},
        DiscoveryCase{"EmptyIdentificationNamedByPath", {{"modem", ""}, {"modem", "Named"}}, "@0^Named"},
        DiscoveryCase{"EchoingModemNamedCorrectly", {{"echo", "Echo 33.6"}}, "Echo 33.6"},
        DiscoveryCase{"SeparatorInANameKeepsTheListWhole", {{"modem", "A^B"}, {"modem", "C"}}, "A B^C"},
        DiscoveryCase{"NoDevicesThatOpen", {{"missing", ""}, {"file", ""}}, ""}),
    [](const auto& param) { return std::string(param.param.label); });

TEST_F(ModemDiscovery, SameDeviceListedTwiceIsProbedOnce) {
    Make({{"modem", "Once"}});
    const fs::path alias = m_folder.Path() / "alias";
    fs::create_symlink(m_modems[0]->Link(), alias);
    settings::Mutable().modemDevices = alias.string() + ":" + m_paths[0];
    EXPECT_EQ(FindOpenModem(), "Once");
    const std::vector<std::string> commands = m_modems[0]->Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "ATE0"), 1);
}

TEST_F(ModemDiscovery, LaterCallsListTheHeldLinesWithoutOpeningThemAgain) {
    Make({{"modem", "First"}, {"modem", ""}});
    const std::string expected = Expected("First^@1");
    EXPECT_EQ(FindOpenModem(), expected);
    const std::vector<std::string> commands = m_modems[0]->Commands();
    EXPECT_EQ(commands, (std::vector<std::string>{"ATE0", "AT", "ATI"}));

    // Another control object of the same process sees the same lines.
    std::shared_ptr<automation::Dispatch> other = automation::CreateObject(kvrutil::kControlProgId);
    EXPECT_EQ(other->InvokeByName("FindOpenModem").ToString(), expected);
    EXPECT_EQ(FindOpenModem(), expected);
    EXPECT_EQ(m_modems[0]->Commands(), commands);
    EXPECT_EQ(ReadAll(LockFolder() / LockFileOf(*m_modems[0])), LockText(::getpid()));
}

// The command-line host in processes of its own: a fresh binding each time.
class ModemsCommand : public ModemDiscovery {
protected:
    RunResult Run(const std::vector<std::pair<const char*, std::string>>& environment, bool clear = false) {
        for (const auto& [name, value] : environment) ::setenv(name, value.c_str(), 1);
        RunResult result = RunTessera({"modems"}, m_folder.Path(), {}, clear);
        for (const auto& [name, value] : environment) ::unsetenv(name);
        return result;
    }
};

TEST_F(ModemsCommand, PrintsOneNameALine) {
    Make({{"modem", "USR Sportster"}, {"silent", ""}, {"echo", "Hayes Accura"}});
    RunResult r = Run({{"TESSERA_MODEM_DEVICES", settings::Current().modemDevices},
                       {"TESSERA_MODEM_LOCK_DIR", LockFolder().string()},
                       {"TESSERA_MODEM_CHECK_MS", std::to_string(kCheckMs)}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "USR Sportster\nHayes Accura\n");
    // The lines are let go, and their lock files removed, when the process ends.
    EXPECT_TRUE(fs::is_empty(LockFolder()));
}

TEST_F(ModemsCommand, NoProviderOrAnIncompleteOneListsNothing) {
    Make({{"modem", "Unseen"}});
    for (const char* library : {"/nonexistent/libtelephony.so", TESSERA_PARTIAL_PROVIDER}) {
        RunResult r = Run({{"TESSERA_TELEPHONY_LIBRARY", library},
                           {"TESSERA_MODEM_DEVICES", settings::Current().modemDevices},
                           {"TESSERA_MODEM_LOCK_DIR", LockFolder().string()}});
        EXPECT_EQ(r.status, 0) << library << r.err;
        EXPECT_EQ(r.out, "") << library;
        EXPECT_EQ(r.err, "") << library;
    }
    EXPECT_TRUE(m_modems[0]->Commands().empty());
}

TEST_F(ModemsCommand, MachineWithoutModemsPrintsNothing) {
    // From a bare shell: no device list, so udev's candidates are probed.
    RunResult r = Run({}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    if (telephony::UdevModemCandidates().empty()) {
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
