// The bundled shipping label carries both symbols; a scanner reads them from
// the screen, the printer and the PDF alike.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "pagecontrol/document/text_functions.h"
#include "tests/barcode/report_targets.h"
#include "tests/support/run_tessera.h"

namespace tessera {
namespace {

using barcodetest::Region;
using barcodetest::Target;

std::vector<std::string> LabelLines() {
    // Opening in binary keeps every carriage return, so lines can be split on "\r\n" exactly; a
    // lone "\n" does not split.
    std::ifstream in(std::string(TESSERA_SOURCE_DIR) + "/examples/shipping_label.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines;
    std::string all = text.str();
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find("\r\n", at);
        if (end == std::string::npos) end = all.size();
        lines.push_back(all.substr(at, end - at));
        // Skipping the two-byte separator means a final "\r\n" yields no empty last line, and text
        // without one still keeps its last line.
        at = end + 2;
    }
    return lines;
}

class ShippingLabel : public ::testing::TestWithParam<Target> {};

TEST_P(ShippingLabel, BothSymbolsScan) {
    const auto lines = LabelLines();
    // If the example file cannot be read, the lines come back empty and this fails before anything
    // is drawn.
    ASSERT_GT(lines.size(), 30u);
    // Each Draw builds and draws its own control, so the linear and stacked regions come from two
    // separate runs of the same lines.
    const auto code39 = barcodetest::Draw(GetParam(), lines, Region{0.5, 6.6, 4.0, 1.0});
    const auto linear = code39.Read(ZXing::BarcodeFormat::Code39);
    ASSERT_EQ(linear.size(), 1u);
    EXPECT_EQ(linear[0].text, "SF7731902GB");
    // This band, 7.6 to 8.45 inches down, sits below the Code 39 band of 6.6 to 7.6 inches.
    const auto pdf417 = barcodetest::Draw(GetParam(), lines, Region{0.5, 7.6, 4.0, 0.85});
    const auto stacked = pdf417.Read(ZXing::BarcodeFormat::PDF417);
    ASSERT_EQ(stacked.size(), 1u);
    EXPECT_EQ(stacked[0].text.substr(0, 35), "SF7731902GB|Harlow Engineering Ltd|");
    EXPECT_NE(stacked[0].text.find("INV-20417^C3"), std::string::npos) << stacked[0].text;
}

// The whole way a user makes the label's PDF: `tessera pdf`, then a scan of the page.
TEST(ShippingLabelPdf, BothSymbolsScanFromTheCommandLinePdf) {
    // ScratchFile with an empty name gives a path ending in a separator, and its parent_path is
    // the test's scratch folder itself.
    const auto folder = barcodetest::ScratchFile("").parent_path();
    const auto out = folder / "label.pdf";
    const RunResult r =
        RunTessera({"pdf", std::string(TESSERA_SOURCE_DIR) + "/examples/shipping_label.txt", "--output", out.string()},
                   folder);
    // A non-zero exit fails here and prints the command's error output.
    ASSERT_EQ(r.status, 0) << r.err;
    constexpr int kDpi = 300;
    // Rasterises one region of the command's output at 300 per inch; for example, Region{0.5, 6.6,
    // 4.0, 1.0} becomes x 150, y 1980, 1200 by 300.
    const auto area = [&](Region region) {
        return testpdf::Rasterize(out, kDpi, static_cast<int>(region.x * kDpi), static_cast<int>(region.y * kDpi),
                                  static_cast<int>(region.width * kDpi), static_cast<int>(region.height * kDpi));
    };
    const auto linear = barcodetest::Read(area(Region{0.5, 6.6, 4.0, 1.0}), ZXing::BarcodeFormat::Code39);
    ASSERT_EQ(linear.size(), 1u);
    EXPECT_EQ(linear[0].text, "SF7731902GB");
    const auto stacked = barcodetest::Read(area(Region{0.5, 7.6, 4.0, 0.85}), ZXing::BarcodeFormat::PDF417);
    ASSERT_EQ(stacked.size(), 1u);
    EXPECT_EQ(stacked[0].text.substr(0, 35), "SF7731902GB|Harlow Engineering Ltd|");
}

// Instances are named screen, printer and pdf instead of by index.
INSTANTIATE_TEST_SUITE_P(Targets, ShippingLabel, ::testing::Values(Target::Screen, Target::Printer, Target::Pdf),
                         [](const auto& param) { return std::string(barcodetest::NameOf(param.param)); });

}  // namespace
}  // namespace tessera
