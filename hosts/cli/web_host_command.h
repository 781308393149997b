#pragma once
// tessera serve and tessera trust, the web host's subcommands, in the shape
// of every other: both stand for the one bridge::BridgeCommands, which adds
// them to the parser together and runs the one chosen.

#include <memory>
#include <string>
#include <vector>

#include "hosts/cli/subcommand.h"

namespace bridge {
class BridgeCommands;
}

namespace cli {

class WebHostCommand : public Subcommand {
public:
    // The serve and trust subcommands, sharing their bridge::BridgeCommands.
    static std::vector<std::unique_ptr<Subcommand>> Both();

    CLI::App& AddTo(CLI::App& app) override;
    std::vector<std::string> Synopsis() const override;
    std::vector<std::string> Examples() const override;
    int Run() override;

private:
    WebHostCommand(std::string name, std::shared_ptr<std::unique_ptr<bridge::BridgeCommands>> shared);

    std::string m_name;
    std::shared_ptr<std::unique_ptr<bridge::BridgeCommands>> m_shared;
};

}  // namespace cli
