/*
 * Chooses the folder a source's local pictures are read from: none for a URL or standard input,
 * the --base folder when given, otherwise the folder holding the source file.
 */
#include "hosts/common/picture_base.h"

#include <optional>
#include <system_error>

#include "hosts/common/command_error.h"
#include "hosts/common/report_source.h"
#include "platform/files/contained_path.h"

namespace cli {

void PictureBase::AddTo(CLI::App& command) {
    command.add_option("--base", m_dir, "folder the report's local pictures are read from (not with a URL)");
}

std::filesystem::path PictureBase::FolderFor(const std::string& source) const {
    if (internet::IsWebUrl(source)) {
        if (Given()) throw CommandError("--base: a report from a URL never reads local files", kExitUsage);
        return {};
    }
    // --base is checked before standard input, so a report read from standard input can still get
    // a folder.
    if (Given()) {
        std::string why;
        const std::optional<std::filesystem::path> folder = files::NamedFolder(m_dir, why);
        if (!folder) throw CommandError("--base: " + m_dir + ": " + why, kExitUsage);
        return *folder;
    }
    if (IsStandardInput(source)) return {};
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(source, ec).parent_path();
    // A path that cannot be made absolute leaves the folder empty.
    if (ec) folder.clear();
    return folder;
}

}  // namespace cli
