#pragma once
// A private CUPS scheduler of the tests' own (tests/support/private_cupsd.sh),
// never the user's: raw queues whose backend keeps every job's document and
// arguments in a folder, so tests read real jobs back.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A job as the capture backend kept it.
struct CapturedJob {
    int id = 0;
    std::filesystem::path document;  // the PDF as the scheduler received it
    std::string title;
    int copies = 0;
    std::string options;
};

class PrivateCups {
public:
    // The scheduler of this test program: the one scripts/test started
    // (TESSERA_TEST_CUPS_DIR), else one of its own, started on first use and
    // stopped at exit. On first use CUPS_SERVER is pointed at it and the
    // user's PRINTER and LPDEST are dropped. Null when cupsd is not installed.
    static PrivateCups* Shared();
    // A separate scheduler in folder, stopped with this object.
    static std::unique_ptr<PrivateCups> Start(const std::filesystem::path& folder);
    static bool Installed();
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    const std::string& Server() const { return m_server; }

    // Adds a capture queue; the name gets this process's number so that
    // programs sharing the scheduler never meet. Returns the full name.
    std::string AddQueue(const std::string& base, const std::vector<std::string>& lpadminOptions = {});
    // Adds a queue under exactly this name.
    void AddQueueNamed(const std::string& name, const std::vector<std::string>& lpadminOptions = {});
    void RemoveQueue(const std::string& name);
    void SetDefault(const std::string& name);

    // The jobs the queue's backend kept so far, by job number.
    std::vector<CapturedJob> Jobs(const std::string& queue) const;
    // Waits, at most `limit`, until the queue kept `count` jobs; returns them.
    std::vector<CapturedJob> WaitForJobs(const std::string& queue, size_t count,
                                         std::chrono::seconds limit = std::chrono::seconds(30)) const;
private:
    PrivateCups() = default;
    bool Run(const std::vector<std::string>& args, std::string* out = nullptr) const;

    std::filesystem::path m_folder;
    std::string m_server;
    bool m_owned = false;
};

// The shared scheduler. A missing cupsd fails the test, with a clear
// message, rather than skipping it: scripts/setup installs it, and a skipped
// printing test would pass unseen.
#define TESSERA_REQUIRE_CUPS(cups)                                                                \
    ASSERT_TRUE(PrivateCups::Installed()) << "cupsd is not installed: run scripts/setup";           \
    PrivateCups* cups = PrivateCups::Shared();                                                    \
    ASSERT_NE(cups, nullptr) << "the private cupsd did not start"
