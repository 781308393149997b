#pragma once
// --base DIR, on the subcommands that read a report: the folder whose files
// the report's pictures may name, in place of the report file's own folder,
// and the only way a report from standard input or a script reads local
// files. Never by default, and never for a report from a URL.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>

namespace cli {

class PictureBase {
public:
    void AddTo(CLI::App& command);
    bool Given() const { return !m_dir.empty(); }
    // The folder for source's pictures: DIR when given, else a report
    // file's folder; empty for standard input without DIR. --base with a
    // URL source, or a DIR that is no folder, is a usage error (exit 2).
    std::filesystem::path FolderFor(const std::string& source) const;

private:
    std::string m_dir;
};

}  // namespace cli
