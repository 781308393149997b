/*
 * Gives the temporary folder as text: the tempFolder setting, or the system temporary directory
 * when that is empty, always ending in "/".
 */
#include "components/pdfwriter/temp_folder.h"

#include <filesystem>

#include "platform/settings/settings.h"

namespace kvrpdf {

std::string PrivateTempFolderText() {
    std::filesystem::path folder = settings::Current().tempFolder;
    if (folder.empty()) folder = std::filesystem::temp_directory_path();
    std::string text = folder.string();
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

}  // namespace kvrpdf
