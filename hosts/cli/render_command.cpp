/*
 * Implements the render subcommand. For each source it loads the report into the run's shared
 * control, works out which pages to draw, draws each one on the control's screen and writes it as
 * PNG. Every page is first saved to the same scratch file in the process's temp folder, then
 * published under its final name. Names come from a page-number pattern in --output, and with many
 * sources also from the source's name or ordinal; a set spanning the run catches two pages that
 * would get the same name.
 */
#include "hosts/cli/render_command.h"

#include <memory>
#include <vector>

#include "hosts/common/command_error.h"
#include "hosts/cli/many_sources.h"
#include "hosts/cli/output_pattern.h"
#include "hosts/cli/output_file.h"
#include "hosts/cli/page_control.h"
#include "hosts/common/page_ranges.h"
#include "hosts/common/report_source.h"
#include "pagecontrol/host/tessera_class.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/create_object.h"
#include "platform/files/temp_folder.h"
#include "platform/settings/settings.h"

namespace cli {

CLI::App& RenderCommand::AddTo(CLI::App& app) {
    CLI::App* command = app.add_subcommand("render", "draw pages as the screen shows them and write them as PNG");
    m_sources.AddTo(*command);
    // The 32767 bound keeps any --page value within the 16-bit argument DrawPage takes.
    CLI::Option* page = command->add_option("--page", m_page, "one page, from 1 (default 1)")->check(CLI::Range(1, 32767));
    CLI::Option* pages = command->add_option("--pages", m_pages, "pages such as 1-3,7 (the output name needs a %d)")
                             ->check(CheckPageRanges);
    // --page and --pages exclude each other, so at most one of them chooses the pages.
    page->excludes(pages);
    m_base.AddTo(*command);
    command->add_option("--screen-dpi", m_screenDpi, "screen pixels per inch (default 96, as TESSERA_SCREEN_DPI)");
    command
        ->add_option("--output,-o", m_output,
                     "PNG file to write, - for standard output; %d or %03d in the name stands for the page number, "
                     "%s for the source's name and %n for its ordinal when there are many sources")
        ->required();
    return *command;
}

std::vector<std::string> RenderCommand::Synopsis() const {
    return {"tessera render " + std::string(SourceList::kSynopsis) +
            " [--page N | --pages RANGES] [--screen-dpi D] [--base DIR] --output FILE.png"};
}

std::vector<std::string> RenderCommand::Examples() const {
    return {"tessera render report.txt --page 2 --output page.png",
            "tessera render report.txt --pages 1-3 --output page-%03d.png",
            "tessera render a.txt b.txt --output %s-%d.png"};
}

void RenderCommand::CheckUsage() {
    // The flag is read with the checks of the variable it stands for.
    if (m_screenDpi) settings::Set("TESSERA_SCREEN_DPI", *m_screenDpi, "--screen-dpi");
    // Without a page pattern, --pages must name exactly one page: "4" or "4-4" pass, while "1-3"
    // or an open range like "4-" is rejected before any source is read.
    const bool pattern = FindPagePattern(m_output).has_value();
    if (!pattern && m_pages) {
        const auto ranges = ParsePageRanges(*m_pages);
        const bool one = ranges && ranges->size() == 1 && ranges->front().last == ranges->front().first;
        if (!one) throw CommandError("--output: more than one page needs a page-number pattern such as page-%d.png", kExitUsage);
    }
    m_sources.Resolve(m_base);
    // The true flag passed here differs from pdf's false; with many sources, every name is checked
    // against the list before rendering starts.
    if (m_sources.Many()) CheckOutputs(m_output, m_sources, true);
}

int RenderCommand::Run() {
    if (!m_sources.Many()) {
        RenderOne(m_sources.Source(0), m_output);
        return 0;
    }
    return RunEachSource(m_sources, [&](size_t i, const std::string& source) {
        RenderOne(source, OutputFor(m_output, source, i, true));
        return 0;
    }, kMadeCount);
}

void RenderCommand::RenderOne(const std::string& source, const std::string& output) {
    tessera::TesseraCtrl* control = &m_control.Next();
    try {
        // The pattern is looked up for each output, since with many sources each output name is
        // built anew.
        const std::optional<PagePattern> pattern = FindPagePattern(output);
        LoadSource(*control, source, m_base);

        const int32_t count = control->NumberOfPages();
        std::vector<int32_t> pages;
        // --pages wins; a pattern without --page takes every page from 1 to the end; otherwise one
        // page is drawn, --page or 1.
        if (m_pages) {
            pages = ResolvePageRanges(*ParsePageRanges(*m_pages), count, SourceName(source));
        } else if (pattern && !m_page) {
            pages = ResolvePageRanges({PageRange{1, std::nullopt}}, count, SourceName(source));
        } else {
            const int32_t page = m_page.value_or(1);
            // A report of no page still shows its blank first page.
            if (page > std::max(count, 1)) throw CommandError(SourceName(source) + ": " + NoSuchPage(page, count));
            pages.push_back(page);
        }

        const std::filesystem::path picture = files::ProcessTempFolder() / "render.png";
        for (int32_t page : pages) {
            const std::string name = pattern ? pattern->NameOf(page) : output;
            // Pages of two sources that a pattern names alike: the first stays.
            if (m_sources.Many() && !m_written.insert(name).second) {
                throw CommandError(name + ": already written by this run; use %s or %n in the name");
            }
            control->DrawPage(static_cast<int16_t>(page));
            // Every page overwrites the same scratch file, which PublishOutput then puts in place
            // under the page's name.
            SaveScreen(*control, picture);
            PublishOutput(picture, name);
        }
        std::error_code ignored;
        // An error while removing the scratch file is ignored, so cleanup alone never fails a run
        // whose pages were written.
        std::filesystem::remove(picture, ignored);
    } catch (const automation::AutomationError& e) {
        // Only automation errors land here; a CommandError thrown above passes through unchanged,
        // without Failure.
        throw m_control.Failure(source, e);
    }
}

}  // namespace cli
