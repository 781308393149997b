// Every field of every command word, walked from the command table: a line
// that lacks it, gives it a value of the wrong kind or a value outside its
// own range fails with the same line and the same explanation (number,
// word, field, reason) wherever it goes: `tessera check`, the screen, paper
// and the PDF. Each place is a leg; a host that draws reports is one more
// leg of the same table.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pagecontrol/check/report_check.h"
#include "pagecontrol/render/command_table.h"
#include "platform/forms/message_box.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/render/render_access.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using render::CommandEntry;
using render::FieldKind;
using render::FieldRule;

const fs::path& Folder() {
    static const fs::path folder = [] {
        const fs::path made = testpdf::ScratchFolder("command-table-walk-" + std::to_string(::getpid()));
        fs::copy_file(fs::path(TESSERA_SOURCE_DIR) / "examples/pictures/logo.png", made / "logo.png",
                      fs::copy_options::overwrite_existing);
        std::ofstream(made / "notapicture.png") << "<html>this is no picture</html>";
        return made;
    }();
    return folder;
}

// How a place told of the report's failure: its line (from 1) and the
// explanation every host shows. None when it drew the report.
struct Told {
    int64_t line;
    std::string explanation;
};
using Outcome = std::optional<Told>;

Outcome OfControl(const TesseraCtrl& control) {
    const ReportFailure& failure = control.LastFailure();
    if (!failure.Failed()) return std::nullopt;
    return Told{failure.line + 1, ExplainFailure(failure)};
}

Outcome Checked(const std::string& report) {
    const CheckResult found = CheckReportText(report, Folder());
    for (const Finding& f : found.findings) {
        if (f.error) return Told{f.line, f.message};
    }
    return std::nullopt;
}

Outcome OnScreen(const std::string& report) {
    TesseraCtrl control;
    control.LoadReportText(report, Folder());
    try {
        control.DrawPage(1);
    } catch (const automation::AutomationError&) {
    }
    return OfControl(control);
}

Outcome OnPaper(const std::string& report) {
    TesseraCtrl control;
    control.LoadReportText(report, Folder());
    auto paper = std::shared_ptr<gdi::DeviceContext>(gdi::DeviceContext::CreateDocument(Folder() / "paper.pdf", 600, 600, 8.5, 11));
    try {
        control.DrawPagesOn(paper, {1});
    } catch (const automation::AutomationError&) {
    }
    paper->EndDoc();
    return OfControl(control);
}

Outcome InPdf(const std::string& report) {
    TesseraCtrl control;
    forms::ScopedMessageBoxHandler boxes([](const std::string&, const std::string&) {});
    control.SetIsFission(1);
    control.LoadReportText(report, Folder());
    try {
        control.MakePDF();
    } catch (const automation::AutomationError&) {
    }
    return OfControl(control);
}

struct Leg {
    const char* name;
    std::function<Outcome(const std::string&)> run;
    bool drawsOnlyPdfFields;  // reads what only a PDF reads (a flag's number, an attachment)
};

const std::vector<Leg>& Legs() {
    static const std::vector<Leg> legs = {
        {"check", Checked, true},
        {"screen", OnScreen, false},
        {"paper", OnPaper, false},
        {"pdf", InPdf, true},
    };
    return legs;
}

// A value each kind reads without complaint.
std::string GoodValue(const CommandEntry& command, const FieldRule& field) {
    switch (field.kind) {
        case FieldKind::Inches: return field.name == "width" || field.name == "height" ? "1" : "0.5";
        case FieldKind::Degrees: return "0";
        case FieldKind::Whole: return field.name == "level" ? "-1" : "0";
        case FieldKind::ColourPart: return "0";
        case FieldKind::Flag: return "1";
        case FieldKind::Text: return command.IndexOf("data") != 0 && field.name == "data" ? "INV1" : "Arial";
        case FieldKind::Picture: return "logo.png";
        case FieldKind::Attachment: return "http://127.0.0.1:9/a.pdf";
        case FieldKind::Unread: return "";
    }
    return "";
}

// A value of the wrong kind; empty where every text is of the kind.
std::string WrongKind(FieldKind kind) {
    switch (kind) {
        case FieldKind::Inches:
        case FieldKind::Degrees:
        case FieldKind::Whole:
        case FieldKind::ColourPart:
        case FieldKind::Flag: return "one";
        case FieldKind::Picture: return "notapicture.png";
        case FieldKind::Attachment: return "attachment.pdf";
        case FieldKind::Text:
        case FieldKind::Unread: return "";
    }
    return "";
}

// A number just outside the field's own range; empty for text.
std::string OutOfRange(const FieldRule& field) {
    switch (field.kind) {
        case FieldKind::Whole:
        case FieldKind::ColourPart:
        case FieldKind::Flag: return std::to_string(static_cast<int64_t>(field.range.highest) + 1);
        case FieldKind::Inches:
        case FieldKind::Degrees: return "1e400";
        default: return "";
    }
}

struct Case {
    std::string line;
    bool onlyPdfFails;  // screen and paper take it
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.line; }

std::vector<Case> WalkTheTable() {
    std::vector<Case> cases;
    for (const CommandEntry& command : render::Commands()) {
        std::vector<std::string> good;
        for (const FieldRule& field : command.fields) good.push_back(GoodValue(command, field));
        auto join = [&](const std::vector<std::string>& values, size_t count) {
            std::string line(command.word);
            for (size_t i = 0; i < count; ++i) line += "^" + values[i];
            return line;
        };
        for (size_t i = 0; i < command.fields.size(); ++i) {
            const FieldRule& field = command.fields[i];
            const bool onlyPdf = render::FailsOnlyInPdf(field.kind);
            // A line always has a first field, and an optional one may be left out.
            if (i > 0 && !field.optional) cases.push_back({join(good, i), false});
            for (const std::string& bad : {WrongKind(field.kind), OutOfRange(field)}) {
                if (bad.empty()) continue;
                std::vector<std::string> values = good;
                values[i] = bad;
                cases.push_back({join(values, values.size()), onlyPdf});
            }
        }
    }
    return cases;
}

std::string Shown(const Outcome& outcome) {
    return outcome ? std::to_string(outcome->line) + ": " + outcome->explanation : "(drawn)";
}

class CommandTableWalk : public ::testing::TestWithParam<Case> {};

TEST_P(CommandTableWalk, EveryPlaceTellsTheSameFailure) {
    const Case& c = GetParam();
    // The faulty line is the report's second: the line number counts too.
    const std::string report = "Color^0^0^0\r\n" + c.line;
    std::optional<Outcome> expected;
    for (const Leg& leg : Legs()) {
        const Outcome told = leg.run(report);
        if (c.onlyPdfFails && !leg.drawsOnlyPdfFields) {
            EXPECT_FALSE(told) << leg.name << " of " << c.line << ": " << Shown(told);
            continue;
        }
        ASSERT_TRUE(told) << leg.name << " takes " << c.line;
        EXPECT_EQ(told->line, 2) << leg.name << " of " << c.line;
        if (!expected) {
            expected = told;
            // The explanation names the word, and the field when one is to blame.
            EXPECT_EQ(told->explanation.rfind(std::string(c.line.substr(0, c.line.find('^'))) + ": ", 0), 0u)
                << told->explanation;
            continue;
        }
        EXPECT_EQ(Shown(told), Shown(*expected)) << leg.name << " against " << Legs()[0].name << " of " << c.line;
    }
}

std::string NameOf(const ::testing::TestParamInfo<Case>& info) {
    std::string name = std::to_string(info.index) + "_";
    for (char ch : info.param.line.substr(0, info.param.line.find('^'))) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryWordEveryField, CommandTableWalk, ::testing::ValuesIn(WalkTheTable()), NameOf);

// Lines that once read differently in the checker and in drawing.
INSTANTIATE_TEST_SUITE_P(
    ReadAlikeOnceApart, CommandTableWalk,
    ::testing::Values(Case{"BarCode^X^1", false}, Case{"2D^1^1^2^1^0^-1^0", false}, Case{"BarCode^hello^x", false},
                      Case{"Image^hello^x", false}, Case{"Image^logo.png^x", false},
                      Case{"2D^^1^1^1^1", false}, Case{"PDFReport^", true},
                      Case{"PDFReport^ http://127.0.0.1:9/a.pdf", true}),
    NameOf);

}  // namespace
}  // namespace tessera
