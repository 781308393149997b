#include "hosts/cli/render_command.h"

#include <memory>
#include <vector>

#include "hosts/cli/command_error.h"
#include "hosts/cli/output_file.h"
#include "hosts/cli/page_control.h"
#include "hosts/cli/page_ranges.h"
#include "hosts/cli/report_source.h"
#include "pagecontrol/host/tessera_class.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/create_object.h"
#include "platform/files/temp_folder.h"

namespace cli {
namespace {

// Padding wider than this is no page number.
constexpr int kWidestPadding = 9;

}  // namespace

std::string PagePattern::NameOf(int32_t page) const {
    std::string number = std::to_string(page);
    if (static_cast<int>(number.size()) < width) number.insert(0, static_cast<size_t>(width) - number.size(), '0');
    return before + number + after;
}

std::optional<PagePattern> FindPagePattern(const std::string& name) {
    PagePattern pattern;
    bool found = false;
    std::string* into = &pattern.before;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            *into += name[i];
            continue;
        }
        if (i + 1 < name.size() && name[i + 1] == '%') {
            *into += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int width = 0;
        if (j < name.size() && name[j] == '0') {
            ++j;
            while (j < name.size() && name[j] >= '0' && name[j] <= '9' && width <= kWidestPadding) {
                width = width * 10 + (name[j] - '0');
                ++j;
            }
        }
        if (found || j >= name.size() || name[j] != 'd' || width > kWidestPadding) {
            *into += name[i];  // not a pattern: kept as written
            continue;
        }
        found = true;
        pattern.width = width;
        into = &pattern.after;
        i = j;
    }
    if (!found) return std::nullopt;
    return pattern;
}

RenderCommand::RenderCommand(CLI::App& app) {
    m_command = app.add_subcommand("render", "draw pages as the screen shows them and write them as PNG");
    m_command->add_option("SOURCE", m_source, "report file, http/https URL, or - for standard input")->required();
    CLI::Option* page = m_command->add_option("--page", m_page, "one page, from 1 (default 1)")->check(CLI::Range(1, 32767));
    CLI::Option* pages = m_command->add_option("--pages", m_pages, "pages such as 1-3,7 (the output name needs a %d)")
                             ->check(CheckPageRanges);
    page->excludes(pages);
    m_base.AddTo(*m_command);
    m_command->add_option("--screen-dpi", m_screenDpi, "screen pixels per inch (default 96, as TESSERA_SCREEN_DPI)");
    m_command
        ->add_option("--output,-o", m_output,
                     "PNG file to write, - for standard output; %d or %03d in the name stands for the page number")
        ->required();
}

std::string RenderCommand::UsageProblem() const {
    const bool pattern = FindPagePattern(m_output).has_value();
    if (!pattern && m_pages) {
        const auto ranges = ParsePageRanges(*m_pages);
        const bool one = ranges && ranges->size() == 1 && ranges->front().last == ranges->front().first;
        if (!one) return "--output: more than one page needs a page-number pattern such as page-%d.png";
    }
    return "";
}

int RenderCommand::Run() {
    std::shared_ptr<automation::Dispatch> object = NewPageControl();
    tessera::TesseraCtrl* control = &PageControl(*object);
    try {
        const std::optional<PagePattern> pattern = FindPagePattern(m_output);
        LoadSource(*control, m_source, m_base);

        const int32_t count = control->NumberOfPages();
        std::vector<int32_t> pages;
        if (m_pages) {
            pages = ResolvePageRanges(*ParsePageRanges(*m_pages), count, SourceName(m_source));
        } else if (pattern && !m_page) {
            pages = ResolvePageRanges({PageRange{1, std::nullopt}}, count, SourceName(m_source));
        } else {
            const int32_t page = m_page.value_or(1);
            // A report of no page still shows its blank first page.
            if (page > std::max(count, 1)) throw CommandError(SourceName(m_source) + ": " + NoSuchPage(page, count));
            pages.push_back(page);
        }

        const std::filesystem::path picture = files::ProcessTempFolder() / "render.png";
        for (int32_t page : pages) {
            control->DrawPage(static_cast<int16_t>(page));
            if (!control->Screen().WritePng(picture)) throw automation::AutomationError::PathFileAccess();
            PublishOutput(picture, pattern ? pattern->NameOf(page) : m_output);
        }
        std::error_code ignored;
        std::filesystem::remove(picture, ignored);
    } catch (const automation::AutomationError& e) {
        throw CommandError(DescribeFailure(m_source, control, e));
    }
    return 0;
}

}  // namespace cli
