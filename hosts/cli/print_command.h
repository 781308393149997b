#pragma once
// tessera print SOURCE [-d Q] [-n N] [-t TITLE] [-P RANGES] [-o NAME=VALUE]... [--dialog]
// Printing goes as with lp: the host answers the control's print dialog from
// the flags (the default queue, one copy) without asking; a small terminal
// dialog asks only with --dialog. On success it says lp's "request id is
// QUEUE-N (1 file(s))".

#include <optional>
#include <string>
#include <vector>

#include "hosts/common/picture_base.h"
#include "hosts/cli/subcommand.h"

namespace cli {

class PrintCommand : public Subcommand {
public:
    CLI::App& AddTo(CLI::App& app) override;
    std::vector<std::string> Synopsis() const override;
    std::vector<std::string> Examples() const override;
    void CheckUsage() override;
    int Run() override;

private:
    std::string m_source;
    PictureBase m_base;
    std::optional<std::string> m_printer;
    std::optional<int> m_copies;
    std::optional<std::string> m_title;
    std::optional<std::string> m_pages;
    std::vector<std::string> m_options;
    bool m_dialog = false;
};

}  // namespace cli
