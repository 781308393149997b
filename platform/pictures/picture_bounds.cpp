#include "platform/pictures/picture_bounds.h"

#include <algorithm>

#include "platform/pictures/picture.h"

namespace pictures {

PictureBounds::PictureBounds(Format format)
    : m_format(format), m_gifState(format == Format::Gif ? GifState::Header : GifState::Unknown) {}

void PictureBounds::AddDecodeTime(std::chrono::steady_clock::duration spent) {
    m_decodeTime += spent;
    if (m_decodeTime > kMostDecodeTime && m_refusal.empty()) {
        m_refusal = "takes more than " + std::to_string(kMostDecodeTime.count()) + " seconds to decode";
    }
}

size_t PictureBounds::Take(const unsigned char* data, size_t size) {
    if (m_format == Format::Jpeg) {
        TakeJpeg(data, size);
        return size;
    }
    if (m_format == Format::Gif) return TakeGif(data, size);
    if (m_format == Format::Bmp) TakeBmp(data, size);
    return size;
}

// The library takes a buffer as large as the info header claims to be: a
// few bytes claiming hundreds of megabytes cost that much. Only the sizes
// of the real header versions pass, with the pixels starting soon after.
void PictureBounds::TakeBmp(const unsigned char* data, size_t size) {
    constexpr size_t kHeaders = 18;  // file header and the info header's size
    if (m_bmpHead.size() >= kHeaders) return;
    m_bmpHead.append(reinterpret_cast<const char*>(data), std::min(size, kHeaders - m_bmpHead.size()));
    if (m_bmpHead.size() < kHeaders) return;
    auto word = [&](size_t at) {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(m_bmpHead[at + i]);
        return value;
    };
    const uint32_t pixelsAt = word(10);
    const uint32_t infoSize = word(14);
    const bool knownInfo = infoSize == 12 || infoSize == 16 || infoSize == 40 || infoSize == 52 || infoSize == 56 ||
                           infoSize == 64 || infoSize == 108 || infoSize == 124;
    if (!knownInfo) {
        m_refusal = "has a BMP header of " + std::to_string(infoSize) + " bytes, which no BMP version has";
    } else if (pixelsAt > 64 * 1024) {
        m_refusal = "puts its pixels " + std::to_string(pixelsAt) + " bytes into the file, far past its headers";
    }
}

// Coded data never holds FF DA (a data byte FF is followed by 00), so each
// FF DA starts a scan; one inside metadata only counts against the picture.
void PictureBounds::TakeJpeg(const unsigned char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (m_afterFF && data[i] == 0xDA && ++m_scans > kMostJpegScans && m_refusal.empty()) {
            m_refusal = "holds more than " + std::to_string(kMostJpegScans) + " scans";
        }
        m_afterFF = data[i] == 0xFF;
        WalkJpeg(data[i]);
    }
}

// Walks the segments as the library reads them: each is FF and a code,
// most then a length; bytes between segments that are no marker are skipped,
// as the library skips them. A scan's coded data runs to the next marker
// that is not a restart.
void PictureBounds::WalkJpeg(unsigned char byte) {
    switch (m_jpegState) {
    case JpegState::Marker:
        if (byte == 0xFF) m_jpegState = JpegState::Code;
        break;
    case JpegState::Code:
        if (byte == 0x00) {
            m_jpegState = JpegState::Marker;  // FF 00 is no marker
        } else if (byte != 0xFF) {            // FF FF is fill before one
            StartJpegSegment(byte);
        }
        break;
    case JpegState::Length:
        m_jpegSkip = size_t{byte} << 8;
        m_jpegState = JpegState::LengthLow;
        break;
    case JpegState::LengthLow:
        // The length counts its own two bytes.
        m_jpegSkip = std::max<size_t>(m_jpegSkip | byte, 2) - 2;
        m_jpegState = m_jpegSkip > 0 ? JpegState::Skip : m_segmentIsScan ? JpegState::Scan : JpegState::Marker;
        break;
    case JpegState::Skip:
        if (--m_jpegSkip == 0) m_jpegState = m_segmentIsScan ? JpegState::Scan : JpegState::Marker;
        break;
    case JpegState::Scan:
        if (byte == 0xFF) m_jpegState = JpegState::ScanFF;
        break;
    case JpegState::ScanFF:
        if (byte == 0x00 || (byte >= 0xD0 && byte <= 0xD7)) {
            m_jpegState = JpegState::Scan;  // a data byte FF, or a restart
        } else if (byte != 0xFF) {
            StartJpegSegment(byte);
        }
        break;
    }
}

void PictureBounds::StartJpegSegment(unsigned char code) {
    if (++m_segments > kMostJpegSegments && m_refusal.empty()) {
        m_refusal = "holds more than " + std::to_string(kMostJpegSegments) + " JPEG segments";
    }
    m_segmentIsScan = code == 0xDA;
    // Start and end of image, restarts and TEM stand alone; the rest have a length.
    const bool standalone = code == 0x01 || (code >= 0xD0 && code <= 0xD9);
    m_jpegState = standalone ? JpegState::Marker : JpegState::Length;
}

// Walks the GIF's blocks up to the end of its first frame's data. A file
// the walk does not understand is passed on whole: the library refuses it.
size_t PictureBounds::TakeGif(const unsigned char* data, size_t size) {
    size_t at = 0;
    auto colourTable = [](unsigned char flags) -> size_t {
        return (flags & 0x80) != 0 ? 3 * (size_t{1} << ((flags & 7) + 1)) : 0;
    };
    while (at < size) {
        switch (m_gifState) {
        case GifState::Done:
            return at;
        case GifState::Unknown:
            return size;
        case GifState::Header:
        case GifState::Descriptor: {
            const size_t n = std::min(m_need - m_gather.size(), size - at);
            m_gather.append(reinterpret_cast<const char*>(data + at), n);
            at += n;
            if (m_gather.size() < m_need) break;
            const auto flags = static_cast<unsigned char>(m_gather[m_gifState == GifState::Header ? 10 : 8]);
            m_afterSkip = m_gifState == GifState::Header ? GifState::Introducer : GifState::CodeSize;
            m_gather.clear();
            m_need = colourTable(flags);
            m_gifState = GifState::Skip;
            break;
        }
        case GifState::Skip: {
            const size_t n = std::min(m_need, size - at);
            at += n;
            m_need -= n;
            if (m_need == 0) m_gifState = m_afterSkip;
            break;
        }
        case GifState::Introducer: {
            const unsigned char introducer = data[at++];
            if (introducer == 0x21) {
                m_gifState = GifState::Label;
            } else if (introducer == 0x2C) {
                m_gifState = GifState::Descriptor;
                m_need = 9;
            } else {
                m_gifState = GifState::Unknown;
            }
            break;
        }
        case GifState::Label:
            ++at;
            m_inImage = false;
            m_gifState = GifState::SubBlockSize;
            break;
        case GifState::CodeSize:
            ++at;
            m_inImage = true;
            m_gifState = GifState::SubBlockSize;
            break;
        case GifState::SubBlockSize: {
            const unsigned char length = data[at++];
            if (length == 0) {
                m_gifState = m_inImage ? GifState::Done : GifState::Introducer;
            } else {
                m_need = length;
                m_afterSkip = GifState::SubBlockSize;
                m_gifState = GifState::Skip;
            }
            break;
        }
        }
    }
    return at;
}

}  // namespace pictures
