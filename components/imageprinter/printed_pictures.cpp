/*
 * Keeps decoded pictures by file name. Each entry is checked against a stat stamp, so a file that
 * changed on disk is decoded again. m_ages lists names oldest first, and each entry holds its own
 * position in it. Get moves a hit to the end, and MakeRoom drops entries from the front until the
 * entry count and pixel budget leave room. m_pixels is the sum of the pixels of the pictures held.
 */
#include "components/imageprinter/printed_pictures.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/pictures/picture.h"
#include "platform/settings/settings.h"

namespace imageprinter {
namespace {

int64_t PixelsOf(const pictures::Picture& picture) { return int64_t{picture.Width()} * picture.Height(); }

}  // namespace

PrintedPictures::Stamp PrintedPictures::StampOf(const std::string& fileName) {
    struct stat info {};
    // The default stamp has size -1, which marks a file that could not be looked at.
    if (::stat(fileName.c_str(), &info) != 0) return {};
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), static_cast<int64_t>(info.st_size),
            static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

void PrintedPictures::Forget(std::map<std::string, Entry>::iterator it) {
    m_pixels -= PixelsOf(*it->second.picture);
    m_ages.erase(it->second.age);
    m_entries.erase(it);
}

void PrintedPictures::MakeRoom(int64_t pixels) {
    // The budget is at least 1, so a zero or negative setting still evicts. A picture larger than
    // the budget empties the cache and is then kept alone.
    const int64_t budget = std::max<int64_t>(settings::Current().maxPicturePixels, 1);
    while (!m_ages.empty() && (m_entries.size() >= kMostEntries || m_pixels + pixels > budget)) {
        Forget(m_entries.find(m_ages.front()));
    }
}

std::shared_ptr<const pictures::Picture> PrintedPictures::Get(const std::string& fileName) {
    const Stamp stamp = StampOf(fileName);
    if (auto it = m_entries.find(fileName); it != m_entries.end()) {
        // A size of -1 never counts as a hit, even when both stamps are equal.
        if (stamp.size >= 0 && it->second.stamp == stamp) {
            // splice moves the name to the end without invalidating the iterator the entry holds.
            m_ages.splice(m_ages.end(), m_ages, it->second.age);
            return it->second.picture;
        }
        Forget(it);
    }
    std::shared_ptr<const pictures::Picture> picture = pictures::Picture::Load(fileName);
    // Only a file that could be looked at is kept: its stamp tells a change.
    if (stamp.size < 0) return picture;
    // Room is made before the insert, so the new picture is never the one evicted.
    MakeRoom(PixelsOf(*picture));
    m_ages.push_back(fileName);
    m_entries.emplace(fileName, Entry{picture, stamp, std::prev(m_ages.end())});
    m_pixels += PixelsOf(*picture);
    return picture;
}

void PrintedPictures::Clear() {
    m_entries.clear();
    m_ages.clear();
    m_pixels = 0;
}

}  // namespace imageprinter
