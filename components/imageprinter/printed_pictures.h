#pragma once
// The pictures one print run has decoded, by file name. A picture placed on
// many pages is decoded once, and because every page paints the same
// decoded picture the print job stores it once. Bounded like the PDF
// writer's pictures: at most kMostEntries, and at most the picture pixel
// setting in all; the oldest go first and are decoded again when needed.
// A file that changes on disk (another picture under the same name after
// the image cache was cleared) is decoded afresh.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace pictures {
class Picture;
}

namespace imageprinter {

class PrintedPictures {
public:
    static constexpr size_t kMostEntries = 500;

    // The picture in fileName, decoded on a miss. Fails as
    // pictures::Picture::Load does; a failure is not remembered.
    std::shared_ptr<const pictures::Picture> Get(const std::string& fileName);
    // Forgets every picture (the run ended, or its files were deleted).
    void Clear();
    size_t Size() const { return m_entries.size(); }

private:
    struct Stamp {
        uint64_t device = 0, inode = 0;
        int64_t size = -1, modifiedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        std::shared_ptr<const pictures::Picture> picture;
        Stamp stamp;
        std::list<std::string>::iterator age;
    };
    static Stamp StampOf(const std::string& fileName);
    void Forget(std::map<std::string, Entry>::iterator it);
    void MakeRoom(int64_t pixels);

    std::map<std::string, Entry> m_entries;
    std::list<std::string> m_ages;  // oldest first
    int64_t m_pixels = 0;
};

}  // namespace imageprinter
