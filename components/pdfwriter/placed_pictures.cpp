#include "components/pdfwriter/placed_pictures.h"

#include <algorithm>

#include "platform/automation/automation_error.h"
#include "platform/internet/http_status.h"
#include "platform/internet/session.h"
#include "platform/internet/web_url.h"
#include "platform/pictures/picture.h"
#include "platform/settings/settings.h"

namespace kvrpdf {
namespace {

constexpr size_t kReadStep = 64 * 1024;

int64_t PixelsOf(const pictures::Picture& picture) { return int64_t{picture.Width()} * picture.Height(); }

}  // namespace

std::shared_ptr<const pictures::Picture> PlacedPictures::Fetch(const std::string& url) {
    if (!internet::IsWebUrl(url)) {
        throw automation::AutomationError(53, "File not found: the picture " + url + " is not an http or https URL");
    }
    try {
        internet::Session session(settings::Current().pdfUserAgent);
        std::unique_ptr<internet::RemoteFile> remote = session.OpenUrl(url);
        const long status = remote->Status();
        if (status < 200 || status > 299) {
            throw automation::AutomationError(53, "File not found: the picture " + url + " answered " +
                                                      internet::DescribeStatus(status));
        }
        // The bytes go to the decoder as they come; nothing is reserved from
        // the length the server announces.
        pictures::Decoder decoder(url);
        std::string buffer(kReadStep, '\0');
        for (;;) {
            const size_t count = remote->Read(buffer.data(), buffer.size());
            if (count == 0) break;
            decoder.Write(buffer.data(), count);
        }
        return decoder.Finish();
    } catch (const internet::InternetError& error) {
        throw automation::AutomationError(error.Number(), error.Description() + " (picture " + url + ")");
    }
}

void PlacedPictures::MakeRoom(int64_t pixels) {
    const int64_t budget = std::max<int64_t>(settings::Current().maxPicturePixels, 1);
    while (!m_ages.empty() && (m_entries.size() >= kMostEntries || m_pixels + pixels > budget)) {
        auto it = m_entries.find(m_ages.front());
        m_pixels -= PixelsOf(*it->second.picture);
        m_entries.erase(it);
        m_ages.pop_front();
    }
}

std::shared_ptr<const pictures::Picture> PlacedPictures::Get(const std::string& url) {
    if (auto it = m_entries.find(url); it != m_entries.end()) {
        m_ages.splice(m_ages.end(), m_ages, it->second.age);
        return it->second.picture;
    }
    std::shared_ptr<const pictures::Picture> picture = Fetch(url);

    // One identifier per URL for the whole document: a picture fetched again
    // after it was pushed out is still the one object in the file. The table
    // keeps one number per URL, and the writer clears it with the document.
    auto [idIt, added] = m_ids.emplace(url, static_cast<int>(m_ids.size()) + 1);
    (void)added;
    pictures::MarkSamePicture(*picture, "tessera-picture-" + std::to_string(idIt->second));

    MakeRoom(PixelsOf(*picture));
    m_ages.push_back(url);
    m_entries.emplace(url, Entry{picture, std::prev(m_ages.end())});
    m_pixels += PixelsOf(*picture);
    return picture;
}

void PlacedPictures::Clear() {
    m_entries.clear();
    m_ages.clear();
    m_ids.clear();
    m_pixels = 0;
}

}  // namespace kvrpdf
