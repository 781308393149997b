#pragma once
// tessera render SOURCE [--page N | --pages RANGES] [--screen-dpi D] --output FILE.png
//
// Draws pages as the screen shows them and writes each as PNG. An output
// name holding a page-number pattern ("page-%d.png", "page-%03d.png") takes
// every page, or those --pages names, in one run that reads the report
// once; without a pattern one page is written (--page, default 1).

#include "hosts/cli/picture_base.h"
#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace cli {

class RenderCommand {
public:
    explicit RenderCommand(CLI::App& app);
    bool Chosen() const { return m_command->parsed(); }
    // Usage problems the parser cannot see; empty when none.
    std::string UsageProblem() const;
    const std::optional<std::string>& ScreenDpi() const { return m_screenDpi; }
    int Run();

private:
    CLI::App* m_command = nullptr;
    std::string m_source;
    PictureBase m_base;
    std::optional<int> m_page;
    std::optional<std::string> m_pages;
    std::optional<std::string> m_screenDpi;
    std::string m_output;
};

// Where the page-number pattern of an output name is: the text before and
// after it and the zero-padded width (0: none). nullopt when the name holds
// none; "%%" stands for "%".
struct PagePattern {
    std::string before, after;
    int width = 0;
    std::string NameOf(int32_t page) const;
};
std::optional<PagePattern> FindPagePattern(const std::string& name);

}  // namespace cli
