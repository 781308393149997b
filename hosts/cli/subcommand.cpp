/*
 * Registers each subcommand with the parser in the order added and ends its --help with its
 * synopsis and examples; Chosen then finds the one the parsed command line selected, and Synopsis
 * and Examples gather lines across all of them.
 */
#include "hosts/cli/subcommand.h"

namespace cli {
namespace {

// A help section: the heading and a colon, then each line indented by two spaces.
std::string Lines(const std::string& heading, const std::vector<std::string>& lines) {
    std::string text = heading + ":\n";
    for (const std::string& line : lines) text += "  " + line + "\n";
    return text;
}

}  // namespace

void SubcommandList::Add(CLI::App& app, std::unique_ptr<Subcommand> command) {
    CLI::App& parsed = command->AddTo(app);
    parsed.footer(Lines("Synopsis", command->Synopsis()) + "\n" + Lines("Examples", command->Examples()) +
                  "\nThe TESSERA_* settings and the exit statuses: see tessera --help.\n");
    m_entries.push_back({&parsed, std::move(command)});
}

// The first entry, in order of Add, whose parser parsed wins.
Subcommand* SubcommandList::Chosen() const {
    for (const Entry& entry : m_entries) {
        if (entry.parsed->parsed()) return entry.command.get();
    }
    return nullptr;
}

std::vector<std::string> SubcommandList::Synopsis() const {
    std::vector<std::string> lines;
    for (const Entry& entry : m_entries) {
        for (const std::string& line : entry.command->Synopsis()) lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> SubcommandList::Examples() const {
    std::vector<std::string> lines;
    for (const Entry& entry : m_entries) {
        const std::vector<std::string> examples = entry.command->Examples();
        // A subcommand with no examples adds no line.
        if (!examples.empty()) lines.push_back(examples.front());
    }
    return lines;
}

}  // namespace cli
