#pragma once
// tessera check SOURCE [--json]: lists what in a report would fail or
// silently do nothing, one "SOURCE:LINE: error: message" (or warning) per
// finding, or all of them as one JSON document. Draws nothing.
//
// Exit status: 1 when there is an error, else 0.

#include "hosts/cli/picture_base.h"
#include <CLI/CLI.hpp>

#include <string>

namespace cli {

class CheckCommand {
public:
    explicit CheckCommand(CLI::App& app);
    bool Chosen() const { return m_command->parsed(); }
    int Run();

private:
    CLI::App* m_command = nullptr;
    std::string m_source;
    PictureBase m_base;
    bool m_json = false;
};

}  // namespace cli
