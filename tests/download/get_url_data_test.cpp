// Loading a report from a loopback server through the document and the page
// control, with the real utility control created from the build registry.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pagecontrol/document/page_reader.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/host/tessera_ctrl_interface.h"
#include "platform/automation/automation_error.h"
#include "platform/forms/message_box.h"
#include "platform/forms/message_queue.h"
#include "tests/support/http_server.h"

namespace tessera {

// Tests report loading over HTTP at two levels: PageReader's GetURLData and DownloadFile, and
// TesseraCtrl's GetURLData and LoadReportURL, against loopback servers. TesseraCtrlTestAccess
// returns references to the control's reader, current page, printing and PDF flags and user agent,
// so a test can set state before a load and check it afterwards. The fixtures install a
// ScopedMessageBoxHandler that records each message box in m_boxes instead of showing it, so tests
// can check which debug boxes appeared or that none did. DownloadFileTest adds a private temporary
// folder that is removed when the test ends.
class TesseraCtrlTestAccess {
public:
    // Dereferences m_pageReader, so the control must already hold a reader.
    static PageReader& Reader(TesseraCtrl& c) { return *c.m_pageReader; }
    static int16_t& CurrentPage(TesseraCtrl& c) { return c.m_currentPage; }
    static int16_t& IsPrinting(TesseraCtrl& c) { return c.m_isPrinting; }
    static int16_t& IsMakingPDF(TesseraCtrl& c) { return c.m_isMakingPDF; }
    static int16_t& LoadedAsPDF(TesseraCtrl& c) { return c.m_loadedAsPDF; }
    static std::string& HttpUserAgent(TesseraCtrl& c) { return c.m_httpUserAgent; }
};

}  // namespace tessera

namespace {

namespace fs = std::filesystem;
using automation::AutomationError;
using tessera::PageReader;
using tessera::TesseraCtrl;
using Access = tessera::TesseraCtrlTestAccess;
using testsupport::HttpServer;

// One recorded message box; the defaulted == lets whole vectors of boxes be compared.
struct Box {
    std::string text;
    std::string title;
    bool operator==(const Box&) const = default;
};

class PageReaderDownloadTest : public ::testing::Test {
protected:
    std::vector<Box> m_boxes;
    // Members are built in declaration order, so m_boxes exists before this handler can push into
    // it.
    forms::ScopedMessageBoxHandler m_handler{
        [this](const std::string& text, const std::string& title) { m_boxes.push_back({text, title}); }};
    HttpServer m_server;
    std::shared_ptr<PageReader> m_reader = std::make_shared<PageReader>();
};

TEST_F(PageReaderDownloadTest, LoadsSplitsAndIndexesTheBody) {
    m_server.Serve("/r", "A\r\nPageBreak\r\nB");
    m_reader->SetUrl(m_server.Url("/r"));
    m_reader->GetURLData("Agent/1");
    EXPECT_EQ(m_reader->NumberOfCommands(), 3);
    EXPECT_EQ(m_reader->NumberOfPages(), 2);
    // Commands are counted from 0 (A=0, PageBreak=1, B=2), so page 2 starts at command 2, which is
    // "B".
    EXPECT_EQ(m_reader->GetStartingCommandNumber(2), 2);
    EXPECT_EQ(m_reader->GetCommand(2), "B");
    // The argument to GetURLData is sent as the User-Agent header.
    EXPECT_EQ(m_server.LastRequest()->userAgent, "Agent/1");
    EXPECT_TRUE(m_boxes.empty());

    // Through the reader's own dispatch table, as identifier 1.
    m_server.Serve("/r2", "only line\r\n");
    m_reader->SetUrl(m_server.Url("/r2"));
    std::vector<automation::Variant> args{"CorvaneOnline"};
    // The only argument to the dispatched call is the agent string; the URL comes from SetUrl.
    m_reader->Invoke(PageReader::kGetURLData, args);
    EXPECT_EQ(m_reader->NumberOfCommands(), 2);
    EXPECT_EQ(m_reader->GetCommand(1), "");
}

TEST_F(PageReaderDownloadTest, AUtf8ReportLosesItsMarkAndKeepsItsCharacters) {
    // Served as UTF-8, with the mark an editor writes: the first line is a
    // command word, and the text is read as the server says it is encoded.
    m_server.Serve("/r", "\xEF\xBB\xBF" "Font^Arial^0^12\r\nText^K\xC3\xB6ln^1^1", 200,
                   "text/plain; charset=utf-8");
    m_reader->SetUrl(m_server.Url("/r"));
    m_reader->GetURLData("a");
    // The mark is dropped, so the first command begins with the command word itself.
    EXPECT_EQ(m_reader->GetCommand(0), "Font^Arial^0^12");
    // The two-byte UTF-8 sequence becomes one character, because the charset says utf-8.
    EXPECT_EQ(m_reader->GetCommand(1), "Text^K\u00F6ln^1^1");
    // Without a charset the code page reads it, as before.
    m_server.Serve("/plain", "Text^K\xF6ln^1^1", 200, "text/plain");
    m_reader->SetUrl(m_server.Url("/plain"));
    m_reader->GetURLData("a");
    // The single byte, read through the code page, gives the same character as the UTF-8 case.
    EXPECT_EQ(m_reader->GetCommand(0), "Text^K\u00F6ln^1^1");
}

TEST_F(PageReaderDownloadTest, AnErrorPageIsLoadedLikeAReportAndAnEmptyBodyGivesNoLines) {
    m_server.Serve("/missing", "<html>gone</html>", 404);
    m_reader->SetUrl(m_server.Url("/missing"));
    // A 404 neither throws nor is skipped; its body becomes the report.
    m_reader->GetURLData("a");
    EXPECT_EQ(m_reader->GetCommand(0), "<html>gone</html>");

    m_server.Serve("/empty", "");
    m_reader->SetUrl(m_server.Url("/empty"));
    m_reader->GetURLData("a");
    // An empty body gives no commands but still one page, and GetCommand returns "-1" for an index
    // with no command.
    EXPECT_EQ(m_reader->NumberOfCommands(), 0);
    EXPECT_EQ(m_reader->NumberOfPages(), 1);
    EXPECT_EQ(m_reader->GetCommand(0), "-1");
}

TEST_F(PageReaderDownloadTest, TheDebugSwitchShowsFourBoxes) {
    m_server.Serve("/r", "X\r\nPageBreak\r\nY");
    m_reader->SetMDebug("1");
    m_reader->SetUrl(m_server.Url("/r"));
    m_reader->GetURLData("CorvaneOnline");
    // The boxes come in this order: the URL, the agent, the raw body and the command count, each
    // titled "Debug".
    const std::vector<Box> expected = {{"m_URL = " + m_server.Url("/r"), "Debug"},
                                       {"HttpUserAgent = CorvaneOnline", "Debug"},
                                       {"data = X\r\nPageBreak\r\nY", "Debug"},
                                       {"Number of Commands = 2", "Debug"}};
    EXPECT_EQ(m_boxes, expected);

    m_boxes.clear();
    m_reader->SetMDebug("2");
    // The URL set earlier is still in place, so this is the same load with the switch set to "2",
    // which shows no boxes.
    m_reader->GetURLData("CorvaneOnline");
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(PageReaderDownloadTest, AFailedDownloadLeavesThePreviousReportInPlace) {
    m_server.Serve("/r", "A\r\nPageBreak\r\nB");
    m_reader->SetUrl(m_server.Url("/r"));
    m_reader->GetURLData("a");
    // Nothing listens on ClosedPort, so the connection fails and GetURLData throws.
    m_reader->SetUrl("http://127.0.0.1:" + std::to_string(HttpServer::ClosedPort()) + "/r");
    EXPECT_THROW(m_reader->GetURLData("a"), AutomationError);
    // A file URL also throws instead of loading.
    m_reader->SetUrl("file:///etc/passwd");
    EXPECT_THROW(m_reader->GetURLData("a"), AutomationError);
    // Neither failure replaced the earlier three-command, two-page report.
    EXPECT_EQ(m_reader->NumberOfCommands(), 3);
    EXPECT_EQ(m_reader->NumberOfPages(), 2);
}

TEST_F(PageReaderDownloadTest, MessagesRunWhileLoadingAndMayLoadAnotherReport) {
    // The body is sent slowly, so the load lasts long enough for the posted message to run while
    // it waits.
    m_server.ServeSlowly("/slow", "S1\r\nPageBreak\r\nS2\r\nPageBreak\r\nS3", 10, std::chrono::milliseconds(5));
    m_server.Serve("/inner", "I1");
    m_reader->SetUrl(m_server.Url("/slow"));
    int ran = 0;
    std::vector<std::string> innerLines;
    // The message is posted before the load and has run once when GetURLData returns, so the load
    // itself runs queued messages; the nested load through its own reader completes inside it.
    forms::MessageQueue::ForThisThread().Post([&] {
        ++ran;
        // A nested load through a second reader, as a host script might.
        auto other = std::make_shared<PageReader>();
        other->SetUrl(m_server.Url("/inner"));
        other->GetURLData("nested");
        innerLines.push_back(other->GetCommand(0));
    });
    m_reader->GetURLData("outer");
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(innerLines, std::vector<std::string>{"I1"});
    // The outer load still ends with all three pages of the slow body.
    EXPECT_EQ(m_reader->NumberOfPages(), 3);
}

class DownloadFileTest : public PageReaderDownloadTest {
protected:
    DownloadFileTest() {
        std::string pattern = (fs::temp_directory_path() / "download-file-XXXXXX").string();
        // As in the other fixture, mkdtemp fills in the XXXXXX in place, and a failure throws.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no private folder");
        m_folder = pattern;
    }
    ~DownloadFileTest() override { fs::remove_all(m_folder); }
    static std::string ReadFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file as bytes, embedded NULs included.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path m_folder;
};

TEST_F(DownloadFileTest, WritesTheFileAndLeavesFailuresToTheCallersLook) {
    // The explicit length 16 keeps the bytes after the first NUL, which a plain C string would cut
    // off.
    std::string picture("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    m_server.Serve("/picture.png", picture);
    fs::path file = m_folder / "KVR1.tmp";
    // Arguments are the URL, the file path and the agent; the body is written unchanged.
    m_reader->DownloadFile(m_server.Url("/picture.png"), file.string(), "CorvaneOnline");
    EXPECT_EQ(ReadFile(file), picture);
    EXPECT_EQ(m_server.LastRequest()->userAgent, "CorvaneOnline");

    // A network failure raises nothing and leaves an empty file.
    fs::path failed = m_folder / "KVR2.tmp";
    // Unlike GetURLData, a failed connection does not throw; the file is still created and stays
    // empty.
    m_reader->DownloadFile("http://127.0.0.1:" + std::to_string(HttpServer::ClosedPort()) + "/x", failed.string(), "a");
    EXPECT_TRUE(fs::exists(failed));
    EXPECT_EQ(fs::file_size(failed), 0u);

    // Through the dispatch table, as identifier 2.
    std::vector<automation::Variant> args{m_server.Url("/picture.png"), (m_folder / "KVR3.tmp").string(), "a"};
    m_reader->Invoke(PageReader::kDownloadFile, args);
    EXPECT_EQ(ReadFile(m_folder / "KVR3.tmp"), picture);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(DownloadFileTest, AFileThatCannotBeCreatedRaisesWithoutARequest) {
    m_server.Serve("/x", "x");
    size_t before = m_server.RequestCount();
    try {
        // The parent folder "missing" does not exist, so the file cannot be created.
        m_reader->DownloadFile(m_server.Url("/x"), (m_folder / "missing" / "f").string(), "a");
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
        // The test expects error number 76.
        EXPECT_EQ(e.Number(), 76);
    }
    // The count is unchanged, so the file is created before the server is contacted.
    EXPECT_EQ(m_server.RequestCount(), before);
}

class ControlGetURLDataTest : public ::testing::Test {
protected:
    std::vector<Box> m_boxes;
    forms::ScopedMessageBoxHandler m_handler{
        [this](const std::string& text, const std::string& title) { m_boxes.push_back({text, title}); }};
    TesseraCtrl m_control;
};

TEST_F(ControlGetURLDataTest, AppendsTheControlVersionAndSendsTheControlsUserAgent) {
    // RawHttpCapture records each request head as raw text and answers every request with this
    // body.
    testsupport::RawHttpCapture server("FillRect^1^1^1^1^0^0^0");
    // The first load goes out before any agent is set, so it carries the control's default agent.
    m_control.GetURLData(server.Url("/report.asp?id=42"));
    Access::HttpUserAgent(m_control) = "Host Agent";
    m_control.GetURLData(server.Url("/report.asp?id=43"));
    m_control.GetURLData(server.Url("/plain"));
    m_control.GetURLData(server.Url("/plain#part"));
    std::vector<std::string> heads = server.Heads();
    ASSERT_EQ(heads.size(), 4u);
    // The control adds controlVersion=11 with "&", because the URL already has a query.
    EXPECT_EQ(heads[0].substr(0, heads[0].find("\r\n")), "GET /report.asp?id=42&controlVersion=11 HTTP/1.1");
    EXPECT_NE(heads[0].find("\r\nUser-Agent: CorvaneOnline\r\n"), std::string::npos);
    EXPECT_NE(heads[1].find("\r\nUser-Agent: Host Agent\r\n"), std::string::npos);
    // A URL without a query gets the version as its query, before any fragment.
    EXPECT_EQ(heads[2].substr(0, heads[2].find("\r\n")), "GET /plain?controlVersion=11 HTTP/1.1");
    // The fragment is not sent; the request line is the same as for "/plain".
    EXPECT_EQ(heads[3].substr(0, heads[3].find("\r\n")), "GET /plain?controlVersion=11 HTTP/1.1");
}

TEST_F(ControlGetURLDataTest, RecordsTheStatusTheReportCameWith) {
    // The status is read through the dispatch table with no arguments; it is 0 before any load.
    auto status = [&] { return m_control.Invoke(tessera::kDispGetHttpStatus, {}).ToInt32(); };
    EXPECT_EQ(m_control.GetIdOfName("GetHttpStatus"), tessera::kDispGetHttpStatus);
    EXPECT_EQ(status(), 0);
    HttpServer server;
    server.Serve("/gone", "FillRect^1^1^1^1^0^0^0", 404);
    server.Serve("/fine", "FillRect^1^1^1^1^0^0^0");
    // The error page is still the report, as before; the status tells it apart.
    m_control.GetURLData(server.Url("/gone"));
    EXPECT_EQ(status(), 404);
    // The 404 body is still loaded, as a one-page report.
    EXPECT_EQ(m_control.NumberOfPages(), 1);
    m_control.GetURLData(server.Url("/fine?a=1"));
    EXPECT_EQ(status(), 200);
    m_control.LoadReportText("FillRect^1^1^1^1^0^0^0");
    // LoadReportText sets the status back to 0.
    EXPECT_EQ(status(), 0) << "a report from the host came from no server";
}

TEST_F(ControlGetURLDataTest, ShowsPageOneOnTheScreen) {
    HttpServer server;
    server.Serve("/r", "FillRect^1^1^1^1^0^0^0\r\nPageBreak\r\nFillRect^3^3^1^1^0^0^0");
    // A stale page number and set flags, which the load must reset.
    Access::CurrentPage(m_control) = 5;
    Access::IsPrinting(m_control) = 1;
    Access::IsMakingPDF(m_control) = 1;
    // The load resets the page to 1, clears the printing and PDF flags and draws page 1 on the
    // screen.
    m_control.GetURLData(server.Url("/r?x=1"));
    EXPECT_EQ(Access::CurrentPage(m_control), 1);
    EXPECT_EQ(Access::IsPrinting(m_control), 0);
    EXPECT_EQ(Access::IsMakingPDF(m_control), 0);
    EXPECT_EQ(Access::LoadedAsPDF(m_control), 0);
    EXPECT_EQ(Access::Reader(m_control).NumberOfPages(), 2);
    const forms::PictureBox& screen = m_control.Screen();
    // Page 1's black inch square at (1, 1) inches, not page 2's at (3, 3).
    EXPECT_EQ(screen.GetPixel(144, 144), 0u);
    EXPECT_NE(screen.GetPixel(336, 336), 0u);
}

TEST_F(ControlGetURLDataTest, AReportMarkedToPdfIsRecognised) {
    HttpServer server;
    std::string lines;
    for (int i = 0; i < 100; ++i) lines += "Comment\r\n";
    server.Serve("/pdf", lines + "topdf\r\nFillRect^1^1^1^1^0^0^0");
    server.Serve("/late", lines + "Comment\r\nToPDF\r\nFillRect^1^1^1^1^0^0^0");
    server.Serve("/field", "ToPDF^1\r\nFillRect^1^1^1^1^0^0^0");
    m_control.GetURLData(server.Url("/pdf?a=1"));
    EXPECT_TRUE(Access::Reader(m_control).HasPdfMarker());
    m_control.GetURLData(server.Url("/late?a=1"));
    EXPECT_FALSE(Access::Reader(m_control).HasPdfMarker());
    m_control.GetURLData(server.Url("/field?a=1"));
    EXPECT_FALSE(Access::Reader(m_control).HasPdfMarker());
    // Recognising the marker does not move the page away from 1.
    EXPECT_EQ(Access::CurrentPage(m_control), 1);
}

TEST_F(ControlGetURLDataTest, AFailedLoadChangesNothingShown) {
    HttpServer server;
    server.Serve("/r", "FillRect^1^1^1^1^0^0^0\r\nPageBreak\r\nB");
    m_control.GetURLData(server.Url("/r?a"));
    // The page is moved to 2 so the test can show that a failed load leaves it alone.
    Access::CurrentPage(m_control) = 2;
    EXPECT_THROW(m_control.GetURLData("http://127.0.0.1:" + std::to_string(HttpServer::ClosedPort()) + "/r?a"),
                 AutomationError);
    EXPECT_EQ(Access::CurrentPage(m_control), 2);
    EXPECT_EQ(Access::Reader(m_control).NumberOfPages(), 2);
    // A failed load sets the status to 0 instead of keeping the 200 from the load before it.
    EXPECT_EQ(m_control.GetHttpStatus(), 0) << "no answer came to this load; the last one's 200 is not its status";
}

TEST_F(ControlGetURLDataTest, LoadingForAHostStopsBeforeThePdfAndTheScreen) {
    HttpServer server;
    server.Serve("/pdf", "ToPDF\r\nFillRect^1^1^1^1^0^0^0\r\nPageBreak\r\nFillRect^3^3^1^1^0^0^0");
    server.Serve("/gone", "ToPDF\r\nFillRect^1^1^1^1^0^0^0", 404);
    // The same setting is given to both controls, so they differ only in the call that loads the
    // report.
    m_control.SetIsFission(1);
    // GetURLData makes a "ToPDF" report into a PDF at once, as scripts know it.
    m_control.GetURLData(server.Url("/pdf?a=1"));
    // After GetURLData with a ToPDF report, the control reports LoadedAsPDF and has a PDF.
    ASSERT_TRUE(m_control.LoadedAsPDF());
    ASSERT_FALSE(m_control.GetPDFMain().empty());

    TesseraCtrl host;
    host.SetIsFission(1);
    Access::CurrentPage(host) = 7;
    for (const char* path : {"/pdf?a=2", "/gone?a=3"}) {
        SCOPED_TRACE(path);
        // LoadReportURL loads the report and notes its marker, but makes no PDF, keeps page 7 and
        // does not draw the screen, for a 200 answer and a 404 alike.
        host.LoadReportURL(server.Url(path));
        // path[1] is 'p' only for "/pdf?a=2", which is answered 200; "/gone?a=3" is answered 404.
        EXPECT_EQ(host.GetHttpStatus(), path[1] == 'p' ? 200 : 404);
        EXPECT_TRUE(Access::Reader(host).HasPdfMarker());
        EXPECT_FALSE(host.LoadedAsPDF());
        EXPECT_EQ(host.GetPDFMain(), "") << "no PDF run";
        EXPECT_EQ(Access::CurrentPage(host), 7);
        EXPECT_NE(host.Screen().GetPixel(144, 144), 0u) << "the screen is not drawn";
    }
    // The last load, the one-FillRect 404 body, leaves one page.
    EXPECT_EQ(host.NumberOfPages(), 1);

    // After a load that made a PDF, a host's load is printed again.
    m_control.LoadReportURL(server.Url("/pdf?a=4"));
    EXPECT_FALSE(m_control.LoadedAsPDF());
    EXPECT_EQ(m_control.NumberOfPages(), 2);
    EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
