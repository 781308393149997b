#pragma once
// A file system of a test's own: a small tmpfs mounted on a fresh folder,
// unmounted (with everything on it) afterwards. Only a process that may
// mount gets one; the tests run as root (scripts/test, CI), and a test that
// cannot make one fails with the reason instead of skipping
// (REQUIRE_SMALL_FILE_SYSTEM), so what it checks is never left out unseen.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace files_test {

class SmallFileSystem {
public:
    // A tmpfs of size bytes; null, with why in *why, when it cannot be mounted.
    static std::unique_ptr<SmallFileSystem> Mount(size_t bytes, std::string* why) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessera-fs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            *why = std::string("mkdtemp: ") + std::strerror(errno);
            return nullptr;
        }
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tmpfs", pattern.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            *why = std::string("cannot mount a tmpfs (") + std::strerror(errno) + ")";
            ::rmdir(pattern.c_str());
            return nullptr;
        }
        return std::unique_ptr<SmallFileSystem>(new SmallFileSystem(pattern));
    }
    ~SmallFileSystem() {
        ::umount2(m_path.c_str(), MNT_DETACH);
        ::rmdir(m_path.c_str());
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    // Takes every free byte, so that the next write of any file on it fails
    // with "No space left on device". Folders and empty files can still be
    // made: a tmpfs counts them apart from its bytes.
    void Fill() const {
        std::ofstream filler(m_path / "filler", std::ios::binary);
        const std::vector<char> block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }

private:
    explicit SmallFileSystem(std::filesystem::path path) : m_path(std::move(path)) {}
    std::filesystem::path m_path;
};

}  // namespace files_test

// Mounts a SmallFileSystem of `bytes` into `into` (a std::unique_ptr), or
// fails the test saying why.
#define REQUIRE_SMALL_FILE_SYSTEM(into, bytes)                                                             \
    do {                                                                                                   \
        std::string whyNot_;                                                                               \
        into = files_test::SmallFileSystem::Mount(bytes, &whyNot_);                                        \
        ASSERT_TRUE(into) << whyNot_ << " (the test mounts a tmpfs: run it as root)";                     \
    } while (false)
