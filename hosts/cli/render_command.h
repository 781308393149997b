#pragma once
// tessera render SOURCE... [--page N | --pages RANGES] [--screen-dpi D] --output FILE.png
//
// Draws pages as the screen shows them and writes each as PNG. An output
// name holding a page-number pattern ("page-%d.png", "page-%03d.png") takes
// every page, or those --pages names, in one run that reads the report
// once; without a pattern one page is written (--page, default 1). Many
// sources make one name each from the pattern (output_pattern.h).

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hosts/cli/page_control.h"
#include "hosts/common/picture_base.h"
#include "hosts/cli/source_list.h"
#include "hosts/cli/subcommand.h"

namespace cli {

class RenderCommand : public Subcommand {
public:
    CLI::App& AddTo(CLI::App& app) override;
    std::vector<std::string> Synopsis() const override;
    std::vector<std::string> Examples() const override;
    void CheckUsage() override;
    int Run() override;

private:
    void RenderOne(const std::string& source, const std::string& output);

    SourceList m_sources;
    RunControl m_control;  // serves every source of the run
    PictureBase m_base;
    std::optional<int> m_page;
    std::optional<std::string> m_pages;
    std::optional<std::string> m_screenDpi;
    std::string m_output;
    std::set<std::string> m_written;     // the files this run wrote
};

}  // namespace cli
