// The bridge end to end: a real `tessera serve`, pages connecting with
// Beast's WebSocket client, a loopback report server.

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "hosts/bridge/page_message.h"
#include "page_screen.h"
#include "pagecontrol/host/tessera_class.h"
#include "platform/automation/dispatch.h"
#include "running_bridge.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/support/http_server.h"
#include "tests/support/private_cups.h"
#include "tests/support/run_tessera.h"

namespace bridge {
extern const std::string_view kWeb_tessera_js;
}

namespace {

using bridgetest::ChildrenOf;
using bridgetest::Eventually;
using bridgetest::PageClient;
using bridgetest::RunningBridge;
using nlohmann::json;
namespace fs = std::filesystem;

const std::string kOrigin = "http://shop.example:8080";

std::string Report(int pages) {
    std::string text;
    for (int page = 1; page <= pages; ++page) {
        if (page > 1) text += "PageBreak\r\n";
        text += "Font^Arial^1^14\r\nText^Page " + std::to_string(page) + "^1^1\r\nFillRect^0.5^0.5^7.5^0.9^31^56^100\r\n";
    }
    return text;
}

std::vector<json> EventsNamed(PageClient& page, const std::string& name) {
    std::vector<json> found;
    for (const json& event : page.Events()) {
        if (event.value("event", "") == name) found.push_back(event);
    }
    return found;
}

// Waits for a message that is an event of this name, keeping the others.
json WaitForEvent(PageClient& page, const std::string& name) {
    while (true) {
        json message = page.Receive();
        if (message.value("event", "") == name) return message;
        page.Events().push_back(std::move(message));
    }
}

// A process's descriptors as /proc names them: "socket:[4711]", "/dev/null".
std::map<int, std::string> DescriptorsOf(pid_t pid) {
    std::map<int, std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const fs::path target = fs::read_symlink(entry.path(), ec);
        if (!ec) found[std::stoi(entry.path().filename().string())] = target.string();
    }
    return found;
}

// A live worker holds its relay to the bridge as fd 3, with standard input
// from /dev/null and the log: no socket or pipe the bridge holds (a
// listening socket, another page's connection, another worker's relay).
void ExpectOnlyItsRelay(pid_t bridgePid, pid_t worker) {
    const std::map<int, std::string> own = DescriptorsOf(worker);
    EXPECT_EQ(own.count(0) == 1 ? own.at(0) : "", "/dev/null");
    EXPECT_TRUE(own.count(3) == 1 && own.at(3).starts_with("socket:")) << json(own).dump();
    const std::map<int, std::string> bridgeHolds = DescriptorsOf(bridgePid);
    ASSERT_FALSE(bridgeHolds.empty());
    for (const auto& [fd, target] : own) {
        if (!target.starts_with("socket:") && !target.starts_with("pipe:")) continue;
        for (const auto& [bridgeFd, bridgeTarget] : bridgeHolds) {
            EXPECT_NE(target, bridgeTarget) << "the worker's fd " << fd << " is the bridge's fd " << bridgeFd;
        }
    }
}

std::string Described(int status) {
    if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("ended by ") + ::strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// The bridges' private temporary folders, one for this test program.
fs::path TempRoot() {
    static const fs::path root = [] {
        std::string pattern = (fs::temp_directory_path() / "tessera-bridge-tmp-XXXXXX").string();
        ::mkdtemp(pattern.data());
        return fs::path(pattern);
    }();
    return root;
}

class BridgeTest : public ::testing::Test {
protected:
    BridgeTest()
        : m_bridge({kOrigin, "HTTPS://Trusted.Example:443/"},
                   {"TESSERA_TEMP_DIR=" + (TempRoot() / "tmp").string(), "TESSERA_BRIDGE_BOX_TIMEOUT=2",
                    "TESSERA_BRIDGE_MAX_IN_FLIGHT=2", "TESSERA_BRIDGE_MAX_MESSAGE=4096",
                    "TESSERA_BRIDGE_MAX_PDF_LINKS=2"}) {
        m_reports.Serve("/one.txt", Report(1));
        m_reports.Serve("/three.txt", Report(3));
        m_reports.Serve("/long.txt", Report(400));
    }

    // The worker folders in the bridge's private temporary folder.
    static std::vector<std::string> WorkerFolders(pid_t worker) {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(TempRoot() / "tmp", ec)) {
            const std::string name = entry.path().filename();
            if (name.starts_with("run-" + std::to_string(worker) + "-")) found.push_back(name);
        }
        return found;
    }

    RunningBridge m_bridge;
    testsupport::HttpServer m_reports;
};

TEST_F(BridgeTest, GreetsWithTheProtocolAndCallsByNameAndId) {
    PageClient page(m_bridge.Port(), kOrigin);
    EXPECT_EQ(page.Hello().value("event", ""), "hello");
    EXPECT_EQ(page.Hello().value("protocol", 0), 2);
    const int ctrl = page.Create();
    EXPECT_EQ(page.Call(ctrl, "GetControlVersion")["result"], 14);
    EXPECT_EQ(page.Call(ctrl, "getcontrolversion")["result"], 14);  // names as automation compares them
    json byId = page.Request({{"op", "call"}, {"object", ctrl}, {"dispid", 11}});
    EXPECT_EQ(byId["result"], 14);
    EXPECT_EQ(page.Call(ctrl, "GetCompletedPrinting")["result"], 0);
    EXPECT_TRUE(page.Call(ctrl, "SetDebug", json::array({0})).at("result").is_null());
}

TEST_F(BridgeTest, ErrorsAnswerAndTheConnectionStaysUsable) {
    PageClient page(m_bridge.Port(), kOrigin);
    const int ctrl = page.Create();
    struct Case {
        const char* what;
        json request;
        int number;
    };
    const Case cases[] = {
        {"the utility control", {{"op", "create"}, {"progId", "KVRUTILLib.KVRUtil"}}, 429},
        {"the utility control's own name", {{"op", "create"}, {"progId", "KVRUTIL.KVRUtilCtrl.1"}}, 429},
        {"the PDF writer", {{"op", "create"}, {"progId", "KVRPDFLib.KVRPDF"}}, 429},
        {"the 2D control", {{"op", "create"}, {"progId", "ANX417Lib.Anx417"}}, 429},
        {"an unknown class", {{"op", "create"}, {"progId", "Scripting.FileSystemObject"}}, 429},
        {"an unknown method", {{"op", "call"}, {"object", ctrl}, {"name", "Format"}}, 438},
        {"an unknown dispid", {{"op", "call"}, {"object", ctrl}, {"dispid", 99}}, 438},
        {"a text for a number", {{"op", "call"}, {"object", ctrl}, {"name", "DrawPage"}, {"args", {"one"}}}, 13},
        {"a 16-bit argument too large", {{"op", "call"}, {"object", ctrl}, {"name", "DrawPage"}, {"args", {70000}}}, 6},
        {"a 32-bit argument too large", {{"op", "call"}, {"object", ctrl}, {"name", "SetMaxValue"}, {"args", {5000000000LL}}}, 6},
        {"an array argument", {{"op", "call"}, {"object", ctrl}, {"name", "SetDebug"}, {"args", {json::array()}}}, 13},
        {"a wrong argument count", {{"op", "call"}, {"object", ctrl}, {"name", "SetDebug"}, {"args", json::array()}}, 450},
        {"an object never created", {{"op", "call"}, {"object", 77}, {"name", "NextPage"}}, 424},
        // Numbers past 32 bits never wrap to the page's own objects or methods.
        {"an object past 32 bits", {{"op", "call"}, {"object", (1LL << 32) + ctrl}, {"name", "GetControlVersion"}}, 424},
        {"an object below -2^31", {{"op", "call"}, {"object", ctrl - (1LL << 32)}, {"name", "GetControlVersion"}}, 424},
        {"an object past 64 bits", {{"op", "call"}, {"object", ~0ULL}, {"name", "GetControlVersion"}}, 424},
        {"releasing an object past 32 bits", {{"op", "release"}, {"object", (1LL << 32) + ctrl}}, 424},
        {"the dpi of an object past 32 bits", {{"op", "dpi"}, {"object", (1LL << 32) + ctrl}, {"dpi", 96}}, 424},
        {"a dispid past 32 bits", {{"op", "call"}, {"object", ctrl}, {"dispid", (1LL << 32) + 11}}, 438},
        {"an unknown op", {{"op", "format"}}, 5},
        {"merging the user's files", {{"op", "call"}, {"object", ctrl}, {"name", "MergePDFs"}, {"args", {"/tmp/a.pdf", "/etc/passwd"}}}, 70},
    };
    for (const Case& c : cases) {
        json reply = page.Request(c.request);
        ASSERT_TRUE(reply.contains("error")) << c.what << ": " << reply.dump();
        EXPECT_EQ(reply["error"]["number"], c.number) << c.what << ": " << reply.dump();
        EXPECT_TRUE(reply["error"]["description"].is_string()) << c.what;
    }
    // The object is still there.
    EXPECT_EQ(page.Call(ctrl, "GetControlVersion")["result"], 14);
    // Not JSON at all: an error without an id, and the page goes on.
    page.SendText("{not json");
    json bad = page.Receive();
    EXPECT_TRUE(bad["id"].is_null());
    EXPECT_EQ(bad["error"]["number"], 5);
    EXPECT_EQ(page.Call(ctrl, "GetControlVersion")["result"], 14);
    // Only http and https reports.
    json file = page.Call(ctrl, "GetURLData", {"file:///etc/passwd"});
    EXPECT_TRUE(file.contains("error") || EventsNamed(page, "messagebox").size() > 0) << file.dump();
}

// The control's table says which methods name local files; the bridge reads
// it, so a method that takes a path is refused its way out of the worker's
// folder as soon as its entry says so.
TEST_F(BridgeTest, EveryMethodThatTakesAPathIsRefusedTheUsersFiles) {
    const std::shared_ptr<automation::Dispatch> local = tessera::NewTesseraCtrl();
    const auto* object = dynamic_cast<const automation::DispatchObject*>(local.get());
    ASSERT_NE(object, nullptr);
    PageClient page(m_bridge.Port(), kOrigin);
    const int ctrl = page.Create();
    std::vector<std::string> walked;
    for (const automation::DispatchTable::Method& method : object->Table().Methods()) {
        if ((method.flags & automation::kTakesLocalPaths) == 0) continue;
        walked.push_back(method.name);
        const json args(method.argCount, "/etc/passwd");
        const json reply = page.Request({{"op", "call"}, {"object", ctrl}, {"dispid", method.id}, {"args", args}});
        EXPECT_EQ(reply.value("/error/number"_json_pointer, 0), 70) << method.name << ": " << reply.dump();
    }
    EXPECT_NE(std::find(walked.begin(), walked.end(), "MergePDFs"), walked.end());
}

// tessera.js and the bridge speak the same version: the module's PROTOCOL is
// the bridge's constant, and the greeting names it.
TEST_F(BridgeTest, TheModuleSpeaksTheBridgesProtocol) {
    const std::string script(bridge::kWeb_tessera_js);
    std::smatch found;
    ASSERT_TRUE(std::regex_search(script, found, std::regex(R"(export const PROTOCOL = (\d+);)")));
    EXPECT_EQ(std::stoi(found[1]), bridge::kProtocolVersion);
    PageClient page(m_bridge.Port(), kOrigin);
    EXPECT_EQ(page.Hello()["protocol"], bridge::kProtocolVersion);
}

TEST_F(BridgeTest, ShowsPagesPixelForPixelAndAsksThePageToAnswerMessageBoxes) {
    // What `tessera render` draws for each page of the report.
    const fs::path folder = TempRoot() / "render";
    fs::create_directories(folder);
    std::string report;
    for (int number = 1; number <= 3; ++number) {
        if (number > 1) report += "PageBreak\r\n";
        report += "FillRect^0.5^0.5^7.5^0.9^31^56^100\r\nFont^Arial^1^14\r\nText^Page " + std::to_string(number) + "^1^3\r\n";
    }
    m_reports.Serve("/shown.txt", report);
    const std::string url = m_reports.Url("/shown.txt?id=3");
    ASSERT_EQ(RunTessera({"render", url, "--output", (folder / "page%d.png").string()}, folder).status, 0);

    PageClient page(m_bridge.Port(), kOrigin);
    const int ctrl = page.Create();
    json load = page.Call(ctrl, "GetURLData", {url});
    ASSERT_FALSE(load.contains("error")) << load.dump();
    auto screens = EventsNamed(page, "screen");
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens.back()["width"], 816);
    EXPECT_EQ(screens.back()["height"], 1056);
    EXPECT_EQ(screens.back()["object"], ctrl);
    EXPECT_TRUE(screens.back()["final"].get<bool>());
    // The first picture is whole: painted over a colour the page never has,
    // the parts leave none of it.
    bridgetest::PageScreen shown(816, 1056, 0xff00ff);
    for (const json& screen : screens) shown.Paint(screen);
    EXPECT_EQ(shown.Differences(folder / "page1.png"), 0);

    // The next page sends only the rows that changed, and the page shows it exactly.
    page.Events().clear();
    EXPECT_FALSE(page.Call(ctrl, "NextPage").contains("error"));
    screens = EventsNamed(page, "screen");
    // The renderer refreshes on every line; the page gets a picture at most
    // every 100 ms and one as the call ends, not one per line.
    EXPECT_GE(screens.size(), 1u);
    EXPECT_LE(screens.size(), 2u);
    int64_t area = 0;
    for (const json& screen : screens) {
        for (const json& part : screen["parts"]) area += part["width"].get<int64_t>() * part["height"].get<int64_t>();
        shown.Paint(screen);
    }
    EXPECT_GT(area, 0);
    EXPECT_LT(area, 816 * 1056 / 4);  // the pages differ in one line of text
    EXPECT_EQ(shown.Differences(folder / "page2.png"), 0);
    // Drawn again unchanged: nothing to send.
    page.Events().clear();
    EXPECT_FALSE(page.Call(ctrl, "DrawPage", {2}).contains("error"));
    EXPECT_TRUE(EventsNamed(page, "screen").empty());

    page.Call(ctrl, "NextPage");
    page.Events().clear();

    // The last page: the call waits for the page to answer the box.
    page.Send({{"id", 900}, {"op", "call"}, {"object", ctrl}, {"name", "NextPage"}});
    json box = WaitForEvent(page, "messagebox");
    EXPECT_EQ(box["text"], "Last page is currently displayed.");
    EXPECT_EQ(box["title"], "Alert");
    page.Send({{"op", "answer"}, {"ask", box["ask"]}});
    json reply = page.Receive();
    EXPECT_EQ(reply["id"], 900);
    EXPECT_FALSE(reply.contains("error")) << reply.dump();
}

// A page whose window moves to a display of another pixel ratio asks for the
// new resolution: the page it shows comes again, whole, at the new size and
// exactly as `tessera render` draws it at that resolution.
TEST_F(BridgeTest, AChangedResolutionRedrawsTheShownPageAtItsNewSize) {
    const fs::path folder = TempRoot() / "dpi";
    fs::create_directories(folder);
    const std::string url = m_reports.Url("/three.txt");
    for (const char* dpi : {"96", "192"}) {
        ASSERT_EQ(RunTessera({"render", url, "--screen-dpi", dpi, "--pages", "2", "--output",
                              (folder / (std::string("at") + dpi + "-%d.png")).string()},
                             folder)
                      .status,
                  0);
    }
    PageClient page(m_bridge.Port(), kOrigin);
    const int ctrl = page.Create();
    ASSERT_FALSE(page.Call(ctrl, "GetURLData", {url}).contains("error"));
    ASSERT_FALSE(page.Call(ctrl, "NextPage").contains("error"));

    struct Step {
        int dpi;
        int width;
        int height;
        const char* expected;
    };
    for (const Step step : {Step{192, 1632, 2112, "at192-2.png"}, Step{96, 816, 1056, "at96-2.png"}}) {
        page.Events().clear();
        const json reply = page.Request({{"op", "dpi"}, {"object", ctrl}, {"dpi", step.dpi}});
        ASSERT_FALSE(reply.contains("error")) << reply.dump();
        EXPECT_TRUE(reply.at("result").is_null());
        const std::vector<json> screens = EventsNamed(page, "screen");
        ASSERT_FALSE(screens.empty()) << step.dpi;
        EXPECT_EQ(screens.front()["width"], step.width);
        EXPECT_EQ(screens.front()["height"], step.height);
        EXPECT_EQ(screens.front()["dpi"], step.dpi);
        // Whole: painted over a colour the page never has, the parts leave none of it.
        bridgetest::PageScreen shown(step.width, step.height, 0xff00ff);
        for (const json& screen : screens) shown.Paint(screen);
        EXPECT_EQ(shown.Differences(folder / step.expected), 0) << step.dpi;
    }
    // The page it shows stays the current one: stepping on reaches page 3.
    page.Events().clear();
    ASSERT_FALSE(page.Call(ctrl, "NextPage").contains("error"));
    EXPECT_TRUE(EventsNamed(page, "messagebox").empty());

    struct Refused {
        const char* what;
        json request;
        int number;
        const char* description;
    };
    const Refused refused[] = {
        {"none", {{"op", "dpi"}, {"object", ctrl}, {"dpi", 0}}, 5, "dpi: \"0\" is out of range, expected 1 to 2978"},
        {"past the largest", {{"op", "dpi"}, {"object", ctrl}, {"dpi", 2979}}, 5,
         "dpi: \"2979\" is out of range, expected 1 to 2978"},
        {"a text", {{"op", "dpi"}, {"object", ctrl}, {"dpi", "192"}}, 13, nullptr},
        {"a real", {{"op", "dpi"}, {"object", ctrl}, {"dpi", 1.5}}, 13, nullptr},
        {"missing", {{"op", "dpi"}, {"object", ctrl}}, 5, nullptr},
        {"an object never created", {{"op", "dpi"}, {"object", 77}, {"dpi", 192}}, 424, nullptr},
        {"no object", {{"op", "dpi"}, {"dpi", 192}}, 424, nullptr},
    };
    for (const Refused& r : refused) {
        page.Events().clear();
        const json reply = page.Request(r.request);
        EXPECT_EQ(reply.value("/error/number"_json_pointer, 0), r.number) << r.what << ": " << reply.dump();
        if (r.description != nullptr) {
            EXPECT_EQ(reply.value("/error/description"_json_pointer, ""), r.description) << r.what;
        }
        EXPECT_TRUE(EventsNamed(page, "screen").empty()) << r.what;
    }
    // A control with no report yet is white at the new size.
    const int blank = page.Create();
    page.Events().clear();
    ASSERT_FALSE(page.Request({{"op", "dpi"}, {"object", blank}, {"dpi", 144}}).contains("error"));
    const std::vector<json> screens = EventsNamed(page, "screen");
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens.back()["width"], 1224);
    EXPECT_EQ(screens.back()["height"], 1584);
}

// The README offers the examples to the web page from a local web site:
// each one loads there, or the README says it is for the command line only.
TEST_F(BridgeTest, EachExampleLoadsInAPageOrTheReadmeSaysItCannot) {
    const std::string readme = ReadAll(fs::path(TESSERA_SOURCE_DIR) / "README.md");
    const size_t from = readme.find("To see the same report in a web page");
    ASSERT_NE(from, std::string::npos);
    // Its words as one line, however they are folded.
    const std::string web = std::regex_replace(readme.substr(from, readme.find("\n## ", from) - from), std::regex("\\s+"), " ");
    PageClient page(m_bridge.Port(), kOrigin);
    int tried = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(TESSERA_SOURCE_DIR) / "examples")) {
        if (entry.path().extension() != ".txt") continue;
        const std::string name = entry.path().filename().string();
        m_reports.Serve("/examples/" + name, ReadAll(entry.path()));
        const json loaded = page.Call(page.Create(), "GetURLData", {m_reports.Url("/examples/" + name)});
        const bool commandLineOnly = web.find("`examples/" + name + "` is for the command line only") != std::string::npos;
        EXPECT_EQ(loaded.contains("error"), commandLineOnly) << name << ": " << loaded.dump();
        ++tried;
    }
    EXPECT_GE(tried, 4);
}

// The resolution a create asks for is its object's alone: objects created
// later without one draw at the worker's setting.
TEST_F(BridgeTest, ACreatesResolutionIsItsObjectsAlone) {
    PageClient page(m_bridge.Port(), kOrigin);
    const json sharp = page.Request({{"op", "create"}, {"progId", "Tessera.TesseraCtrl"}, {"dpi", 192}});
    ASSERT_TRUE(sharp.contains("result")) << sharp.dump();
    const int plain = page.Create();
    struct Case {
        int object;
        int width;
        int dpi;
    };
    for (const Case c : {Case{plain, 816, 96}, Case{sharp["result"]["object"], 1632, 192}}) {
        page.Events().clear();
        ASSERT_FALSE(page.Call(c.object, "GetURLData", {m_reports.Url("/one.txt")}).contains("error"));
        const std::vector<json> screens = EventsNamed(page, "screen");
        ASSERT_FALSE(screens.empty()) << c.object;
        EXPECT_EQ(screens.back()["width"], c.width) << c.object;
        EXPECT_EQ(screens.back()["dpi"], c.dpi) << c.object;
    }
}

TEST_F(BridgeTest, AMessageBoxAnsweredOrTimedOutEndsTheCall) {
    PageClient page(m_bridge.Port(), kOrigin);
    const int ctrl = page.Create();
    page.Send({{"id", 1}, {"op", "call"}, {"object", ctrl}, {"name", "PrevPage"}});
    json box = WaitForEvent(page, "messagebox");
    EXPECT_EQ(box["text"], "First page is currently displayed.");
    page.Send({{"op", "answer"}, {"ask", box["ask"]}});
    json reply = page.Receive();
    EXPECT_EQ(reply["id"], 1);
    EXPECT_FALSE(reply.contains("error")) << reply.dump();
    // Unanswered, the box counts as OK after TESSERA_BRIDGE_BOX_TIMEOUT (2 s here).
    const auto start = std::chrono::steady_clock::now();
    page.Send({{"id", 2}, {"op", "call"}, {"object", ctrl}, {"name", "PrevPage"}});
    WaitForEvent(page, "messagebox");
    reply = page.Receive(std::chrono::seconds(10));
    EXPECT_EQ(reply["id"], 2);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
}

TEST_F(BridgeTest, CallsInFlightAreBounded) {
    PageClient page(m_bridge.Port(), kOrigin);
    const int ctrl = page.Create();
    // The first call waits on its box; one more may wait behind it, a third may not.
    page.Send({{"id", 1}, {"op", "call"}, {"object", ctrl}, {"name", "PrevPage"}});
    json box = WaitForEvent(page, "messagebox");
    page.Send({{"id", 2}, {"op", "call"}, {"object", ctrl}, {"name", "GetControlVersion"}});
    page.Send({{"id", 3}, {"op", "call"}, {"object", ctrl}, {"name", "GetControlVersion"}});
    json refused = page.Receive();
    EXPECT_EQ(refused["id"], 3);
    EXPECT_EQ(refused["error"]["description"], "Too many calls in flight");
    page.Send({{"op", "answer"}, {"ask", box["ask"]}});
    EXPECT_EQ(page.Receive()["id"], 1);
    EXPECT_EQ(page.Receive()["result"], 14);
}

// Each link serves the very PDF it announced while its page is connected,
// also after the next report's PDF was made where the first one was; the
// page keeps TESSERA_BRIDGE_MAX_PDF_LINKS (2 here), the oldest goes first.
TEST_F(BridgeTest, EachPdfLinkServesThePdfItAnnounced) {
    PageClient page(m_bridge.Port(), kOrigin);
    const int ctrl = page.Create();
    const auto makePdf = [&](const std::string& report) {
        EXPECT_FALSE(page.Call(ctrl, "GetURLData", {m_reports.Url(report)}).contains("error"));
        page.Events().clear();
        json made = page.Call(ctrl, "MakePDF");
        EXPECT_FALSE(made.contains("error")) << made.dump();
        EXPECT_FALSE(EventsNamed(page, "progress").empty());
        const auto pdfs = EventsNamed(page, "pdf");
        EXPECT_EQ(pdfs.size(), 1u);
        return pdfs.empty() ? json() : pdfs[0];
    };
    const json first = makePdf("/three.txt?id=3");
    const json second = makePdf("/one.txt?id=1");
    ASSERT_TRUE(first.is_object() && second.is_object());
    struct Link {
        json event;
        const char* title;  // the report's name, which a browser shows as the PDF's tab's title
    };
    for (const Link& link : {Link{first, "three.txt"}, Link{second, "one.txt"}}) {
        for (int fetch = 0; fetch < 2; ++fetch) {
            auto got = bridgetest::HttpRequest(m_bridge.Port(), "GET", link.event["url"], {{"Origin", kOrigin}});
            EXPECT_EQ(got.status, 200);
            EXPECT_TRUE(got.body.starts_with("%PDF-"));
            EXPECT_EQ(got.body.size(), link.event["size"].get<size_t>()) << link.event.dump();
            EXPECT_EQ(got.headers["Access-Control-Allow-Origin"], kOrigin);
            const fs::path saved = TempRoot() / "link.pdf";
            std::ofstream(saved, std::ios::binary) << got.body;
            const std::string info = testpdf::Run("pdfinfo " + testpdf::Quote(saved));
            EXPECT_TRUE(std::regex_search(info, std::regex(std::string("(^|\n)Title: +") + link.title + "\n"))) << info;
        }
    }
    EXPECT_NE(first["size"], second["size"]);
    // Another site's page may not use a link it learned.
    EXPECT_EQ(bridgetest::HttpRequest(m_bridge.Port(), "GET", second["url"], {{"Origin", "http://evil.example"}}).status, 403);
    const json third = makePdf("/three.txt?id=4");
    EXPECT_EQ(bridgetest::HttpRequest(m_bridge.Port(), "GET", first["url"], {}).status, 404);
    EXPECT_EQ(bridgetest::HttpRequest(m_bridge.Port(), "GET", second["url"], {}).status, 200);
    EXPECT_EQ(bridgetest::HttpRequest(m_bridge.Port(), "GET", third["url"], {}).status, 200);
    // The links end with their page.
    page.Close();
    EXPECT_TRUE(Eventually([&] { return bridgetest::HttpRequest(m_bridge.Port(), "GET", second["url"], {}).status == 404; }));
}

// A link serves its page's fetch and a top-level navigation, as browsers mark
// them; another site that learned it cannot show it in a part of its own
// page or have it fetched unread. A link that is gone tells its page why.
TEST_F(BridgeTest, APdfLinkServesItsPagesFetchAndTopLevelNavigationsAlone) {
    PageClient page(m_bridge.Port(), kOrigin);
    const int ctrl = page.Create();
    ASSERT_FALSE(page.Call(ctrl, "GetURLData", {m_reports.Url("/one.txt")}).contains("error"));
    page.Events().clear();
    ASSERT_FALSE(page.Call(ctrl, "MakePDF").contains("error"));
    ASSERT_EQ(EventsNamed(page, "pdf").size(), 1u);
    const std::string url = EventsNamed(page, "pdf")[0]["url"];
    struct Case {
        const char* what;
        std::map<std::string, std::string> headers;
        int status;
    };
    const Case cases[] = {
        {"its page's fetch", {{"Origin", kOrigin}, {"Sec-Fetch-Dest", "empty"}, {"Sec-Fetch-Mode", "cors"}}, 200},
        {"a top-level navigation", {{"Sec-Fetch-Dest", "document"}, {"Sec-Fetch-Mode", "navigate"}}, 200},
        {"a program that says nothing", {}, 200},
        {"another site's frame", {{"Sec-Fetch-Dest", "iframe"}, {"Sec-Fetch-Mode", "navigate"}}, 403},
        {"a frameset's frame", {{"Sec-Fetch-Dest", "frame"}, {"Sec-Fetch-Mode", "navigate"}}, 403},
        {"an embed", {{"Sec-Fetch-Dest", "embed"}, {"Sec-Fetch-Mode", "no-cors"}}, 403},
        {"an object", {{"Sec-Fetch-Dest", "object"}, {"Sec-Fetch-Mode", "no-cors"}}, 403},
        {"a picture", {{"Sec-Fetch-Dest", "image"}, {"Sec-Fetch-Mode", "no-cors"}}, 403},
        {"a fetch read by no one", {{"Sec-Fetch-Dest", "empty"}, {"Sec-Fetch-Mode", "no-cors"}}, 403},
        {"a no-cors request that names no destination", {{"Sec-Fetch-Mode", "no-cors"}}, 403},
    };
    for (const Case& c : cases) {
        auto got = bridgetest::HttpRequest(m_bridge.Port(), "GET", url, c.headers);
        EXPECT_EQ(got.status, c.status) << c.what;
        if (c.status != 200) {
            EXPECT_FALSE(got.body.starts_with("%PDF")) << c.what;
            continue;
        }
        EXPECT_TRUE(got.body.starts_with("%PDF-")) << c.what;
        EXPECT_EQ(got.headers["Content-Security-Policy"], "frame-ancestors 'none'") << c.what;
        EXPECT_EQ(got.headers["X-Frame-Options"], "DENY") << c.what;
    }
    // A lost link's answer is the page's to read, not another site's.
    const std::string lost = "/pdf/0123456789abcdef";
    auto own = bridgetest::HttpRequest(m_bridge.Port(), "GET", lost, {{"Origin", kOrigin}});
    EXPECT_EQ(own.status, 404);
    EXPECT_EQ(own.headers["Access-Control-Allow-Origin"], kOrigin);
    auto foreign = bridgetest::HttpRequest(m_bridge.Port(), "GET", lost, {{"Origin", "http://evil.example"}});
    EXPECT_EQ(foreign.status, 403);
    EXPECT_EQ(foreign.headers.count("Access-Control-Allow-Origin"), 0u);
}

TEST_F(BridgeTest, ThePrintDialogIsThePagesToAnswer) {
    PageClient page(m_bridge.Port(), kOrigin);
    const int ctrl = page.Create();
    ASSERT_FALSE(page.Call(ctrl, "GetURLData", {m_reports.Url("/three.txt?id=3")}).contains("error"));
    page.Send({{"id", 5}, {"op", "call"}, {"object", ctrl}, {"name", "PrintPages"}});
    json dialog = WaitForEvent(page, "printdialog");
    EXPECT_TRUE(dialog["printers"].is_array());
    EXPECT_TRUE(dialog["default"].is_string());
    page.Send({{"op", "answer"}, {"ask", dialog["ask"]}, {"cancel", true}});
    while (true) {
        json message = page.Receive();
        if (message.contains("event")) continue;
        EXPECT_EQ(message["id"], 5);
        break;
    }
    EXPECT_EQ(page.Call(ctrl, "GetCompletedPrinting")["result"], 0);
}

TEST_F(BridgeTest, TwoPagesAreKeptApart) {
    PageClient first(m_bridge.Port(), kOrigin);
    PageClient second(m_bridge.Port(), kOrigin);
    EXPECT_NE(first.Hello()["pid"], second.Hello()["pid"]);
    const int ctrl = first.Create();
    ASSERT_FALSE(first.Call(ctrl, "GetURLData", {m_reports.Url("/three.txt?id=3")}).contains("error"));
    first.Call(ctrl, "SetIsFission", {1});
    ASSERT_FALSE(first.Call(ctrl, "MakePDF").contains("error"));
    const std::string firstPdf = first.Call(ctrl, "GetPDFMain")["result"];
    ASSERT_TRUE(fs::exists(firstPdf)) << firstPdf << json(first.Events()).dump().substr(0, 800);
    // The second page does not see the first one's objects, nor its files.
    EXPECT_EQ(second.Call(ctrl, "GetControlVersion")["error"]["number"], 424);
    const int own = second.Create();
    json merge = second.Call(own, "MergePDFs", {firstPdf, firstPdf});
    EXPECT_EQ(merge["error"]["number"], 70) << merge.dump();
    // Within its own folder a page may merge.
    const std::string merged = (fs::path(firstPdf).parent_path() / "merged.pdf").string();
    json inside = first.Call(ctrl, "MergePDFs", {merged, firstPdf});
    EXPECT_FALSE(inside.contains("error")) << inside.dump();
    EXPECT_EQ(testpdf::Run("qpdf --show-npages " + merged), "3\n");
    EXPECT_EQ(first.Call(ctrl, "MergePDFs", {"merged.pdf", firstPdf})["error"]["number"], 70);
    EXPECT_EQ(second.Call(own, "GetPDFMain")["result"], "");
}

// A worker started after other pages connected holds none of their
// connections, nor the bridge's listening sockets.
TEST_F(BridgeTest, AWorkerHoldsItsRelayAlone) {
    PageClient first(m_bridge.Port(), kOrigin);
    first.Create();
    PageClient second(m_bridge.Port(), kOrigin);
    ExpectOnlyItsRelay(m_bridge.Pid(), first.Hello()["pid"]);
    ExpectOnlyItsRelay(m_bridge.Pid(), second.Hello()["pid"]);
}

TEST_F(BridgeTest, APageThatLeavesInTheMiddleOfAPdfLeavesNothingBehind) {
    pid_t worker = 0;
    {
        PageClient page(m_bridge.Port(), kOrigin);
        worker = page.Hello()["pid"];
        const int ctrl = page.Create();
        page.Call(ctrl, "SetIsFission", {1});
        ASSERT_FALSE(page.Call(ctrl, "GetURLData", {m_reports.Url("/long.txt?id=4")}).contains("error"));
        page.Send({{"id", 50}, {"op", "call"}, {"object", ctrl}, {"name", "MakePDF"}});
        WaitForEvent(page, "progress");
        ASSERT_FALSE(WorkerFolders(worker).empty());
    }  // the connection drops
    EXPECT_TRUE(Eventually([&] { return !bridgetest::ProcessAlive(worker); }));
    EXPECT_TRUE(WorkerFolders(worker).empty());
    EXPECT_TRUE(Eventually([&] { return ChildrenOf(m_bridge.Pid()).empty(); }));
}

// A page that goes while its print job is being sent cancels the job: the
// scheduler keeps no half-sent job in its queue.
TEST(BridgePrinting, APageThatLeavesInTheMiddleOfAPrintRunLeavesNoJob) {
    TESSERA_REQUIRE_CUPS(cups);  // before the bridge starts: it inherits CUPS_SERVER
    const std::string queue = cups->AddQueue("LeftPage");
    testsupport::HttpServer reports;
    reports.Serve("/long.txt", Report(3000));
    RunningBridge bridge({kOrigin}, {"TESSERA_TEMP_DIR=" + (TempRoot() / "tmp").string()});
    auto openJobs = [&] { return testpdf::Run("lpstat -h " + cups->Server() + " -o " + queue + " 2>/dev/null"); };
    pid_t worker = 0;
    {
        PageClient page(bridge.Port(), kOrigin);
        worker = page.Hello()["pid"];
        const int ctrl = page.Create();
        ASSERT_FALSE(page.Call(ctrl, "GetURLData", {reports.Url("/long.txt")}).contains("error"));
        page.Send({{"id", 60}, {"op", "call"}, {"object", ctrl}, {"name", "PrintPages"}});
        const json dialog = WaitForEvent(page, "printdialog");
        page.Send({{"op", "answer"}, {"ask", dialog["ask"]}, {"printer", queue}, {"copies", 1}});
        ASSERT_TRUE(Eventually([&] { return !openJobs().empty(); }, std::chrono::seconds(60))) << "the job never began";
    }  // the connection drops
    ASSERT_TRUE(Eventually([&] { return !bridgetest::ProcessAlive(worker); }));
    // The worker cancelled before it went; the scheduler may take a moment to say so.
    EXPECT_TRUE(Eventually([&] { return openJobs().empty(); })) << openJobs();
    EXPECT_TRUE(cups->Jobs(queue).empty());
}

TEST_F(BridgeTest, AnOversizedMessageClosesTheConnection) {
    PageClient page(m_bridge.Port(), kOrigin);
    page.Create();
    page.SendText(json{{"id", 1}, {"op", "create"}, {"progId", std::string(5000, 'x')}}.dump());
    try {
        page.Receive(std::chrono::seconds(10));
        FAIL() << "the bridge answered an oversized message";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), boost::beast::websocket::error::closed) << e.code().message();
    }
    // Other pages are served as before.
    PageClient other(m_bridge.Port(), kOrigin);
    EXPECT_GT(other.Create(), 0);
}

// Found by the bridge message fuzz target: an op that is not a string threw
// where the message was sorted (ending the worker, and in the bridge every
// page's connection), and a message within the size limit could nest deep
// enough for copying its id to overflow the bridge's stack.
TEST_F(BridgeTest, MistypedOrDeeplyNestedMessagesAreRefusedAndTheBridgeStays) {
    // The default message limit (1 MB), which admits half a million levels.
    RunningBridge bridge({kOrigin}, {"TESSERA_TEMP_DIR=" + (TempRoot() / "tmp").string()});
    PageClient page(bridge.Port(), kOrigin);
    const int ctrl = page.Create();
    const size_t levels = 400000;
    struct Case {
        const char* what;
        std::string text;
        json id;
        std::string description;
    };
    const Case cases[] = {
        {"a number for the op", R"({"id":1,"op":5})", 1, "no op"},
        {"an array for the op", R"({"id":2,"op":["answer"]})", 2, "no op"},
        {"an object for the op", R"({"id":3,"op":{"answer":1}})", 3, "no op"},
        {"an id nested 65 deep", R"({"id":)" + std::string(65, '[') + std::string(65, ']') + R"(,"op":"printers"})",
         nullptr, "nested deeper than 64 levels"},
        {"an id nested 400,000 deep",
         R"({"id":)" + std::string(levels, '[') + std::string(levels, ']') + R"(,"op":"call"})", nullptr,
         "nested deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        page.SendText(c.text);
        json reply;
        ASSERT_NO_THROW(reply = page.Receive(std::chrono::seconds(20))) << c.what << "\n" << bridge.Log();
        EXPECT_EQ(reply["id"], c.id) << c.what;
        EXPECT_EQ(reply["error"]["number"], 5) << c.what;
        EXPECT_NE(reply["error"]["description"].get<std::string>().find(c.description), std::string::npos)
            << c.what << ": " << reply.dump();
    }
    // Nesting up to the limit is a message like any other.
    json nested = page.Request({{"op", "printers"}, {"extra", json::parse(std::string(60, '[') + std::string(60, ']'))}});
    EXPECT_TRUE(nested.contains("result")) << nested.dump();
    // The page's worker and the bridge are still there.
    EXPECT_EQ(page.Call(ctrl, "GetControlVersion")["result"], 14);
    EXPECT_TRUE(bridgetest::ProcessAlive(bridge.Pid()));
    PageClient other(bridge.Port(), kOrigin);
    EXPECT_GT(other.Create(), 0);

    // A print dialog answered with a cancel that is not a boolean counts as
    // cancelled, not as an internal error of the call.
    ASSERT_FALSE(page.Call(ctrl, "GetURLData", {m_reports.Url("/three.txt?id=9")}).contains("error"));
    page.Send({{"id", 7}, {"op", "call"}, {"object", ctrl}, {"name", "PrintPages"}});
    json dialog = WaitForEvent(page, "printdialog");
    page.Send({{"op", "answer"}, {"ask", dialog["ask"]}, {"cancel", "yes"}});
    while (true) {
        json message = page.Receive();
        if (message.contains("event")) continue;
        EXPECT_EQ(message["id"], 7);
        EXPECT_FALSE(message.contains("error")) << message.dump();
        break;
    }
    EXPECT_EQ(page.Call(ctrl, "GetCompletedPrinting")["result"], 0);
}

TEST_F(BridgeTest, RefusesUntrustedOriginsForeignHostsAndStartsNoWorker) {
    struct Case {
        const char* what;
        std::optional<std::string> origin;
        std::string host;
    };
    const std::string port = std::to_string(m_bridge.Port());
    const Case cases[] = {
        {"no Origin", std::nullopt, ""},
        {"an untrusted origin", "http://evil.example", ""},
        {"a trusted host on another port", "http://shop.example:8081", ""},
        {"the null origin", "null", ""},
        {"a rebound DNS name", kOrigin, "shop.example:" + port},
        {"the bridge's address on another port", kOrigin, "127.0.0.1:1"},
    };
    for (const Case& c : cases) {
        try {
            PageClient page(m_bridge.Port(), c.origin, c.host);
            ADD_FAILURE() << c.what << ": the upgrade was accepted";
        } catch (const boost::system::system_error& e) {
            EXPECT_EQ(e.code(), boost::beast::websocket::error::upgrade_declined) << c.what << ": " << e.code().message();
        }
    }
    EXPECT_TRUE(ChildrenOf(m_bridge.Pid()).empty());
    // The trusted origins in other spellings of their normal form are let in.
    PageClient spelled(m_bridge.Port(), "https://TRUSTED.example");
    EXPECT_EQ(spelled.Hello()["protocol"], 2);
    PageClient localhost(m_bridge.Port(), kOrigin, "localhost:" + port);
    EXPECT_EQ(localhost.Hello()["protocol"], 2);
}

TEST_F(BridgeTest, AnswersPreflightsAndServesTheScriptToTrustedOriginsOnly) {
    const std::map<std::string, std::string> preflight = {{"Origin", "https://trusted.example"},
                                                          {"Access-Control-Request-Method", "GET"},
                                                          {"Access-Control-Request-Private-Network", "true"}};
    auto allowed = bridgetest::HttpRequest(m_bridge.Port(), "OPTIONS", "/tessera.js", preflight);
    EXPECT_EQ(allowed.status, 204);
    EXPECT_EQ(allowed.headers["Access-Control-Allow-Private-Network"], "true");
    EXPECT_EQ(allowed.headers["Access-Control-Allow-Origin"], "https://trusted.example");
    auto refused = bridgetest::HttpRequest(m_bridge.Port(), "OPTIONS", "/tessera.js",
                                           {{"Origin", "https://evil.example"},
                                            {"Access-Control-Request-Private-Network", "true"}});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.headers.count("Access-Control-Allow-Private-Network"), 0u);

    auto script = bridgetest::HttpRequest(m_bridge.Port(), "GET", "/tessera.js", {{"Origin", kOrigin}});
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.headers["Access-Control-Allow-Origin"], kOrigin);
    EXPECT_NE(script.body.find("export"), std::string::npos);
    EXPECT_EQ(bridgetest::HttpRequest(m_bridge.Port(), "GET", "/tessera.js", {{"Origin", "http://evil.example"}}).status, 403);
    EXPECT_EQ(bridgetest::HttpRequest(m_bridge.Port(), "GET", "/pdf/0123456789abcdef", {}).status, 404);
}

// The HTTP status another local account's program gets for a request to the
// bridge (curl run as `nobody`); headers as curl's -H takes them.
int StatusForNobody(unsigned short port, const std::string& target, const std::vector<std::string>& headers) {
    std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups curl -s -o /dev/null -m 10 -w '%{http_code}'";
    for (const std::string& header : headers) command += " -H '" + header + "'";
    command += " 'http://127.0.0.1:" + std::to_string(port) + target + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char text[16] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, pipe);
    ::pclose(pipe);
    return got > 0 ? std::atoi(text) : -1;
}

const std::vector<std::string> kUpgradeHeaders = {"Origin: " + kOrigin, "Connection: Upgrade", "Upgrade: websocket",
                                                  "Sec-WebSocket-Version: 13",
                                                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="};

TEST_F(BridgeTest, ServesOnlyTheProgramsOfItsOwnUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    PageClient page(m_bridge.Port(), kOrigin);
    const int ctrl = page.Create();
    ASSERT_FALSE(page.Call(ctrl, "GetURLData", {m_reports.Url("/three.txt?id=3")}).contains("error"));
    page.Events().clear();
    ASSERT_FALSE(page.Call(ctrl, "MakePDF").contains("error"));
    ASSERT_EQ(EventsNamed(page, "pdf").size(), 1u);
    const std::string pdf = EventsNamed(page, "pdf")[0]["url"];
    const size_t workers = ChildrenOf(m_bridge.Pid()).size();

    struct Case {
        const char* what;
        std::string target;
        std::vector<std::string> headers;
    };
    const Case cases[] = {
        {"the page's connection", "/", kUpgradeHeaders},
        {"the script", "/tessera.js", {"Origin: " + kOrigin}},
        {"a PDF link", pdf, {"Origin: " + kOrigin}},
    };
    for (const Case& c : cases) EXPECT_EQ(StatusForNobody(m_bridge.Port(), c.target, c.headers), 403) << c.what;
    EXPECT_EQ(ChildrenOf(m_bridge.Pid()).size(), workers);
    EXPECT_NE(m_bridge.Log().find("refused (403): peer belongs to user 65534"), std::string::npos) << m_bridge.Log();
    // The bridge's own user is served on every path.
    EXPECT_EQ(bridgetest::HttpRequest(m_bridge.Port(), "GET", pdf, {{"Origin", kOrigin}}).status, 200);
    EXPECT_EQ(bridgetest::HttpRequest(m_bridge.Port(), "GET", "/tessera.js", {{"Origin", kOrigin}}).status, 200);
}

}  // namespace

namespace {

// At the limit of pages the connection is accepted and closed at once with
// 1013 "too many pages", a reason the page can read (a refused upgrade
// looks the same to a page as an untrusted site); no worker starts.
TEST(BridgeConnectionLimit, TellsThePageThatTooManyPagesAreOpen) {
    RunningBridge bridge({kOrigin}, {"TESSERA_BRIDGE_MAX_CONNECTIONS=1"});
    PageClient first(bridge.Port(), kOrigin);
    const size_t workers = ChildrenOf(bridge.Pid()).size();
    boost::asio::io_context io;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws(io);
    boost::beast::get_lowest_layer(ws).connect({boost::asio::ip::address_v4::loopback(), bridge.Port()});
    ws.set_option(boost::beast::websocket::stream_base::decorator(
        [](boost::beast::websocket::request_type& request) { request.set(boost::beast::http::field::origin, kOrigin); }));
    boost::beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(30));
    ws.handshake("127.0.0.1:" + std::to_string(bridge.Port()), "/");
    boost::beast::flat_buffer buffer;
    boost::beast::error_code ec;
    ws.read(buffer, ec);
    EXPECT_EQ(ec, boost::beast::websocket::error::closed) << ec.message();
    EXPECT_EQ(ws.reason().code, boost::beast::websocket::close_code::try_again_later);
    EXPECT_EQ(std::string(ws.reason().reason.c_str()), "too many pages");
    EXPECT_EQ(ChildrenOf(bridge.Pid()).size(), workers);
    EXPECT_EQ(first.Call(first.Create(), "GetControlVersion")["result"], 14);
}

// A free loopback port, closed again for someone else to take.
unsigned short FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(BridgeSocketActivation, ServesOnTheSocketSystemdHandsOver) {
    ASSERT_EQ(::access("/usr/bin/systemd-socket-activate", X_OK), 0) << "no systemd-socket-activate: run scripts/setup";
    char pattern[] = "/tmp/tessera-activate-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path folder(pattern);
    fs::create_directories(folder / "tessera");
    std::ofstream(folder / "tessera" / "trusted-origins") << kOrigin << '\n';
    const unsigned short port = FreePort();
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    const std::string program = std::string(TESSERA_BINARY_DIR) + "/bin/tessera";
    const std::vector<std::string> args = {"/usr/bin/systemd-socket-activate", "-l", listen,
                                           "-E", "XDG_CONFIG_HOME=" + folder.string(),
                                           "-E", "TESSERA_REGISTRY=" + std::string(TESSERA_BINARY_DIR) + "/registry.tsv",
                                           // The handed socket wins over the port setting.
                                           "-E", "TESSERA_BRIDGE_PORT=1",
                                           program, "serve"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    bool connected = false;
    for (int attempt = 0; attempt < 100 && !connected; ++attempt) {
        try {
            PageClient page(port, kOrigin);
            EXPECT_EQ(page.Hello()["protocol"], 2);
            EXPECT_EQ(page.Call(page.Create(), "GetControlVersion")["result"], 14);
            connected = true;
        } catch (const boost::system::system_error& e) {
            if (e.code() == boost::beast::websocket::error::upgrade_declined) {
                ADD_FAILURE() << "refused on the handed socket";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_TRUE(connected);
    {
        // The handed socket stays the bridge's own.
        PageClient page(port, kOrigin);
        ExpectOnlyItsRelay(pid, page.Hello()["pid"]);
    }
    if (::geteuid() == 0) {
        EXPECT_EQ(StatusForNobody(port, "/", kUpgradeHeaders), 403) << "another user on the handed socket";
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    fs::remove_all(folder);
}

// A print scheduler that takes connections and never answers.
class SilentScheduler {
public:
    SilentScheduler() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The kernel completes each connection; nothing reads it.
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_fd, 64) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("no silent scheduler");
        }
        m_port = ntohs(address.sin_port);
    }
    ~SilentScheduler() { ::close(m_fd); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    int m_fd;
    unsigned short m_port = 0;
};

// The printer list is read beside the page's calls: a scheduler that never
// answers holds up that answer alone, not the page's control or its report.
TEST(BridgePrinters, ASilentSchedulerHoldsUpThePrinterListAlone) {
    SilentScheduler scheduler;
    testsupport::HttpServer reports;
    reports.Serve("/one.txt", Report(1));
    RunningBridge bridge({kOrigin}, {"TESSERA_TEMP_DIR=" + (TempRoot() / "tmp").string(),
                                     "CUPS_SERVER=" + scheduler.Address(), "TESSERA_PRINTER_TIMEOUT=10"});
    PageClient page(bridge.Port(), kOrigin);
    page.Send({{"id", "queues"}, {"op", "printers"}});
    page.Send({{"id", 1}, {"op", "create"}, {"progId", "Tessera.TesseraCtrl"}});
    page.Send({{"id", 2}, {"op", "call"}, {"object", 1}, {"name", "GetURLData"}, {"args", {reports.Url("/one.txt")}}});
    std::vector<json> replies;
    while (replies.size() < 3) {
        json message = page.Receive(std::chrono::seconds(90));
        if (!message.contains("event")) replies.push_back(std::move(message));
    }
    ASSERT_EQ(replies[0]["id"], 1) << json(replies).dump();
    EXPECT_EQ(replies[0]["result"]["object"], 1);
    ASSERT_EQ(replies[1]["id"], 2) << json(replies).dump();
    EXPECT_FALSE(replies[1].contains("error")) << replies[1].dump();
    ASSERT_EQ(replies[2]["id"], "queues");
    EXPECT_EQ(replies[2]["result"]["printers"], json::array()) << replies[2].dump();
    // Two lists asked for at once are both answered.
    page.Send({{"id", "again"}, {"op", "printers"}});
    page.Send({{"id", "more"}, {"op", "printers"}});
    std::set<std::string> answered;
    while (answered.size() < 2) answered.insert(page.Receive(std::chrono::seconds(90))["id"].get<std::string>());
    EXPECT_EQ(answered, (std::set<std::string>{"again", "more"}));
}

// Stopped while pages are connected, one of them in the middle of a call,
// the bridge ends its workers and exits 0.
TEST(BridgeStop, EndsItsWorkersAndExitsCleanly) {
    for (const int signal : {SIGTERM, SIGINT}) {
        RunningBridge bridge({kOrigin}, {"TESSERA_TEMP_DIR=" + (TempRoot() / "tmp").string()});
        PageClient idle(bridge.Port(), kOrigin);
        idle.Create();
        PageClient busy(bridge.Port(), kOrigin);
        busy.Send({{"id", 1}, {"op", "call"}, {"object", busy.Create()}, {"name", "PrevPage"}});
        WaitForEvent(busy, "messagebox");
        const std::vector<pid_t> workers = ChildrenOf(bridge.Pid());
        ASSERT_EQ(workers.size(), 2u);
        const int status = bridge.Stop(signal);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ::strsignal(signal) << ": " << Described(status);
        for (const pid_t worker : workers) EXPECT_TRUE(Eventually([&] { return !bridgetest::ProcessAlive(worker); }));
    }
}

}  // namespace
