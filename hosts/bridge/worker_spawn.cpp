#include "hosts/bridge/worker_spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/settings/settings.h"

extern char** environ;

namespace bridge {
namespace {

// The worker finds the class registry the bridge uses, whether it came from
// a flag or the build tree.
std::vector<std::string> WorkerEnvironment() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string_view(*entry).starts_with("TESSERA_REGISTRY=")) continue;
        env.emplace_back(*entry);
    }
    const auto& registry = settings::Current().registryFile;
    if (!registry.empty()) env.push_back("TESSERA_REGISTRY=" + registry.string());
    return env;
}

}  // namespace

SpawnedWorker SpawnWorker() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw automation::AutomationError::CantCreateObject();
    // Room for a whole screen message at once, so that worker and bridge do
    // not take turns over every few hundred kilobytes of it (the system's
    // limit caps what is granted).
    constexpr int kRelayBuffer = 4 << 20;
    for (const int fd : pair) {
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kRelayBuffer, sizeof kRelayBuffer);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kRelayBuffer, sizeof kRelayBuffer);
    }
    int childEnd = pair[1];
    // dup2 onto the same number would keep close-on-exec set.
    if (childEnd == kWorkerRelayFd) {
        childEnd = ::fcntl(pair[1], F_DUPFD_CLOEXEC, kWorkerRelayFd + 1);
        ::close(pair[1]);
    }
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    std::vector<std::string> args = {self, "serve", "--worker"};
    std::vector<std::string> env = WorkerEnvironment();
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, kWorkerRelayFd);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The worker holds its relay and the log alone: whatever it would print
    // goes to the log, and nothing of the bridge's own (its standard output,
    // a descriptor not marked close-on-exec) reaches it.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, kWorkerRelayFd + 1);
    pid_t pid = -1;
    const int rc = ec ? -1 : ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(childEnd);
    if (rc != 0) {
        ::close(pair[0]);
        throw automation::AutomationError::CantCreateObject();
    }
    return SpawnedWorker{pid, pair[0]};
}

}  // namespace bridge
