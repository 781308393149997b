#pragma once
// The pictures of the writer's open document, by URL: each is downloaded
// and decoded once, and cairo is told that every placing of one URL is the
// same picture, so the PDF holds it once however often it is placed. The
// set is bounded in entries and pixels; a picture pushed out is fetched
// again when placed again, and still stored once in the file.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace pictures {
class Picture;
}

namespace kvrpdf {

class PlacedPictures {
public:
    static constexpr size_t kMostEntries = 64;

    // The picture at url: http or https only, fetched with the writer's user
    // agent setting. Fails with the download's error, 53 for an answer that
    // is not a success, 481 for a body that is not a usable picture; every
    // text names the URL.
    std::shared_ptr<const pictures::Picture> Get(const std::string& url);
    // Forgets every picture (a new document begins).
    void Clear();
    size_t Size() const { return m_entries.size(); }

private:
    struct Entry {
        std::shared_ptr<const pictures::Picture> picture;
        std::list<std::string>::iterator age;
    };
    static std::shared_ptr<const pictures::Picture> Fetch(const std::string& url);
    void MakeRoom(int64_t pixels);

    std::map<std::string, Entry> m_entries;
    std::list<std::string> m_ages;  // oldest first
    std::map<std::string, int> m_ids;  // a stable number per URL, for the document's life
    int64_t m_pixels = 0;
};

}  // namespace kvrpdf
