#pragma once
// Runs the built command-line host as a user would, for end-to-end tests.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

struct RunResult {
    int status = -1;  // exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Starts build/bin/tessera with `args` in `folder`, its standard streams on
// /dev/null, and returns at once: for tests that signal or watch a run.
// The caller waits for the process.
pid_t StartTessera(const std::vector<std::string>& args, const std::filesystem::path& folder);

// A report of `pages` pages, each saying "Page N" in large type: for
// checking which pages a command chose, in which order.
std::string NumberedPagesReport(int pages);

// The whole content of a file, empty when it cannot be read.
std::string ReadAll(const std::filesystem::path& path);

// Runs build/bin/tessera with `args` in `folder`, `input` on standard input.
// clearEnvironment: as from a bare shell, without TESSERA_REGISTRY and with
// HOME in `folder`.
RunResult RunTessera(std::vector<std::string> args, const std::filesystem::path& folder,
                     const std::string& input = {}, bool clearEnvironment = false);
