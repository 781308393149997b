#pragma once
#include <string>
namespace kvrpdf {
// The private per-user temporary folder, ending with "/".
std::string PrivateTempFolderText();
}  // namespace kvrpdf
