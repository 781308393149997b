#pragma once
// tessera pdf SOURCE --output FILE.pdf [--open]: the whole report as one PDF
// file, attachments merged in. Message boxes go to standard error; while
// standard error is a terminal it also shows a progress bar there.
//
// Exit status: 0 for a complete PDF; 1 when an "Error" box was shown or
// FILE.pdf was not written.

#include <CLI/CLI.hpp>

#include <string>

namespace cli {

class PdfCommand {
public:
    explicit PdfCommand(CLI::App& app);
    bool Chosen() const { return m_command->parsed(); }
    int Run();

private:
    CLI::App* m_command = nullptr;
    std::string m_source;
    std::string m_output;
    bool m_open = false;
};

}  // namespace cli
