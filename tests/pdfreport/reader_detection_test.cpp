/*
 * Tests the lookup of a MIME type's applications against made-up XDG folders. Each case writes
 * mimeapps.list and .desktop files under a scratch root that the four XDG variables point at. It
 * then checks shell::LookUpMimeType's default application and whether anything is associated, plus
 * the control's GetHasAdobeAcrobat answer. The fixture saves each variable before overwriting it
 * and puts it back in TearDown. A second test shows that a list longer than shell::kMaxFileBytes
 * is ignored.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/shell/mime_associations.h"
#include "tests/pdfreport/pdf_fixture.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

// Made-up XDG folders: a user's config and data folders and one system
// folder of each kind, named in the environment for the test.
class ReaderDetection : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = testpdf::ScratchFolder(std::string("pdfreport-xdg-") +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Desktop files are looked up under applications in the data folders; the config folders
        // hold mimeapps.list directly.
        for (const char* d : {"config", "sysconfig", "data/applications", "sysdata/applications"}) {
            fs::create_directories(m_root / d);
        }
        Set("XDG_CONFIG_HOME", m_root / "config");
        Set("XDG_CONFIG_DIRS", m_root / "sysconfig");
        Set("XDG_DATA_HOME", m_root / "data");
        Set("XDG_DATA_DIRS", m_root / "sysdata");
    }
    void TearDown() override {
        for (auto& [name, value] : m_saved) {
            // A variable that was unset before the test is unset again rather than left empty.
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    void Set(const std::string& name, const fs::path& value) {
        const char* old = std::getenv(name.c_str());
        // nullopt marks a variable that did not exist, so TearDown can tell it apart from one set
        // to an empty value.
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void Write(const std::string& relative, const std::string& text) {
        // Each case removes the whole root, SetUp's folders included, so parent folders are made
        // again here.
        fs::create_directories((m_root / relative).parent_path());
        std::ofstream(m_root / relative) << text;
    }
    static std::string Desktop(const std::string& exec, const std::string& mimeTypes = "") {
        // Without mimeTypes the entry has no MimeType line, so it counts as associated only
        // through a list.
        return "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + exec + "\n" +
               (mimeTypes.empty() ? "" : "MimeType=" + mimeTypes + "\n");
    }

    fs::path m_root;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(ReaderDetection, AnswersFromTheDesktopsAssociations) {
    struct File {
        std::string path;
        std::string text;
    };
    struct Case {
        const char* name;
        std::vector<File> files;
        std::string defaultApplication;
        bool associated;
        int16_t answer;
    };
    const std::string acro = Desktop("/opt/Adobe/bin/AcroRead %U");
    const std::string evince = Desktop("evince %U");
    // In every case, GetHasAdobeAcrobat answers 1 exactly when some application is associated,
    // whether that is acroread, evince or okular. A desktop file in a subfolder gets an ID with
    // the folder joined by a dash (kde/okular.desktop becomes kde-okular.desktop).
    // "application/pdfx" does not count as application/pdf. A user's Removed Associations cancel
    // both a system list's Added Associations and a desktop file's own MimeType line.
    const Case cases[] = {
        {"nothing at all", {}, "", false, 0},
        {"a default that names acroread in any case",
         {{"data/applications/acro.desktop", acro},
          {"config/mimeapps.list", "[Default Applications]\napplication/pdf=acro.desktop;\n"}},
         "acro.desktop",
         true,
         1},
        {"a default that is not installed falls through to the next",
         {{"sysdata/applications/evince.desktop", evince},
          {"config/mimeapps.list", "[Default Applications]\napplication/pdf=gone.desktop;evince.desktop\n"}},
         "evince.desktop",
         true,
         1},
        {"the user's choice wins over the system's",
         {{"data/applications/acro.desktop", acro},
          {"sysdata/applications/evince.desktop", evince},
          {"config/mimeapps.list", "[Default Applications]\napplication/pdf=evince.desktop\n"},
          {"sysconfig/mimeapps.list", "[Default Applications]\napplication/pdf=acro.desktop\n"}},
         "evince.desktop",
         true,
         1},
        {"only an added association",
         {{"sysdata/applications/evince.desktop", evince},
          {"sysdata/applications/mimeapps.list", "[Added Associations]\napplication/pdf=evince.desktop;\n"}},
         "evince.desktop",
         true,
         1},
        {"a desktop file naming the type",
         {{"data/applications/kde/okular.desktop", Desktop("okular %U", "image/png;application/pdf;")}},
         "kde-okular.desktop",
         true,
         1},
        {"a desktop file for other types only",
         {{"data/applications/gimp.desktop", Desktop("gimp %U", "image/png;application/pdfx;")}},
         "",
         false,
         0},
        {"associations the user removed",
         {{"sysdata/applications/evince.desktop", Desktop("evince %U", "application/pdf;")},
          {"sysdata/applications/mimeapps.list", "[Added Associations]\napplication/pdf=evince.desktop;\n"},
          {"config/mimeapps.list", "[Removed Associations]\napplication/pdf=evince.desktop;\n"}},
         "",
         false,
         0},
        {"a comment and other groups are not read as associations",
         {{"sysdata/applications/evince.desktop", evince},
          {"config/mimeapps.list", "# application/pdf=evince.desktop\n[Other]\napplication/pdf=evince.desktop\n"}},
         "",
         false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wipes the previous case's files; the first case, with no files, leaves no root at all.
        fs::remove_all(m_root);
        for (const File& f : c.files) Write(f.path, f.text);
        const shell::MimeAssociation found = shell::LookUpMimeType("application/pdf");
        EXPECT_EQ(found.defaultApplication, c.defaultApplication);
        EXPECT_EQ(found.anyAssociated, c.associated);
        // A fresh control per case, so its answer reflects only the files just written.
        TesseraCtrl control;
        EXPECT_EQ(control.InvokeByName("GetHasAdobeAcrobat", {}).ToInt16(), c.answer);
    }
}

TEST_F(ReaderDetection, AnOversizedListIsNotRead) {
    Write("data/applications/evince.desktop", Desktop("evince"));
    const std::string list = "[Added Associations]\napplication/pdf=evince.desktop\n";
    // The '#' tail would read as a comment, so only the size, which is over the limit by the
    // list's length, keeps the association from being found. Writing the list alone again makes it
    // found.
    Write("config/mimeapps.list", list + std::string(shell::kMaxFileBytes, '#'));
    EXPECT_FALSE(shell::LookUpMimeType("application/pdf").anyAssociated);
    Write("config/mimeapps.list", list);
    EXPECT_TRUE(shell::LookUpMimeType("application/pdf").anyAssociated);
}

}  // namespace
}  // namespace tessera
