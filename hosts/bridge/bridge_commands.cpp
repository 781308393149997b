/*
 * Registers the serve and trust subcommands on a CLI11 app and runs whichever one was parsed. Run
 * sends trust to Trust, and a --worker serve to the worker loop on its relay descriptor. Any other
 * serve passes a given --port through the settings first, then starts the server on the setting's
 * current value. Trust checks its flag combinations before it opens the trust store, then lists,
 * removes or adds one origin.
 */
#include "hosts/bridge/bridge_commands.h"

#include <iostream>

#include "hosts/bridge/server.h"
#include "hosts/bridge/trust_store.h"
#include "hosts/bridge/worker.h"
#include "hosts/bridge/worker_spawn.h"
#include "platform/automation/automation_error.h"
#include "platform/settings/settings.h"

namespace bridge {

BridgeCommands::BridgeCommands(CLI::App& app) {
    m_serve = app.add_subcommand("serve", "serve trusted web pages on loopback (tessera.js, WebSocket)");
    // The port is kept as text in an optional. It goes to the settings only when given, so without
    // --port the setting keeps the value it already has.
    m_serve->add_option("--port", m_port, "TCP port (default 8741, as TESSERA_BRIDGE_PORT; 0: any free port)");
    // The bridge starts itself as a page's worker; not for people.
    m_serve->add_flag("--worker", m_worker)->group("");

    m_trust = app.add_subcommand("trust", "let a web site use the bridge, or list or remove trusted sites");
    m_trust->add_option("ORIGIN", m_origin, "the site, as scheme://host[:port]");
    m_trust->add_flag("--list", m_list, "list the trusted sites");
    m_trust->add_flag("--remove", m_remove, "trust ORIGIN no more");
}

bool BridgeCommands::Chosen() const { return m_serve->parsed() || m_trust->parsed(); }

int BridgeCommands::Run() {
    if (m_trust->parsed()) return Trust();
    // A worker returns here, before the port setting is read or changed.
    if (m_worker) return RunWorker(kWorkerRelayFd);
    try {
        // Set checks the text and throws SettingError on a bad value, which counts as a usage
        // error (2).
        if (m_port) settings::Set("TESSERA_BRIDGE_PORT", *m_port, "--port");
    } catch (const settings::SettingError& e) {
        std::cerr << e.Description() << '\n';
        return 2;
    }
    // The port is read back from the current settings rather than from m_port, so the server gets
    // the value Set accepted.
    return RunServer(static_cast<unsigned short>(settings::Current().bridgePort), std::cout);
}

int BridgeCommands::Trust() {
    // --list excludes both ORIGIN and --remove: "trust --list --remove" fails here with 2 before
    // the store is opened.
    if (m_list && (!m_origin.empty() || m_remove)) {
        std::cerr << "tessera trust: --list takes no ORIGIN\n";
        return 2;
    }
    if (!m_list && m_origin.empty()) {
        std::cerr << "tessera trust: ORIGIN is required (or --list)\n";
        return 2;
    }
    try {
        TrustStore store;
        if (m_list) {
            for (const std::string& origin : store.List()) std::cout << origin << '\n';
            return 0;
        }
        if (m_remove) {
            if (!store.Remove(m_origin)) {
                std::cerr << "tessera trust: not trusted: " << m_origin << '\n';
                return 1;
            }
            return 0;
        }
        // The message prints the string Add returns rather than the argument as typed.
        const std::string added = store.Add(m_origin);
        std::cout << "trusted: " << added << "\n";
        return 0;
    } catch (const automation::AutomationError& e) {
        std::cerr << "tessera trust: " << e.Description() << '\n';
        // Error number 5, the invalid-argument error, maps to the usage status 2; any other store
        // failure maps to 1.
        return e.Number() == 5 ? 2 : 1;
    }
}

}  // namespace bridge
