/*
 * Tests the bridge's origin checks and its trust store. It covers the normal form NormaliseOrigin
 * gives and the text it refuses, which Host values and peer addresses count as loopback, and how
 * TrustStore keeps origins in a file. Each TrustStore test works in a fresh mkdtemp folder that it
 * deletes at the end. Each drives one store through a sequence of calls whose expected results
 * depend on the calls before them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "hosts/bridge/origin.h"
#include "hosts/bridge/trust_store.h"
#include "platform/automation/automation_error.h"

namespace {

TEST(Origin, NormalFormDropsDefaultPortsAndCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://Shop.Example", "https://shop.example"},
        {"HTTPS://shop.example:443", "https://shop.example"},
        {"http://shop.example:80/", "http://shop.example"},
        {"http://shop.example:443", "http://shop.example:443"},
        {"https://shop.example:8443", "https://shop.example:8443"},
        {"http://127.0.0.1:9000", "http://127.0.0.1:9000"},
        {"http://[::1]:9000", "http://[::1]:9000"},
        {"http://[::1]", "http://[::1]"},
    };
    for (const auto& [text, normal] : cases) {
        auto got = bridge::NormaliseOrigin(text);
        // ASSERT rather than EXPECT, because dereferencing an empty result on the next line would
        // be undefined.
        ASSERT_TRUE(got) << text;
        EXPECT_EQ(*got, normal) << text;
    }
}

// Each case lacks an origin's shape: no scheme, a scheme other than http or https, no host, a
// path, user info, a port of 0, a port above 65535, a port with a non-digit, a space in the host,
// or a bracket that is unclosed or holds no address.
TEST(Origin, RefusesWhatIsNoOrigin) {
    const char* cases[] = {"", "null", "shop.example", "ftp://shop.example", "file:///etc", "https://",
                           "https://shop.example/path", "https://user@shop.example", "https://shop.example:0",
                           "https://shop.example:65536", "https://shop.example:12a", "https://shop example",
                           "https://[::1", "https://[zz]", "javascript://x"};
    for (const char* text : cases) EXPECT_FALSE(bridge::NormaliseOrigin(text)) << text;
    // A host of 5000 characters is refused, so the length of the input is bounded too.
    EXPECT_FALSE(bridge::NormaliseOrigin("https://" + std::string(5000, 'a')));
}

// IsLoopbackHost takes a Host header value and the bridge's own port. It holds only for a loopback
// name or address with exactly that port. Any 127.x.y.y address and the long form of ::1 count,
// while a loopback name used as a prefix ("localhost.evil", "127.0.0.1.evil") does not.
TEST(Origin, LoopbackHostsWithTheBridgesPortOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1:8741", true},   {"localhost:8741", true},       {"LOCALHOST:8741", true},
        {"[::1]:8741", true},       {"127.1.2.3:8741", true},        {"[0:0:0:0:0:0:0:1]:8741", true},
        {"127.0.0.1:8742", false},  {"127.0.0.1", false},            {"shop.example:8741", false},
        {"10.0.0.1:8741", false},   {"localhost.evil:8741", false},  {"[::2]:8741", false},
        {"127.0.0.1.evil:8741", false}, {"", false},
    };
    for (const auto& [host, loopback] : cases) EXPECT_EQ(bridge::IsLoopbackHost(host, 8741), loopback) << host;
    EXPECT_TRUE(bridge::IsLoopbackHost("localhost", 80));
}

// The bridge listens on loopback only, so no other machine's connection can
// reach this check in a test; it stands behind the listening address.
TEST(Origin, LoopbackPeersOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},        {"127.255.0.9", true},     {"::1", true},
        {"::ffff:127.0.0.1", true}, {"::ffff:127.1.2.3", true}, {"10.0.0.1", false},
        {"192.168.1.20", false},    {"0.0.0.0", false},         {"128.0.0.1", false},
        {"::ffff:10.0.0.1", false}, {"::ffff:0.0.0.0", false},  {"fe80::1", false},
        {"::", false},              {"::2", false},             {"::127.0.0.1", false},
        {"2001:db8::1", false},
    };
    for (const auto& [text, loopback] : cases) {
        // make_address throws on text that is no address, so every case here must parse.
        EXPECT_EQ(bridge::IsLoopbackPeer(boost::asio::ip::make_address(text)), loopback) << text;
    }
}

// Add returns the normal form and stores nothing twice: three adds, two of the same origin, leave
// two entries, listed in the order they were added. IsTrusted compares whole normal forms, so the
// http twin of a trusted https origin is not trusted.
TEST(TrustStore, AddsListsAndRemovesInNormalForm) {
    // mkdtemp replaces the XXXXXX in this buffer in place, which is why it is a writable array.
    char pattern[] = "/tmp/tessera-trust-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder(pattern);
    // Neither "tessera" nor the file exists yet, and List on that empty state gives an empty list
    // rather than an error.
    bridge::TrustStore store(folder / "tessera" / "trusted-origins");
    EXPECT_TRUE(store.List().empty());
    EXPECT_EQ(store.Add("HTTPS://Shop.Example:443"), "https://shop.example");
    store.Add("https://shop.example");
    store.Add("http://127.0.0.1:9000");
    EXPECT_EQ(store.List(), (std::vector<std::string>{"https://shop.example", "http://127.0.0.1:9000"}));
    EXPECT_TRUE(store.IsTrusted("https://shop.example"));
    EXPECT_FALSE(store.IsTrusted("http://shop.example"));
    // The folder Add created is readable, writable and searchable by its owner only (0700).
    EXPECT_EQ((std::filesystem::status(folder / "tessera").permissions() & std::filesystem::perms::all),
              std::filesystem::perms::owner_all);
    EXPECT_THROW(store.Add("shop.example"), automation::AutomationError);
    // Remove normalises its argument before matching and returns whether it removed anything, so a
    // second Remove of the same origin gives false.
    EXPECT_TRUE(store.Remove("https://SHOP.example/"));
    EXPECT_FALSE(store.Remove("https://shop.example"));
    EXPECT_EQ(store.List(), std::vector<std::string>{"http://127.0.0.1:9000"});
    // Lines that are no origin (edited by hand) are skipped.
    std::ofstream(folder / "tessera" / "trusted-origins", std::ios::app) << "not an origin\n";
    // The appended line is ignored, so the one valid entry is still the whole list.
    EXPECT_EQ(store.List().size(), 1u);
    std::filesystem::remove_all(folder);
}

// Only a regular file of bounded size is read: a named pipe or a device in
// its place is a clear error, never a bridge that blocks or fills memory.
TEST(TrustStore, RefusesWhatIsNoRegularFileOrTooLarge) {
    char pattern[] = "/tmp/tessera-trust-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder(pattern);
    std::filesystem::create_directories(folder / "tessera");
    const std::filesystem::path file = folder / "tessera" / "trusted-origins";
    bridge::TrustStore store(file);

    // Each case names a thing put in the file's place, makes it, and gives the error Number
    // expected from reading it.
    struct Case {
        const char* what;
        std::function<void()> make;
        int number;
    };
    // The pipe, the symlink to /dev/zero and the folder are all expected to give 75, and the
    // oversized file 7. The error description must also name the path.
    const Case cases[] = {
        {"a named pipe with no writer", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, 75},
        {"/dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", file); }, 75},
        {"a folder", [&] { std::filesystem::create_directory(file); }, 75},
        {"a file over 256 KiB",
         [&] { std::ofstream(file) << std::string(256 * 1024, '#') << "\nhttps://shop.example\n"; }, 7},
    };
    for (const Case& c : cases) {
        // remove_all also clears the previous case's fifo or folder, and removes the symlink
        // itself rather than /dev/zero.
        std::filesystem::remove_all(file);
        c.make();
        try {
            store.List();
            // Reaching this line means List returned instead of throwing, which fails the case.
            ADD_FAILURE() << c.what << ": read";
        } catch (const automation::AutomationError& e) {
            EXPECT_EQ(e.Number(), c.number) << c.what << ": " << e.Description();
            EXPECT_NE(e.Description().find(file.string()), std::string::npos) << c.what << ": " << e.Description();
        }
        // IsTrusted and Add fail on the same file as List does.
        EXPECT_THROW(store.IsTrusted("https://shop.example"), automation::AutomationError) << c.what;
        EXPECT_THROW(store.Add("https://shop.example"), automation::AutomationError) << c.what;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
