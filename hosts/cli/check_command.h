#pragma once
// tessera check SOURCE... [--json] [--strict]: lists what in a report would
// fail on some target (an error) or silently draw nothing or lose something
// (a warning), one "SOURCE:LINE: error: message" per finding, as compilers
// write them, or all of them as one JSON document (of many sources, a JSON
// array of them). Draws nothing and fetches no picture or attachment URL.
//
// Exit status: 1 when there is an error (with --strict, any finding), else 0.

#include <optional>
#include <string>
#include <vector>

#include "hosts/common/picture_base.h"
#include "hosts/cli/source_list.h"
#include "hosts/cli/subcommand.h"

namespace cli {

class CheckCommand : public Subcommand {
public:
    CLI::App& AddTo(CLI::App& app) override;
    std::vector<std::string> Synopsis() const override;
    std::vector<std::string> Examples() const override;
    void CheckUsage() override;
    int Run() override;

private:
    // index: the source's place in a run over many, nullopt in a run of one.
    int CheckOne(const std::string& source, std::optional<size_t> index);

    SourceList m_sources;
    PictureBase m_base;
    bool m_json = false;
    bool m_strict = false;
};

}  // namespace cli
