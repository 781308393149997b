// The bridge's long run: fifty pages at once, each loading a report of its
// own from a loopback server, making its PDF and fetching it over its
// one-time link, for a few rounds. Nothing may be lost, no page may see
// another's results, and afterwards no worker and no temporary file stays
// while the bridge's memory and descriptors stay within a small allowance
// of what they were after a first round. The figures are printed for the
// record.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/bridge/running_bridge.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/support/http_server.h"

namespace {

namespace fs = std::filesystem;
using bridgetest::PageClient;
using nlohmann::json;

const std::string kOrigin = "http://soak.example";
constexpr int kPages = 50;
// The first round fills what the bridge keeps (buffers, the allocator's
// pools); the rounds after it are measured.
constexpr int kMeasuredRounds = 2;

// Words no other page's report holds: "Soak7Alpha" is not in "Soak17Alpha".
std::string Word(int page, const char* which) { return "Soak" + std::to_string(page) + which; }

std::string Report(int page) {
    return "Font^Arial^1^14\r\nText^" + Word(page, "Alpha") + "^1^1\r\nFillRect^0.5^1.5^7.5^0.9^31^56^100\r\nPageBreak\r\n"
           "Font^Arial^0^12\r\nText^" + Word(page, "Beta") + "^1^1\r\n";
}

long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    }
    return -1;
}

size_t Entries(const fs::path& folder) {
    std::error_code ec;
    size_t count = 0;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++count;
    return count;
}

struct Held {
    long residentKb = 0;
    size_t descriptors = 0;
    size_t tempEntries = 0;
};

Held Measure(pid_t bridge, const fs::path& temp) {
    size_t descriptors = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/" + std::to_string(bridge) + "/fd")) ++descriptors;
    return {ResidentKb(bridge), descriptors, Entries(temp)};
}

// One page's whole visit; an empty string when all went as it should.
std::string Visit(unsigned short port, const std::string& reportUrl, int page, const fs::path& folder) {
    try {
        PageClient client(port, kOrigin);
        const int ctrl = client.Create();
        const auto timeout = std::chrono::seconds(240);
        json load = client.Request({{"op", "call"}, {"object", ctrl}, {"name", "GetURLData"}, {"args", {reportUrl}}}, timeout);
        if (load.contains("error")) return "load: " + load.dump();
        json made = client.Request({{"op", "call"}, {"object", ctrl}, {"name", "MakePDF"}}, timeout);
        if (made.contains("error")) return "MakePDF: " + made.dump();
        std::vector<std::string> links;
        for (const json& event : client.Events()) {
            if (event.value("object", ctrl) != ctrl) return "an event about another object: " + event.dump().substr(0, 200);
            if (event.value("event", "") == "pdf") links.push_back(event["url"]);
        }
        if (links.size() != 1) return "pdf events: " + std::to_string(links.size());
        const bridgetest::HttpAnswer pdf = bridgetest::HttpRequest(port, "GET", links[0], {{"Origin", kOrigin}});
        if (pdf.status != 200 || !pdf.body.starts_with("%PDF-")) return "fetch: status " + std::to_string(pdf.status);
        const fs::path file = folder / ("page" + std::to_string(page) + ".pdf");
        std::ofstream(file, std::ios::binary) << pdf.body;
        std::set<std::string> soakWords;
        for (const testpdf::Word& word : testpdf::Words(file)) {
            if (word.text.starts_with("Soak")) soakWords.insert(word.text);
        }
        const std::set<std::string> own{Word(page, "Alpha"), Word(page, "Beta")};
        if (soakWords != own) {
            std::string seen;
            for (const std::string& w : soakWords) seen += w + " ";
            return "the PDF holds [" + seen + "]";
        }
        client.Close();
        return "";
    } catch (const std::exception& e) {
        return std::string("exception: ") + e.what();
    }
}

TEST(BridgeSoak, FiftyPagesMakePdfsAtOnceAndTheBridgeKeepsNothing) {
    const fs::path root = testpdf::ScratchFolder("bridge-soak");
    const fs::path temp = root / "tmp";
    fs::create_directories(temp);
    fs::permissions(temp, fs::perms::owner_all);
    testsupport::HttpServer reports;
    for (int page = 0; page < kPages; ++page) reports.Serve("/r" + std::to_string(page) + ".txt", Report(page));
    bridgetest::RunningBridge bridge({kOrigin}, {"TESSERA_TEMP_DIR=" + temp.string(),
                                                 "TESSERA_BRIDGE_MAX_CONNECTIONS=" + std::to_string(kPages + 14)});

    auto round = [&](int number) {
        std::vector<std::string> failures(kPages);
        std::vector<std::thread> pages;
        for (int page = 0; page < kPages; ++page) {
            pages.emplace_back([&, page] {
                failures[page] = Visit(bridge.Port(), reports.Url("/r" + std::to_string(page) + ".txt"), page, root);
            });
        }
        for (std::thread& t : pages) t.join();
        int failed = 0;
        for (int page = 0; page < kPages; ++page) {
            if (failures[page].empty()) continue;
            ++failed;
            ADD_FAILURE() << "round " << number << ", page " << page << ": " << failures[page];
        }
        return failed;
    };
    auto settled = [&] {
        return bridgetest::Eventually([&] { return bridgetest::ChildrenOf(bridge.Pid()).empty(); },
                                      std::chrono::seconds(30));
    };

    ASSERT_EQ(round(0), 0) << bridge.Log();
    ASSERT_TRUE(settled());
    const Held start = Measure(bridge.Pid(), temp);
    const auto began = std::chrono::steady_clock::now();
    for (int number = 1; number <= kMeasuredRounds; ++number) ASSERT_EQ(round(number), 0) << bridge.Log();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Every worker ends once its page has gone.
    EXPECT_TRUE(settled()) << bridgetest::ChildrenOf(bridge.Pid()).size() << " workers left";
    const Held end = Measure(bridge.Pid(), temp);
    EXPECT_TRUE(bridgetest::ProcessAlive(bridge.Pid()));

    std::printf("bridge soak: %d rounds of %d pages in %.1f s; bridge resident %ld kB -> %ld kB; descriptors %zu -> %zu; "
                "temporary entries %zu -> %zu\n",
                kMeasuredRounds, kPages, seconds, start.residentKb, end.residentKb, start.descriptors, end.descriptors,
                start.tempEntries, end.tempEntries);
    RecordProperty("seconds", std::to_string(seconds));
    RecordProperty("resident_kb_start", std::to_string(start.residentKb));
    RecordProperty("resident_kb_end", std::to_string(end.residentKb));

    // Allowances: allocator slack, not growth with the pages served.
    EXPECT_LE(end.residentKb - start.residentKb, 4 * 1024);
    EXPECT_LE(end.descriptors, start.descriptors + 2);
    EXPECT_EQ(end.tempEntries, 0u);
    EXPECT_EQ(start.tempEntries, 0u);
}

}  // namespace
