// The bundled example reports load as the demo expects: CR LF lines (a
// checkout that turned them into bare LF would make each report one line),
// the intended number of pages, and only command words the renderer knows.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "pagecontrol/document/page_reader.h"
#include "pagecontrol/document/text_functions.h"

namespace {

struct ExampleCase {
    const char* file;
    int32_t pages;
};

void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.file; }

class ExampleReports : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleReports, LoadAsIntended) {
    std::ifstream in(std::string(TESSERA_SOURCE_DIR) + "/examples/" + GetParam().file, std::ios::binary);
    ASSERT_TRUE(in) << GetParam().file;
    std::stringstream text;
    text << in.rdbuf();

    tessera::PageReader reader;
    reader.LoadText(text.str());
    reader.IndexPages();
    EXPECT_EQ(reader.NumberOfPages(), GetParam().pages);
    EXPECT_GT(reader.NumberOfCommands(), 20);
    EXPECT_FALSE(reader.HasPdfMarker());

    const std::set<std::string> known = {"Text", "Font", "Color", "Line", "Rect", "FillRect", "RoundRect",
                                         "FillRoundRect", "BarCode", "2D", "Image"};
    for (int32_t i = 0; i < reader.NumberOfCommands(); ++i) {
        const std::string line = reader.GetCommand(i);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "line " << i;
        if (line == "PageBreak") continue;
        const std::vector<std::string> fields = tessera::SplitFields(line);
        EXPECT_TRUE(known.count(fields[0])) << "line " << i << ": " << line;
        EXPECT_GE(fields.size(), 4u) << "line " << i << ": " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ExampleReports,
                         ::testing::Values(ExampleCase{"invoice.txt", 2}, ExampleCase{"shipping_label.txt", 1},
                                           ExampleCase{"letterhead.txt", 1},
                                           ExampleCase{"statement.txt", 3}));

}  // namespace
