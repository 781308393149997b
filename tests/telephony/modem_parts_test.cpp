// The provider's parts on their own: reading a modem's answers, the UUCP
// lock files, and the lists of devices to probe.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/telephony/provider/modem_check.h"
#include "platform/telephony/provider/modem_devices.h"
#include "platform/telephony/provider/uucp_lock.h"
#include "tests/support/run_tessera.h"
#include "tests/telephony/pty_modem.h"

namespace {

namespace fs = std::filesystem;
using modemtest::DeadPid;
using modemtest::LockText;
using modemtest::TempFolder;
using telephony::ReplyParser;
using telephony::UucpLock;
using namespace std::string_literals;

// Writes the bytes unchanged in binary mode, replacing any earlier file, to plant lock file
// contents.
void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// An empty final means no closing result line is expected.
struct ReplyCase {
    const char* label;
    std::string command;
    std::vector<std::string> pieces;  // as they arrive
    std::vector<std::string> lines;
    std::string final;
};

class ReplyParsing : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyParsing, LinesAndClosingResult) {
    const ReplyCase& c = GetParam();
    ReplyParser parser(c.command);
    bool closed = false;
    // Only the result of the last Feed is kept, so closed must show whether the last piece
    // completed the reply.
    for (const std::string& piece : c.pieces) closed = parser.Feed(piece);
    EXPECT_EQ(parser.Reply().lines, c.lines);
    EXPECT_EQ(parser.Reply().final, c.final);
    EXPECT_EQ(closed, !c.final.empty());
}

const std::string kLongLine(300, 'x');

// The cases show the following rules. An echo of the command is dropped in any letter case. CR LF
// and a lone LF both end lines, and blank lines are skipped. Control bytes, including NUL (kept in
// the string by the s suffix), are removed. "^" becomes a space. Lines are cut to 200 bytes.
// Nothing after the closing line is kept. "OK" closes the reply only as a whole line.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyParsing,
    ::testing::Values(
        ReplyCase{"Plain", "ATI", {"\r\nUSR Courier\r\n\r\nOK\r\n"}, {"USR Courier"}, "OK"},
        ReplyCase{"EchoedCommandLeftOut", "ATI", {"ATI\r\r\nHayes\r\nOK\r\n"}, {"Hayes"}, "OK"},
        ReplyCase{"EchoInOtherCase", "ATI", {"ati\r\nHayes\r\nOK\r\n"}, {"Hayes"}, "OK"},
        ReplyCase{"SplitAcrossReads", "AT", {"\r\nO", "K", "\r\n"}, {}, "OK"},
        ReplyCase{"Error", "AT", {"AT\r\r\nERROR\r\n"}, {}, "ERROR"},
        ReplyCase{"NoClosingLineYet", "ATI", {"\r\nModem\r\n"}, {"Modem"}, ""},
        ReplyCase{"OnlyLineFeeds", "ATI", {"\nName\nOK\n"}, {"Name"}, "OK"},
        ReplyCase{"SpacesTrimmed", "ATI", {"\r\n  Name 2  \r\n OK \r\n"}, {"Name 2"}, "OK"},
        ReplyCase{"ControlBytesDropped", "ATI", {"\r\nA\x1b[2JB\x07\0C\r\nOK\r\n"s}, {"A[2JBC"}, "OK"},
        ReplyCase{"SeparatorOfNameListsReplaced", "ATI", {"\r\nFast^Modem\r\nOK\r\n"}, {"Fast Modem"}, "OK"},
        ReplyCase{"LongLineCut", "ATI", {"\r\n" + kLongLine + "\r\nOK\r\n"}, {std::string(200, 'x')}, "OK"},
        ReplyCase{"NothingAfterTheClosingLine", "AT", {"OK\r\nRING\r\n"}, {}, "OK"},
        ReplyCase{"OkInsideALineIsNotClosing", "ATI", {"\r\nOK Modem\r\nOK\r\n"}, {"OK Modem"}, "OK"}),
    [](const auto& param) { return std::string(param.param.label); });

// An answer of 10000 lines with no closing result keeps at most 16 lines and stays open.
TEST(ReplyParsing, LinesOfAnEndlessAnswerAreBounded) {
    ReplyParser parser("ATI");
    for (int i = 0; i < 10000; ++i) parser.Feed("noise\r\n");
    EXPECT_LE(parser.Reply().lines.size(), 16u);
    EXPECT_TRUE(parser.Reply().final.empty());
}

struct PidCase {
    std::string text;
    long pid;
};

class LockFilePids : public ::testing::TestWithParam<PidCase> {};

TEST_P(LockFilePids, Parsed) { EXPECT_EQ(telephony::LockFilePid(GetParam().text), GetParam().pid) << GetParam().text; }

// Leading spaces and a missing line feed are accepted. Empty text, letters, trailing junk or a
// number too large for long give 0.
INSTANTIATE_TEST_SUITE_P(Table, LockFilePids,
                         ::testing::Values(PidCase{"      1234\n", 1234}, PidCase{"77", 77}, PidCase{"", 0},
                                           PidCase{"\n", 0}, PidCase{"abc\n", 0}, PidCase{"12x\n", 0},
                                           PidCase{"99999999999999999999\n", 0}));

// The lock name is "LCK.." followed by the path below /dev with "/" turned into "_". A path
// outside /dev keeps its folders too, so "/srv/line" gives "LCK..srv_line".
TEST(UucpLockName, FollowsTheDevicePathBelowDev) {
    const std::pair<const char*, const char*> cases[] = {{"/dev/ttyS0", "LCK..ttyS0"},
                                                         {"/dev/ttyACM1", "LCK..ttyACM1"},
                                                         {"/dev/pts/7", "LCK..pts_7"},
                                                         {"/srv/line", "LCK..srv_line"}};
    for (const auto& [device, name] : cases) EXPECT_EQ(UucpLock::LockFileName(device), name) << device;
}

class UucpLockTest : public ::testing::Test {
protected:
    fs::path LockFile() const { return m_folder.Path() / "LCK..ttyS9"; }
    // Every lock in this fixture is for /dev/ttyS9, so its file is LCK..ttyS9 in the temporary
    // folder.
    UucpLock::Status Acquire(UucpLock& lock) const { return lock.Acquire(m_folder.Path(), "/dev/ttyS9"); }

    TempFolder m_folder;
};

TEST_F(UucpLockTest, FreeDeviceIsLockedWithOurPidAndReleased) {
    {
        UucpLock lock;
        // The lock is destroyed at the end of this block, and the check after the block shows that
        // this removes the lock file.
        ASSERT_EQ(Acquire(lock), UucpLock::Status::kLocked);
        EXPECT_EQ(ReadAll(LockFile()), LockText(::getpid()));
        // Only the lock file is left in the folder: the temporary one is gone.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.Path()), fs::directory_iterator()), 1);
    }
    EXPECT_FALSE(fs::exists(LockFile()));
}

TEST_F(UucpLockTest, HeldLocksAreRespected) {
    // PID 1 always lives; a lock of our own PID that this object did not take is not ours to take either.
    for (long holder : {1L, static_cast<long>(::getpid())}) {
        // Each round overwrites the file, and the refused Acquire must leave it byte for byte.
        WriteText(LockFile(), LockText(holder));
        UucpLock lock;
        EXPECT_EQ(Acquire(lock), UucpLock::Status::kInUse) << holder;
        EXPECT_FALSE(lock.Held());
        EXPECT_EQ(ReadAll(LockFile()), LockText(holder));
    }
}

TEST_F(UucpLockTest, StaleLocksAreTakenOver) {
    // A dead PID, an empty file and unparsable text all count as stale, and Acquire rewrites the
    // file with this process's PID.
    for (const std::string& stale : {LockText(DeadPid()), std::string(), std::string("garbage\n")}) {
        WriteText(LockFile(), stale);
        UucpLock lock;
        EXPECT_EQ(Acquire(lock), UucpLock::Status::kLocked) << stale;
        EXPECT_EQ(ReadAll(LockFile()), LockText(::getpid()));
    }
}

TEST_F(UucpLockTest, ReleaseLeavesALockThatIsNoLongerOurs) {
    UucpLock lock;
    ASSERT_EQ(Acquire(lock), UucpLock::Status::kLocked);
    // Another holder's PID replaces ours, so Release must leave the file since it no longer names
    // this lock.
    WriteText(LockFile(), LockText(1));
    lock.Release();
    EXPECT_EQ(ReadAll(LockFile()), LockText(1));
}

TEST_F(UucpLockTest, MissingFolderOrSymbolicLinkLock) {
    UucpLock lock;
    // A missing lock folder gives kUnavailable rather than kInUse. The same object is then reused
    // for the symbolic link check.
    EXPECT_EQ(lock.Acquire(m_folder.Path() / "missing", "/dev/ttyS9"), UucpLock::Status::kUnavailable);
    // A link in the lock's place is not followed, not removed and not taken.
    fs::create_symlink(m_folder.Path() / "elsewhere", LockFile());
    EXPECT_EQ(Acquire(lock), UucpLock::Status::kInUse);
    EXPECT_TRUE(fs::is_symlink(LockFile()));
    // Not following the link means its target is never created.
    EXPECT_FALSE(fs::exists(m_folder.Path() / "elsewhere"));
}

TEST(DeviceLists, SplitAtColons) {
    using V = std::vector<std::string>;
    // Empty pieces from leading, doubled or trailing colons are dropped, and the order is kept.
    const std::pair<std::string, V> cases[] = {{"", V{}},
                                               {"/dev/ttyS0", V{"/dev/ttyS0"}},
                                               {"/dev/b:/dev/a", V{"/dev/b", "/dev/a"}},
                                               {"::/dev/a::/dev/b:", V{"/dev/a", "/dev/b"}}};
    for (const auto& [list, paths] : cases) EXPECT_EQ(telephony::SplitDeviceList(list), paths) << list;
}

TEST(DeviceLists, ResolvedOnceInListOrder) {
    TempFolder folder;
    const fs::path a = folder.Path() / "a", b = folder.Path() / "b";
    WriteText(a, "");
    WriteText(b, "");
    fs::create_symlink(b, folder.Path() / "to-b");
    const std::string missing = (folder.Path() / "missing").string();

    // "to-b" and b resolve to the same canonical path, so only the first listing survives: four
    // entries give 3. path keeps the spelling from the list, and a path that cannot be resolved
    // keeps itself as resolved.
    auto devices = telephony::ResolveDevices({(folder.Path() / "to-b").string(), a.string(), b.string(), missing});
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].path, (folder.Path() / "to-b").string());
    EXPECT_EQ(devices[0].resolved, fs::canonical(b).string());
    EXPECT_EQ(devices[1].resolved, fs::canonical(a).string());
    EXPECT_EQ(devices[2].path, missing);
    EXPECT_EQ(devices[2].resolved, missing);
}

// A copy of the layout of sysfs's tty class and udev's database.
TEST(DeviceLists, UdevCandidatesSortedByPath) {
    TempFolder folder;
    const fs::path sys = folder.Path() / "sys", udev = folder.Path() / "udev";
    fs::create_directories(udev);
    // dev holds "major:minor"; the udev record is stored under "c" plus that number, and devName
    // becomes DEVNAME in uevent.
    struct Tty {
        const char* name;
        const char* number;
        const char* udevRecord;  // nullptr: none
        const char* devName;     // nullptr: no uevent file
    };
    // ttyS0 has no udev record, and ttyUSB0 is marked 0, so both are out. ttyACM0 has no uevent,
    // so its sysfs name is used. ttyX's record lacks a final line feed but still counts, and its
    // DEVNAME keeps its subfolder. A DEVNAME climbing out with ".." is left out.
    const Tty ttys[] = {
        {"ttyUSB1", "188:1", "S:serial/by-id/x\nE:ID_MM_CANDIDATE=1\nE:ID_BUS=usb\n", "ttyUSB1"},
        {"ttyS0", "4:64", nullptr, "ttyS0"},
        {"ttyACM0", "166:0", "E:ID_MM_CANDIDATE=1\n", nullptr},
        {"ttyUSB0", "188:0", "E:ID_MM_CANDIDATE=0\nE:ID_VENDOR=label printer\n", "ttyUSB0"},
        {"ttyX", "200:3", "E:ID_MM_CANDIDATE=1", "serial/ttyX"},
        {"evil", "200:4", "E:ID_MM_CANDIDATE=1\n", "../etc/passwd"},
    };
    for (const Tty& tty : ttys) {
        fs::create_directories(sys / tty.name);
        WriteText(sys / tty.name / "dev", std::string(tty.number) + "\n");
        if (tty.devName != nullptr) WriteText(sys / tty.name / "uevent", std::string("MAJOR=1\nDEVNAME=") + tty.devName + "\n");
        if (tty.udevRecord != nullptr) WriteText(udev / ("c" + std::string(tty.number)), tty.udevRecord);
    }
    EXPECT_EQ(telephony::UdevModemCandidates(sys, udev, "/dev"),
              (std::vector<std::string>{"/dev/serial/ttyX", "/dev/ttyACM0", "/dev/ttyUSB1"}));
    // A sysfs folder that does not exist gives an empty list instead of an error.
    EXPECT_TRUE(telephony::UdevModemCandidates(folder.Path() / "none", udev, "/dev").empty());
}

}  // namespace
