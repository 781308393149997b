/*
 * Presents serve and trust as two subcommands that both delegate to one bridge::BridgeCommands,
 * held in a slot both share and created by whichever AddTo runs first.
 */
#include "hosts/cli/web_host_command.h"

#include "hosts/bridge/bridge_commands.h"

namespace cli {

std::vector<std::unique_ptr<Subcommand>> WebHostCommand::Both() {
    // A shared pointer to an empty unique_ptr lets either command fill the slot and the other see
    // it.
    auto shared = std::make_shared<std::unique_ptr<bridge::BridgeCommands>>();
    std::vector<std::unique_ptr<Subcommand>> both;
    both.push_back(std::unique_ptr<Subcommand>(new WebHostCommand("serve", shared)));
    both.push_back(std::unique_ptr<Subcommand>(new WebHostCommand("trust", shared)));
    return both;
}

WebHostCommand::WebHostCommand(std::string name, std::shared_ptr<std::unique_ptr<bridge::BridgeCommands>> shared)
    : m_name(std::move(name)), m_shared(std::move(shared)) {}

CLI::App& WebHostCommand::AddTo(CLI::App& app) {
    // Each call after the first only looks up its own subcommand by name, so the bridge object
    // must already have added both to app.
    if (!*m_shared) *m_shared = std::make_unique<bridge::BridgeCommands>(app);
    return *app.get_subcommand(m_name);
}

std::vector<std::string> WebHostCommand::Synopsis() const {
    if (m_name == "serve") return {"tessera serve [--port N]"};
    return {"tessera trust ORIGIN", "tessera trust --list", "tessera trust --remove ORIGIN"};
}

std::vector<std::string> WebHostCommand::Examples() const {
    if (m_name == "serve") return {"tessera serve --port 8741"};
    return {"tessera trust https://intranet.example.com", "tessera trust --list"};
}

// AddTo must have run first, or the slot is still empty.
int WebHostCommand::Run() { return (*m_shared)->Run(); }

}  // namespace cli
