#pragma once
// tessera printers [--long]: the printer queues, the default first, one a
// line ("NAME<TAB>default"; with --long also its state and description).

#include <string>
#include <vector>

#include "hosts/cli/subcommand.h"

namespace cli {

class PrintersCommand : public Subcommand {
public:
    CLI::App& AddTo(CLI::App& app) override;
    std::vector<std::string> Synopsis() const override;
    std::vector<std::string> Examples() const override;
    int Run() override;

private:
    bool m_long = false;
};

}  // namespace cli
