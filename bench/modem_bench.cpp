// The modem check on a pseudo-terminal: how long a device that never answers
// holds the caller (it should be the check time and no more), and how long a
// modem that answers at once takes to be opened, checked and named.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/telephony/provider/modem_check.h"
#include "platform/telephony/provider/serial_line.h"

namespace {

namespace fs = std::filesystem;
using telephony::SerialLine;

// A pseudo-terminal whose far end this process plays: silent, or a modem
// that answers every command "OK" and ATI with a name.
class Terminal {
public:
    // The master must pass grantpt and unlockpt before its slave path can be opened.
    // SerialLine::Open opens that path by name and puts its locks in a fresh temporary folder. The
    // answering thread starts last, once every member it reads is set.
    explicit Terminal(bool answers) {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) throw std::runtime_error("no pty");
        m_slave = ::ptsname(m_master);
        std::string pattern = (fs::temp_directory_path() / "tessera-modem-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no folder");
        m_locks = pattern;
        if (answers) m_answerer = std::thread([this] { Answer(); });
    }
    // m_stop is raised before the join, and the answering loop sees it within one 20 ms poll, so
    // the join returns quickly. The master is closed only after the thread has ended, so that
    // thread never reads a closed descriptor.
    ~Terminal() {
        m_stop = true;
        if (m_answerer.joinable()) m_answerer.join();
        ::close(m_master);
        fs::remove_all(m_locks);
    }
    const std::string& Slave() const { return m_slave; }
    const fs::path& Locks() const { return m_locks; }

private:
    // Bytes gather in `pending` because a command can arrive split over several reads. Each CR
    // ends one command. For example, "AT\rATI\r" gets "\r\nOK\r\n" and then the name and OK. A
    // failed write ends the thread.
    void Answer() {
        std::string pending;
        while (!m_stop) {
            pollfd entry{m_master, POLLIN, 0};
            // The short timeout wakes the loop even when no command comes, so a stop request is
            // seen.
            if (::poll(&entry, 1, 20) <= 0) continue;
            char buffer[256];
            ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0) continue;
            pending.append(buffer, static_cast<size_t>(n));
            for (size_t end = pending.find('\r'); end != std::string::npos; end = pending.find('\r')) {
                std::string command = pending.substr(0, end);
                pending.erase(0, end + 1);
                std::string reply = command == "ATI" ? "\r\nBench Modem 56K\r\n\r\nOK\r\n" : "\r\nOK\r\n";
                if (::write(m_master, reply.data(), reply.size()) < 0) return;
            }
        }
    }

    int m_master = -1;
    std::string m_slave;
    fs::path m_locks;
    std::atomic<bool> m_stop{false};
    std::thread m_answerer;
};

// One terminal serves every iteration, and each iteration opens a new SerialLine on it. The run is
// skipped when the result disagrees with the terminal: a silent device must give no name, and an
// answering one must give a name.
void Probe(benchmark::State& state, bool answers) {
    Terminal terminal(answers);
    const auto checkTime = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        SerialLine line;
        if (line.Open(terminal.Slave(), terminal.Locks()) != SerialLine::Status::kOpened) {
            state.SkipWithError("the terminal did not open");
            break;
        }
        // The deadline is taken after Open returns, so a silent device's figure is the check time
        // alone.
        auto name = telephony::CheckModem(line, SerialLine::Clock::now() + checkTime);
        if (name.has_value() != answers) {
            state.SkipWithError("unexpected check result");
            break;
        }
        benchmark::DoNotOptimize(name);
    }
}

void BM_SilentDeviceHoldsTheCallerForTheCheckTime(benchmark::State& state) { Probe(state, false); }
// Each deadline, 50, 200 and 500 ms, is run three times on the wall clock.
BENCHMARK(BM_SilentDeviceHoldsTheCallerForTheCheckTime)
    ->Arg(50)
    ->Arg(200)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_AnsweringModemOpenedAndNamed(benchmark::State& state) { Probe(state, true); }
// Here 500 ms only bounds the check, and the figure is read in microseconds.
BENCHMARK(BM_AnsweringModemOpenedAndNamed)->Arg(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
