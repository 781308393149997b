#pragma once
// tessera check SOURCE [--json] [--strict]: lists what in a report would
// fail on some target (an error) or silently draw nothing or lose something
// (a warning), one "SOURCE:LINE: error: message" per finding, as compilers
// write them, or all of them as one JSON document. Draws nothing and fetches
// no picture or attachment URL.
//
// Exit status: 1 when there is an error (with --strict, any finding), else 0.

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
    bool m_strict = false;
};

}  // namespace cli
