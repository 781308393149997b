#pragma once
// Bounds on the work one picture may cost, checked on its bytes before the
// decoding library sees them: a progressive JPEG may hold only so many scans
// (the library redraws the whole picture after each one), a JPEG only so
// many segments (the library's work grows faster than their count), and of
// a GIF only the first frame is decoded (the one a report shows; an
// animation of hundreds of thousands of frames would otherwise be decoded
// whole). The time a picture may take to decode is bounded too. A BMP's
// header sizes are checked before the library sizes its buffers by them.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pictures {

enum class Format;

// The most scans a JPEG may hold; photographs need a dozen at most.
inline constexpr int kMostJpegScans = 200;
// The most segments (markers, with their tables or metadata) a JPEG may hold
// outside its scans; pictures have a few dozen.
inline constexpr int kMostJpegSegments = 1000;
// The most time one picture may take to decode.
inline constexpr std::chrono::seconds kMostDecodeTime{60};

class PictureBounds {
public:
    explicit PictureBounds(Format format);

    // How many of the next size bytes the decoder is to see; the others come
    // after the end of what is decoded and are dropped. Refusal() is not
    // empty once the bytes go past a bound.
    size_t Take(const unsigned char* data, size_t size);
    // True once a GIF's first frame is complete: the decoder is to be given
    // a trailer and nothing more.
    bool FirstFrameDone() const { return m_gifState == GifState::Done; }
    // Counts time the decoder spent on the bytes; past kMostDecodeTime the
    // picture is refused.
    void AddDecodeTime(std::chrono::steady_clock::duration spent);
    const std::string& Refusal() const { return m_refusal; }

private:
    void TakeJpeg(const unsigned char* data, size_t size);
    void WalkJpeg(unsigned char byte);
    void StartJpegSegment(unsigned char code);
    void TakeBmp(const unsigned char* data, size_t size);
    size_t TakeGif(const unsigned char* data, size_t size);

    enum class GifState { Header, Skip, Introducer, Label, SubBlockSize, Descriptor, CodeSize, Done, Unknown };

    Format m_format;
    std::chrono::steady_clock::duration m_decodeTime{};
    std::string m_refusal;
    // JPEG: the scans started so far, and whether the last byte was 0xFF.
    int m_scans = 0;
    bool m_afterFF = false;
    // JPEG: a walk over its segments, and the segments met so far.
    enum class JpegState { Marker, Code, Length, LengthLow, Skip, Scan, ScanFF };
    JpegState m_jpegState = JpegState::Marker;
    bool m_segmentIsScan = false;  // the segment being walked starts a scan
    size_t m_jpegSkip = 0;         // its bytes still to skip
    int m_segments = 0;
    // BMP: the headers, until they are judged.
    std::string m_bmpHead;
    // GIF: a walk over its blocks.
    GifState m_gifState;
    GifState m_afterSkip = GifState::Introducer;
    std::string m_gather;       // the bytes of a fixed-size part being read
    size_t m_need = 13;         // bytes of that part, or bytes still to skip
    bool m_inImage = false;     // the sub-blocks being walked are a frame's data
};

}  // namespace pictures
