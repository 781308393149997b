#pragma once
// tessera script [--object PROGID] [--base DIR] [FILE]: runs a host script
// (one call per line, script_runner.h) against one object.

#include <string>
#include <vector>

#include "hosts/common/picture_base.h"
#include "hosts/cli/subcommand.h"

namespace cli {

class ScriptCommand : public Subcommand {
public:
    CLI::App& AddTo(CLI::App& app) override;
    std::vector<std::string> Synopsis() const override;
    std::vector<std::string> Examples() const override;
    void CheckUsage() override;
    int Run() override;

private:
    std::string m_progId;
    std::string m_file;
    // The lines a script hands the page control may name pictures in DIR.
    PictureBase m_base;
};

}  // namespace cli
