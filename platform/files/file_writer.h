#pragma once
// A file written through a buffer of its own, every write and the close
// checked. A library that writes through stdio (cairo's PDF and PNG
// writers) may finish "successfully" after the system refused its bytes,
// leaving an empty or cut file; written through this instead, a full disk
// fails the caller with the file's name and the system's reason.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace files {

// Writes all of bytes to fd, again after a signal or a short write: 0, or
// the errno of the failure (EIO when nothing more could be written).
int WriteAll(int fd, std::string_view bytes);

class FileWriter {
public:
    // Creates path, or empties the file it names, as fopen(path, "w") does
    // (mode 0666 less the umask). A FileError (file_error.h) when it cannot
    // be opened; 52 for a path holding a NUL byte.
    explicit FileWriter(std::filesystem::path path);
    // Closes a file not finished (a run stopped by an error) without a word.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Adds bytes to the file. False once any write has failed: later bytes
    // are dropped, the first failure is kept for Finish.
    bool Write(const void* data, size_t size) noexcept;
    // Writes what is buffered and closes the file. A FileError naming the
    // file and the system's reason ("Disk full: ... (No space left on
    // device)") when any write or the close failed; the cut file is removed then, as it would pass for
    // a finished one further on. Once finished, a second call does nothing.
    void Finish();
    // Closes the file if open and removes it: for a writer whose own
    // producer failed.
    void Discard() noexcept;

    const std::filesystem::path& Path() const { return m_path; }
    // True once a write has failed: Finish will fail.
    bool Failed() const { return m_error != 0; }

private:
    bool Flush() noexcept;

    std::filesystem::path m_path;
    int m_fd = -1;
    int m_error = 0;  // errno of the first failure
    std::string m_buffer;
};

}  // namespace files
