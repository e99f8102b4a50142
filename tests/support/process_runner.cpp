#include "support/process_runner.h"

#ifndef _WIN32  // the Windows form is process_runner_windows.cpp
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#ifndef _WIN32
extern char** environ;
#endif

namespace orvan::testing {

#ifndef _WIN32
namespace {

std::vector<std::string> child_environment(const ProcessOptions& opts) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv(*e);
        auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : opts.env) {
        if (v)
            env[k] = *v;
        else
            env.erase(k);
    }
    std::vector<std::string> out;
    for (const auto& [k, v] : env) out.push_back(k + "=" + v);
    return out;
}

void read_available(int& fd, std::string& into) {
    if (fd < 0) return;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) {
            ::close(fd);
            fd = -1;
        }
        return;
    }
}

long spawn(const std::vector<std::string>& argv, const ProcessOptions& opts, int& out_fd, int& err_fd) {
    int out[2], err[2], in[2];
    if (::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC) || ::pipe2(in, O_CLOEXEC))
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    if (!opts.workdir.empty()) posix_spawn_file_actions_addchdir_np(&fa, opts.workdir.c_str());
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    auto envs = child_environment(opts);
    std::vector<char*> cenv;
    for (auto& e : envs) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    ::close(in[0]);
    if (!opts.stdin_text.empty()) (void)!::write(in[1], opts.stdin_text.data(), opts.stdin_text.size());
    ::close(in[1]);
    if (rc != 0) {
        ::close(out[0]);
        ::close(err[0]);
        throw std::runtime_error("posix_spawn " + argv[0] + ": " + std::strerror(rc));
    }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    out_fd = out[0];
    err_fd = err[0];
    return pid;
}

ProcessResult wait_child(long pid, int& out_fd, int& err_fd, std::string& out, std::string& err,
                         std::chrono::milliseconds limit) {
    ProcessResult r;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    bool exited = false;
    while (!exited) {
        pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
        ::poll(fds, 2, 20);
        read_available(out_fd, out);
        read_available(err_fd, err);
        pid_t w = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
        if (w == pid) exited = true;
        if (!exited && std::chrono::steady_clock::now() > deadline) {
            r.timed_out = true;
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            ::waitpid(static_cast<pid_t>(pid), &status, 0);
            exited = true;
        }
    }
    for (int i = 0; i < 50 && (out_fd >= 0 || err_fd >= 0); ++i) {
        read_available(out_fd, out);
        read_available(err_fd, err);
        if (out_fd >= 0 || err_fd >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (out_fd >= 0) ::close(out_fd);
    if (err_fd >= 0) ::close(err_fd);
    out_fd = err_fd = -1;
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.term_signal = WTERMSIG(status);
    r.out = out;
    r.err = err;
    return r;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& opts) {
    int out_fd = -1, err_fd = -1;
    long pid = spawn(argv, opts, out_fd, err_fd);
    std::string out, err;
    return wait_child(pid, out_fd, err_fd, out, err, opts.timeout);
}

RunningProcess::RunningProcess(const std::vector<std::string>& argv, const ProcessOptions& opts) {
    m_pid = spawn(argv, opts, m_out, m_err);
}

RunningProcess::~RunningProcess() {
    if (!m_done && m_pid > 0) {
        ::kill(static_cast<pid_t>(m_pid), SIGKILL);
        int st = 0;
        ::waitpid(static_cast<pid_t>(m_pid), &st, 0);
    }
    if (m_out >= 0) ::close(m_out);
    if (m_err >= 0) ::close(m_err);
}

ProcessResult RunningProcess::signal_and_wait(int sig, std::chrono::milliseconds limit) {
    ::kill(static_cast<pid_t>(m_pid), sig);
    return wait(limit);
}

ProcessResult RunningProcess::wait(std::chrono::milliseconds limit) {
    auto r = wait_child(m_pid, m_out, m_err, m_out_text, m_err_text, limit);
    m_done = true;
    return r;
}

#endif  // _WIN32

std::string build_dir() {
    const char* d = std::getenv("ORVAN_TEST_BIN_DIR");
    if (d && *d) return d;
#ifdef ORVAN_TEST_BUILD_DIR
    return ORVAN_TEST_BUILD_DIR;
#else
    return ".";
#endif
}

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

}  // namespace orvan::testing
