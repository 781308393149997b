#pragma once
// tessera modems: the names of the modems that open for data calls, one a
// line; nothing when none opens.

#include <string>
#include <vector>

#include "hosts/cli/subcommand.h"

namespace cli {

class ModemsCommand : public Subcommand {
public:
    CLI::App& AddTo(CLI::App& app) override;
    std::vector<std::string> Synopsis() const override;
    std::vector<std::string> Examples() const override;
    int Run() override;
};

}  // namespace cli
