#pragma once
// A modem on a pseudo-terminal: socat makes the terminal, named by a
// symbolic link, and runs answer_modem.py on its other side.

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace modemtest {

namespace fs = std::filesystem;

// What a UUCP lock file holds for pid: ten columns and a line feed.
inline std::string LockText(long pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10ld\n", pid);
    return text;
}

// The PID of a process that has ended.
inline pid_t DeadPid() {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// A private folder for one test, removed with the object.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "tessera-modems-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

class PtyModem {
public:
    // mode: see answer_modem.py ("modem", "echo", "silent", "refuse").
    PtyModem(const fs::path& folder, const std::string& label, const std::string& mode, const std::string& name)
        : m_link(folder / label), m_log(folder / (label + ".log")) {
        // socat takes the program as one word list without quoting: the
        // script is copied to a path of plain characters.
        const fs::path script = folder / "answer_modem.py";
        if (!fs::exists(script)) fs::copy_file(TESSERA_SOURCE_DIR "/tests/telephony/answer_modem.py", script);
        const std::string pty = "PTY,link=" + m_link.string() + ",raw,echo=0";
        const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        const std::string program = "EXEC:" + python + " " + script.string();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setenv("MODEM_MODE", mode.c_str(), 1);
            ::setenv("MODEM_NAME", name.c_str(), 1);
            ::setenv("MODEM_LOG", m_log.c_str(), 1);
            ::execlp("socat", "socat", pty.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (m_pid < 0) throw std::runtime_error("fork failed");
        // The link appears once socat has made the terminal, the log once
        // the program on its other side has started.
        for (int i = 0; i < 3000 && !(fs::is_symlink(m_link) && fs::exists(m_log)); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!fs::is_symlink(m_link) || !fs::exists(m_log)) {
            throw std::runtime_error("no modem answers at " + m_link.string());
        }
    }
    ~PtyModem() {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    PtyModem(const PtyModem&) = delete;
    PtyModem& operator=(const PtyModem&) = delete;

    const fs::path& Link() const { return m_link; }
    fs::path Device() const { return fs::canonical(m_link); }
    // The process on the other side of the line: alive while the modem is.
    pid_t Pid() const { return m_pid; }

    // The commands the modem received so far, one per entry.
    std::vector<std::string> Commands() const {
        std::ifstream in(m_log);
        std::vector<std::string> commands;
        for (std::string line; std::getline(in, line);) commands.push_back(line);
        return commands;
    }

private:
    fs::path m_link;
    fs::path m_log;
    pid_t m_pid = -1;
};

}  // namespace modemtest
