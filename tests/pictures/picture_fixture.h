#pragma once
// A page control with its own temporary folder and a loopback server that
// serves test pictures and counts the requests for them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/files/temp_folder.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_types.h"
#include "platform/settings/settings.h"
#include "tests/files/scratch.h"
#include "tests/pictures/picture_files.h"
#include "tests/render/render_access.h"
#include "tests/support/http_server.h"

namespace tessera {

class PictureTest : public ::testing::Test {
protected:
    PictureTest() { settings::Mutable().tempFolder = m_temp.Path(); }
    ~PictureTest() override {
        m_control.reset();
        settings::Reload();
    }

    TesseraCtrl& Control() {
        if (!m_control) m_control = std::make_unique<TesseraCtrl>();
        return *m_control;
    }
    // Serves bytes at path and returns the picture's URL.
    std::string Picture(const std::string& path, std::string bytes) {
        m_server.Serve(path, std::move(bytes));
        return m_server.Url(path);
    }
    size_t RequestsFor(const std::string& path) const {
        size_t n = 0;
        for (const auto& r : m_server.Requests()) n += r.path == path;
        return n;
    }
    // The cache file slot k of a URL whose extension is ext.
    std::filesystem::path SlotFile(int k, const std::string& ext) const {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", k);
        return files::ProcessTempFolder() / ("KVR" + std::string(hex) + ".TMP." + ext);
    }
    // A print run on a printer-like context at 600 pixels per inch, into pdf.
    void BeginPrinting(const std::filesystem::path& pdf) {
        Access::PrinterDC(Control()) = gdi::DeviceContext::CreateDocument(pdf, 600, 600, 8.5, 11);
        Access::IsPrinting(Control()) = 1;
        Access::XResolution(Control()) = 600;
        Access::YResolution(Control()) = 600;
    }
    // Ends the run as printing does: pictures cleared, the document finished.
    void EndPrinting() {
        Access::ClearImageCache(Control());
        Access::PrinterDC(Control())->EndDoc();
        Access::PrinterDC(Control()).reset();
        Access::IsPrinting(Control()) = 0;
    }
    // Files in the controls' temporary folder.
    size_t FilesInTemp() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(files::ProcessTempFolder())) ++n;
        return n;
    }

    files_test::Scratch m_temp;    // the controls' temporary files go here
    files_test::Scratch m_output;  // the tests' own PDF files
    testsupport::HttpServer m_server;
    std::unique_ptr<TesseraCtrl> m_control;
};

// A pixel's colour is within tolerance of rgb (0xRRGGBB).
inline bool Near(gdi::ColorRef got, uint32_t rgb, int tolerance = 0) {
    const int want[3] = {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xff), static_cast<int>(rgb & 0xff)};
    const int have[3] = {static_cast<int>(gdi::RedOf(got)), static_cast<int>(gdi::GreenOf(got)),
                         static_cast<int>(gdi::BlueOf(got))};
    for (int i = 0; i < 3; ++i) {
        if (std::abs(want[i] - have[i]) > tolerance) return false;
    }
    return true;
}

// The error a call fails with: number and text; 0 when it succeeds.
inline std::pair<int, std::string> FailureOf(auto&& call) {
    try {
        call();
    } catch (const automation::AutomationError& e) {
        return {e.Number(), e.Description()};
    }
    return {0, ""};
}

}  // namespace tessera
