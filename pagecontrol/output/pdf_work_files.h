#pragma once
// The names of a PDF run's files in the writer's work folder: the parts the
// writer makes, the parts held for the run's one join, the main file the
// run ends with and the file a join writes.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/automation/conversions.h"

namespace tessera::pdfwork {

inline constexpr std::string_view kPartPrefix = "KVRTmp";
inline constexpr std::string_view kPdfSuffix = ".pdf";
inline constexpr const char* kMainName = "KVRMain.pdf";
inline constexpr const char* kMergeName = "KVRMerge.pdf";
inline constexpr const char* kHeldPattern = "KVRHeld*.pdf";

// folder ends with its separator.
inline std::string PartName(const std::string& folder, int32_t number) {
    return folder + std::string(kPartPrefix) + automation::NumberToText(number) + std::string(kPdfSuffix);
}
inline std::string HeldName(const std::string& folder, int32_t number) {
    return folder + "KVRHeld" + automation::NumberToText(number) + std::string(kPdfSuffix);
}

}  // namespace tessera::pdfwork
