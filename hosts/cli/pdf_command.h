#pragma once
// tessera pdf SOURCE --output FILE.pdf [--pages RANGES] [--paper NAME]
//                    [--title TEXT] [--author TEXT] [--open]
// The report (or the pages named) as one PDF file, attachments merged in.
// Message boxes go to standard error; while standard error is a terminal it
// also shows a progress bar there.
//
// Exit status: 0 for a complete PDF; 1 when an "Error" box was shown or
// FILE.pdf was not written.

#include "hosts/cli/picture_base.h"
#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace cli {

class PdfCommand {
public:
    explicit PdfCommand(CLI::App& app);
    bool Chosen() const { return m_command->parsed(); }
    // Usage problems the parser cannot see; empty when none.
    std::string UsageProblem() const;
    int Run();

private:
    CLI::App* m_command = nullptr;
    std::string m_source;
    PictureBase m_base;
    std::string m_output;
    std::optional<std::string> m_pages;
    std::optional<std::string> m_paper;
    std::optional<std::string> m_title;
    std::string m_author;
    bool m_open = false;
};

}  // namespace cli
