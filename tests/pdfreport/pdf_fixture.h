#pragma once
// Shared pieces of the PDF report tests: real attachment files made with the
// writer, a control whose writer calls are recorded on their way to a real
// writer, a private PDF work folder, and the page texts of a finished file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "components/pdfwriter/kvrpdf.h"
#include "platform/automation/dispatch.h"
#include "platform/forms/message_box.h"
#include "platform/files/temp_folder.h"
#include "platform/settings/settings.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/render/render_access.h"
#include "tests/support/run_tessera.h"

namespace tessera {

// A PDF whose page i shows the word texts[i] near its top-left corner.
inline std::string MakePdfBytes(const std::filesystem::path& folder, const std::vector<std::string>& texts) {
    const auto file = folder / "made.pdf";
    kvrpdf::KVRPDF writer;
    writer.OpenDocument(file.string());
    writer.SelectFont("Arial", 0, 12, 0);
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) writer.NewPage();
        writer.WriteText(texts[i], 1, 1);
    }
    writer.CloseDocument();
    std::string bytes = ReadAll(file);
    std::filesystem::remove(file);
    return bytes;
}

// Records the identifiers of the calls it passes on to a real writer.
class RecordingForwarder : public automation::Dispatch {
public:
    automation::DispId GetIdOfName(std::string_view name) const override { return m_writer->GetIdOfName(name); }
    automation::Variant Invoke(automation::DispId id, automation::Arguments args) override {
        if (id != kvrpdf::KVRPDF::kGetTempFolder) ids.push_back(id);
        return m_writer->Invoke(id, args);
    }
    std::vector<automation::DispId> ids;

private:
    std::shared_ptr<automation::Dispatch> m_writer = kvrpdf::CreateWriter();
};

// The word on each page of a PDF file that starts with one of the marker
// letters the tests use, in page order ("" for a page without one).
inline std::vector<std::string> PageMarkers(const std::filesystem::path& pdf) {
    std::vector<std::string> markers;
    const int pages = testpdf::PageCount(pdf);
    for (int p = 1; p <= pages; ++p) {
        std::string text = testpdf::Run("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " " +
                                        testpdf::Quote(pdf) + " - 2>/dev/null");
        while (!text.empty() && (text.back() == '\n' || text.back() == '\f' || text.back() == ' ')) text.pop_back();
        markers.push_back(text);
    }
    return markers;
}

inline bool QpdfCheckPasses(const std::filesystem::path& pdf) {
    return std::system(("qpdf --check " + testpdf::Quote(pdf) + " >/dev/null 2>&1").c_str()) == 0;
}

// A private PDF work folder and recorded message boxes for each test.
class PdfRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path scratch = testpdf::ScratchFolder(
            std::string("pdfreport-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::permissions(scratch, std::filesystem::perms::owner_all);
        settings::Mutable().tempFolder = scratch;
        // The work folder is this process's own folder inside the private one.
        m_folder = files::ProcessTempFolder();
        m_boxes = std::make_unique<forms::ScopedMessageBoxHandler>(
            [this](const std::string& text, const std::string& title) { m_shown.push_back({title, text}); });
    }
    void TearDown() override {
        m_boxes.reset();
        settings::Reload();
    }
    std::string Work(const std::string& name) const { return (m_folder / name).string(); }
    std::vector<std::string> ErrorTitles() const {
        std::vector<std::string> titles;
        for (const auto& box : m_shown) titles.push_back(box.first);
        return titles;
    }

    std::filesystem::path m_folder;
    std::vector<std::pair<std::string, std::string>> m_shown;  // title, text
    std::unique_ptr<forms::ScopedMessageBoxHandler> m_boxes;
};

}  // namespace tessera
