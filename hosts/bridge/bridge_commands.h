#pragma once
// The web host's subcommands of tessera:
//
//   tessera serve [--port N]        the loopback bridge for trusted web pages
//   tessera trust ORIGIN            trust a site
//   tessera trust --list            the trusted sites, one a line
//   tessera trust --remove ORIGIN   trust a site no more

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace bridge {

class BridgeCommands {
public:
    explicit BridgeCommands(CLI::App& app);
    bool Chosen() const;
    // The exit status: 0, 1 for a failure, 2 for a usage error.
    int Run();

private:
    int Trust();

    CLI::App* m_serve;
    CLI::App* m_trust;
    std::optional<std::string> m_port;
    bool m_worker = false;
    std::string m_origin;
    bool m_list = false;
    bool m_remove = false;
};

}  // namespace bridge
