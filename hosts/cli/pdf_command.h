#pragma once
// tessera pdf SOURCE... --output FILE.pdf [--pages RANGES] [--paper NAME]
//                       [--title TEXT] [--author TEXT] [--open]
// The report (or the pages named) as one PDF file, attachments merged in;
// many sources make one PDF each, named by the output pattern
// (output_pattern.h). Message boxes go to standard error; while standard
// error is a terminal it also shows a progress bar there.
//
// Exit status: 0 for complete PDFs; 1 when an "Error" box was shown or a
// PDF was not written.

#include <optional>
#include <string>
#include <vector>

#include "hosts/cli/page_control.h"
#include "hosts/common/picture_base.h"
#include "hosts/cli/source_list.h"
#include "hosts/cli/subcommand.h"

namespace cli {

class PdfCommand : public Subcommand {
public:
    CLI::App& AddTo(CLI::App& app) override;
    std::vector<std::string> Synopsis() const override;
    std::vector<std::string> Examples() const override;
    void CheckUsage() override;
    int Run() override;

private:
    // pageProgress: show the pages of this one PDF on the terminal.
    int MakeOne(const std::string& source, const std::string& output, bool pageProgress);

    SourceList m_sources;
    RunControl m_control;  // serves every source of the run
    PictureBase m_base;
    std::string m_output;
    std::optional<std::string> m_pages;
    std::optional<std::string> m_paper;
    std::optional<std::string> m_title;
    std::string m_author;
    bool m_open = false;
};

}  // namespace cli
