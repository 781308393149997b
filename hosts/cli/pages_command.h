#pragma once
// tessera pages SOURCE...: the number of pages of a report; of many, one
// "COUNT SOURCE" line each, in the order of the sources.

#include <string>
#include <vector>

#include "hosts/cli/page_control.h"
#include "hosts/common/picture_base.h"
#include "hosts/cli/source_list.h"
#include "hosts/cli/subcommand.h"

namespace cli {

class PagesCommand : public Subcommand {
public:
    CLI::App& AddTo(CLI::App& app) override;
    std::vector<std::string> Synopsis() const override;
    std::vector<std::string> Examples() const override;
    void CheckUsage() override;
    int Run() override;

private:
    int32_t CountOne(const std::string& source);

    SourceList m_sources;
    RunControl m_control;  // serves every source of the run
    PictureBase m_base;
};

}  // namespace cli
