/*
 * Starts the configured open command on a path, with no shell and without waiting, and keeps the
 * pids of the openers it started so that later calls can collect those that have exited. g_mutex
 * guards g_started, and each OpenDocument call reaps finished openers before it spawns a new one.
 */
#include "platform/shell/open_document.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "platform/files/temp_folder.h"
#include "platform/settings/settings.h"

extern char** environ;

namespace shell {
namespace {

std::mutex g_mutex;
std::vector<pid_t> g_started;

// Collects openers that have finished, so none stays a zombie for long.
void ReapFinished() {
    for (auto it = g_started.begin(); it != g_started.end();) {
        int status = 0;
        pid_t done = waitpid(*it, &status, WNOHANG);
        // A pid is dropped once waitpid reports that it exited, or reports an error, for example
        // when it is no longer our child. A result of 0 means it is still running, so it stays.
        it = (done == *it || done < 0) ? g_started.erase(it) : it + 1;
    }
}

}  // namespace

bool OpenDocument(const std::string& path) {
    const std::string command = settings::Current().openCommand;
    if (command.empty() || path.empty()) return false;
    // The reader may open the file after this run has ended.
    files::KeepAfterRun(path);
    std::lock_guard lock(g_mutex);
    ReapFinished();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv{const_cast<char*>(command.c_str()), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, command.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    g_started.push_back(pid);
    return true;
}

}  // namespace shell
