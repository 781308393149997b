#pragma once
// Hands a finished temporary file to the output the user named, so that the
// output is either whole or as it was:
// - "-" is standard output;
// - anything that exists and is not a regular file (a device, a FIFO,
//   /dev/stdout) is written directly, never renamed over;
// - a symbolic link is written through to its final target;
// - a regular file (new, or the link's target) is written under a temporary
//   name in its own folder and renamed into place; an existing file keeps
//   its permissions (and owner, where we may set it), a new one gets the
//   user's usual ones.
// Failures are CommandErrors naming the output and the system's reason.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_writer.h"

namespace cli {

using files::WriteAll;

class RemovedOnInterruption;

// While one lives, the regular files PublishOutput writes wait, written
// and closed under their temporary names, and Finish syncs them together,
// one syncfs per file system, then renames each into place: a run of many
// small outputs pays for one sync a group instead of one a file, and each
// output is still whole or as it was.
class OutputGroup {
public:
    // Outputs waiting before the group is due, or the time the first waits.
    static constexpr size_t kMostPending = 256;
    static constexpr std::chrono::seconds kLongestWait{1};

    OutputGroup();
    ~OutputGroup();
    OutputGroup(const OutputGroup&) = delete;
    OutputGroup& operator=(const OutputGroup&) = delete;
    static OutputGroup* Active();

    // The source (its index in the run) whose outputs come next.
    void SetSource(size_t source) { m_source = source; }
    // temporary lies on device, which Finish syncs once for all its files.
    void Add(const std::string& temporary, dev_t device, const std::filesystem::path& target,
             const std::string& output);
    bool Due() const;
    // An output that could not be put in place, and why.
    struct Failure {
        size_t source;
        std::string message;
    };
    std::vector<Failure> Finish();

private:
    struct Pending {
        std::string temporary;
        dev_t device;
        std::filesystem::path target;
        std::string output;
        size_t source;
        std::unique_ptr<RemovedOnInterruption> partial;
    };
    OutputGroup* m_was;
    size_t m_source = 0;
    std::vector<Pending> m_pending;
    std::chrono::steady_clock::time_point m_first;
};

// The mkstemp pattern of the hidden temporary name an output is written
// under in its own folder: "." + its name + ".XXXXXX", the name shortened
// when that would be longer than the folder's file system allows.
inline constexpr std::string_view kTemporaryPrefix = ".";
inline constexpr std::string_view kTemporarySuffix = ".XXXXXX";
std::string TemporaryPattern(const std::filesystem::path& target);

// finished is the run's own temporary file: it is moved into place where it
// can be (and is gone then), else copied.
void PublishOutput(const std::filesystem::path& finished, const std::string& output);

}  // namespace cli
