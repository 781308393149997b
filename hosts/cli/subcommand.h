#pragma once
// The one shape of a tessera subcommand. main.cpp lists them; each adds its
// options to the parser, says how it is called (its synopsis) with
// examples, checks what the parser cannot see before anything is made, and
// runs. Its own --help shows its synopsis, options and examples and points
// to `tessera --help` for the settings and exit statuses, which are said
// once there.

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

namespace cli {

class Subcommand {
public:
    virtual ~Subcommand() = default;
    // Adds itself to app as a subcommand, with its options; returns it.
    virtual CLI::App& AddTo(CLI::App& app) = 0;
    // How it is called, one form a line ("tessera pages SOURCE..."), and
    // command lines that show it in use.
    virtual std::vector<std::string> Synopsis() const = 0;
    virtual std::vector<std::string> Examples() const = 0;
    // Once parsed and before anything is made: what the parser cannot
    // check. Throws a CommandError with kExitUsage or a SettingError.
    virtual void CheckUsage() {}
    // The exit status. Failures of the calls raise as everywhere in the host.
    virtual int Run() = 0;
};

// The subcommands of a run, in the order tessera --help lists them.
class SubcommandList {
public:
    // Adds command to app, its --help ending with its synopsis and examples.
    void Add(CLI::App& app, std::unique_ptr<Subcommand> command);
    // The one the command line chose; null when none.
    Subcommand* Chosen() const;
    // Every subcommand's synopsis lines, and the first example of each.
    std::vector<std::string> Synopsis() const;
    std::vector<std::string> Examples() const;

private:
    struct Entry {
        CLI::App* parsed;
        std::unique_ptr<Subcommand> command;
    };
    std::vector<Entry> m_entries;
};

}  // namespace cli
