/*
 * Builds names for temporary files, tests whether a file exists and deletes one, reporting
 * failures as false rather than as exceptions. A temporary name is the folder (or the process
 * temporary folder), up to three prefix characters and four hex digits, ending in ".TMP". With a
 * unique number of zero the file is created in order to claim a free name.
 */
#include "pagecontrol/document/file_functions.h"

#include <cstdio>
#include <random>

#include "pagecontrol/document/text_functions.h"
#include "platform/files/file_ops.h"
#include "platform/files/temp_folder.h"

namespace tessera {
namespace {

// The first three characters of a UTF-8 text, never cutting one in two.
std::string FirstThreeCharacters(const std::string& text) {
    size_t end = 0;
    for (int characters = 0; characters < 3 && end < text.size(); ++characters) {
        // Each step takes one lead byte and its continuation bytes. For "ab€d", 'a' and 'b' take
        // one byte each and "€" takes three, so end stops at 5.
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return text.substr(0, end);
}

std::string Hex4(uint32_t value) {
    char digits[8];
    // Masked to 16 bits so that exactly four digits and the terminator fit: 0x12345 gives "2345".
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(value & 0xFFFFu));
    return digits;
}

}  // namespace

bool MakeTempFileName(const std::string& folder, const std::string& prefix, int32_t unique, std::string& fileName) {
    std::string base = TrimAtNul(folder);
    const std::string start = FirstThreeCharacters(TrimAtNul(prefix));
    // A prefix must not lead the name into another folder.
    if (start.find('/') != std::string::npos) return false;
    if (base.empty()) {
        try {
            base = files::ProcessTempFolder().string();
        } catch (...) {
            return false;
        }
    }
    if (base.back() != '/') base += '/';
    base += start;

    // A caller's number is used as it is: nothing is created and nothing is checked for a clash.
    if (unique != 0) {
        fileName = base + Hex4(static_cast<uint32_t>(unique)) + ".TMP";
        return true;
    }
    // Try every 16-bit number once, from a random start, until a name is free.
    std::random_device random;
    // The candidates run from 1 to 0xFFFF, never 0, and each is tried once. With first at 0xFFFE,
    // k = 0 gives 0xFFFF and k = 1 wraps to 1.
    const uint32_t first = random() % 0xFFFFu;
    for (uint32_t k = 0; k < 0xFFFFu; ++k) {
        const std::string candidate = base + Hex4((first + k) % 0xFFFFu + 1) + ".TMP";
        switch (files::CreateNewFile(candidate)) {
            case files::CreateResult::Created:
                fileName = candidate;
                return true;
            case files::CreateResult::Exists:
                continue;
            // Any failure other than a name already taken stops the search at once.
            case files::CreateResult::Failed:
                return false;
        }
    }
    return false;
}

bool FileExists(const std::string& path) noexcept {
    try {
        std::string bare = StripQuotes(path);
        // One trailing slash or backslash is dropped before the file is looked up.
        if (!bare.empty() && (bare.back() == '\\' || bare.back() == '/')) bare.pop_back();
        return files::IsReadableFile(bare);
    } catch (...) {
        return false;
    }
}

void DeleteFileQuietly(const std::string& fileName) noexcept { files::DeleteQuietly(fileName); }

}  // namespace tessera
