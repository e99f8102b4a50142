#pragma once
// Runs a child process for a test: given environment changes, captured output, a time limit
// after which the child is killed.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvan::testing {

struct ProcessResult {
    int exit_code = -1;   // when it exited
    int term_signal = 0;  // when a signal ended it
    bool timed_out = false;
    std::string out, err;
};

struct ProcessOptions {
    // Variables to set (a value) or remove (no value) in the child's environment.
    std::map<std::string, std::optional<std::string>> env;
    std::string workdir;
    std::string stdin_text;
    std::chrono::milliseconds timeout{30000};
};

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& opts = {});

// A child left running (for tests that signal it).
class RunningProcess {
public:
    RunningProcess(const std::vector<std::string>& argv, const ProcessOptions& opts);
    ~RunningProcess();
    long pid() const { return m_pid; }
    // Sends a signal; then waits for the end (killing it after the time limit).
    ProcessResult signal_and_wait(int sig, std::chrono::milliseconds limit);
    ProcessResult wait(std::chrono::milliseconds limit);

private:
    long m_pid = -1;
    int m_out = -1, m_err = -1;
    std::string m_out_text, m_err_text;
    bool m_done = false;
};

// The folder of the build tree (ORVAN_TEST_BIN_DIR, set by ctest).
std::string build_dir();
// Waits until `pred` holds or the limit passes; returns whether it held.
bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit);

}  // namespace orvan::testing
