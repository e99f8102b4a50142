// Shell open, detached processes and power-off on Linux.
#include "platform/linux/linux_os.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace orvan::platform {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

bool is_windows_program(const std::string& program) {
    const std::string ext = lower_ascii(fs::path(program).extension().string());
    return ext == ".exe" || ext == ".bat" || ext == ".cmd" || ext == ".com";
}

std::optional<std::string> find_on_path(const std::string& name, const std::string& path_env) {
    size_t start = 0;
    while (start <= path_env.size()) {
        size_t end = path_env.find(':', start);
        if (end == std::string::npos) end = path_env.size();
        std::string dir = path_env.substr(start, end - start);
        if (dir.empty()) dir = ".";
        fs::path candidate = fs::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) return candidate.string();
        start = end + 1;
    }
    return std::nullopt;
}

std::string errno_text(int err, const std::string& what) {
    return "[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + what + "'";
}

// Spawns argv in its own session with the signal mask cleared. `stderr_fd` >= 0 becomes the
// child's standard error.
OpResult spawn(const std::vector<std::string>& argv, const std::string& workdir, int stderr_fd, pid_t& pid) {
    if (argv.empty()) return OpResult::failure("commande vide");
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workdir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
    if (stderr_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stderr_fd, STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);

    const bool has_slash = argv[0].find('/') != std::string::npos;
    const int rc = has_slash ? posix_spawn(&pid, argv[0].c_str(), &actions, &attr, cargv.data(), environ)
                             : posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return OpResult::failure(errno_text(rc, argv[0]));
    return OpResult::success();
}

// Spawns argv detached: a waiter thread reaps it when it ends.
OpResult spawn_detached(const std::vector<std::string>& argv, const std::string& workdir) {
    pid_t pid = 0;
    OpResult r = spawn(argv, workdir, -1, pid);
    if (!r.ok) return r;
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return r;
}

// What a checked child did within the wait.
struct Verdict {
    bool exited = false;  // false: still running when the wait ended
    int status = 0;       // waitpid status, when exited
    std::string last_line;  // the last non-blank line it wrote on its standard error
};

constexpr size_t kKeptErrorBytes = 4096;

// Reads what is available on the non-blocking `fd` into `tail` (its last bytes only).
// False once the pipe is closed on the writing side.
bool read_available(int fd, std::string& tail) {
    char buf[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            tail.append(buf, static_cast<size_t>(n));
            if (tail.size() > kKeptErrorBytes) tail.erase(0, tail.size() - kKeptErrorBytes);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

std::string last_line_of(const std::string& text) {
    size_t end = text.size();
    while (end > 0) {
        const size_t start = text.rfind('\n', end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        std::string line = text.substr(from, end - from);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        size_t lead = 0;
        while (lead < line.size() && std::isspace(static_cast<unsigned char>(line[lead]))) ++lead;
        line.erase(0, lead);
        if (!line.empty()) return line.size() > 300 ? line.substr(0, 300) + "…" : line;
        if (start == std::string::npos) break;
        end = start;
    }
    return {};
}

// Once the verdict is known, the child (or what it started) may still hold its end of the
// pipe for as long as it runs: a detached thread keeps draining it, so a writer never blocks
// nor dies of a closed pipe, and reaps the child when it ends.
void hand_over(pid_t pid, bool reaped, int fd, bool fd_open) {
    if (reaped && !fd_open) {
        ::close(fd);
        return;
    }
    std::thread([pid, reaped, fd, fd_open]() mutable {
        std::string discard;
        while (!reaped || fd_open) {
            if (fd_open) {
                pollfd p{fd, POLLIN, 0};
                ::poll(&p, 1, 200);
                fd_open = read_available(fd, discard);
                discard.clear();
            } else {
                int status = 0;
                if (::waitpid(pid, &status, 0) >= 0 || errno != EINTR) reaped = true;
                continue;
            }
            if (!reaped) {
                int status = 0;
                const pid_t r = ::waitpid(pid, &status, WNOHANG);
                if (r == pid || (r < 0 && errno != EINTR)) reaped = true;
            }
        }
        ::close(fd);
    }).detach();
}

// Starts argv with its standard error captured, waits at most `wait` for it to end, and says
// what it did. A child still running at the end of the wait is left running.
OpResult run_checked(const std::vector<std::string>& argv, const std::string& workdir,
                     std::chrono::milliseconds wait, Verdict& verdict) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return OpResult::failure(errno_text(errno, argv.empty() ? "" : argv[0]));
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    pid_t pid = 0;
    OpResult started = spawn(argv, workdir, fds[1], pid);
    ::close(fds[1]);
    if (!started.ok) {
        ::close(fds[0]);
        return started;
    }
    const auto deadline = Clock::now() + wait;
    std::string tail;
    bool fd_open = true;
    bool reaped = false;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            verdict.exited = true;
            verdict.status = status;
            reaped = true;
            break;
        }
        if (r < 0 && errno != EINTR) {  // reaped elsewhere: nothing more can be known
            reaped = true;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        const int slice = static_cast<int>(std::min<long long>(left.count(), 20));
        if (fd_open) {
            pollfd p{fds[0], POLLIN, 0};
            ::poll(&p, 1, slice);
            fd_open = read_available(fds[0], tail);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        }
    }
    if (fd_open) fd_open = read_available(fds[0], tail);
    verdict.last_line = last_line_of(tail);
    hand_over(pid, reaped, fds[0], fd_open);
    return OpResult::success();
}

// The meaning of an opener's exit code (the codes xdg-open documents).
std::string opener_exit_meaning(int code) {
    switch (code) {
        case 1: return "erreur dans la ligne de commande de l'ouvreur";
        case 2: return "fichier ou adresse introuvable";
        case 3: return "aucun programme n'est disponible pour l'ouvrir";
        case 4: return "l'ouverture a échoué";
        default: return "l'ouvreur a échoué";
    }
}

// The error of a child that ended in failure within the wait; none when it succeeded or is
// still running. The reason is its last line on standard error, or else what its status means.
std::optional<std::string> verdict_error(const std::string& what, const Verdict& v,
                                         std::string (*meaning)(int)) {
    if (!v.exited) return std::nullopt;
    if (WIFEXITED(v.status)) {
        const int code = WEXITSTATUS(v.status);
        if (code == 0) return std::nullopt;
        const std::string reason = v.last_line.empty() ? meaning(code) : v.last_line;
        return what + " : " + reason + " (code de sortie " + std::to_string(code) + ")";
    }
    if (WIFSIGNALED(v.status)) {
        const std::string reason = v.last_line.empty() ? std::string("arrêt immédiat") : v.last_line;
        return what + " : " + reason + " (interrompu par le signal " + std::to_string(WTERMSIG(v.status)) + ")";
    }
    return std::nullopt;
}

std::string wine_exit_meaning(int) {
    return "le programme s'est arrêté aussitôt";
}

}  // namespace

std::vector<std::string> linux_command_line(const std::string& program, const std::vector<std::string>& args,
                                            const std::string& path_env) {
    std::vector<std::string> argv;
    if (is_windows_program(program)) {
        auto wine = find_on_path("wine", path_env);
        if (!wine) return {};
        argv.push_back(*wine);
    }
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

void LinuxOs::set_opener(OpenerSettings settings) {
    std::lock_guard lock(m_opener_mutex);
    m_opener = std::move(settings);
}

OpenerSettings LinuxOs::opener() const {
    std::lock_guard lock(m_opener_mutex);
    return m_opener;
}

OpResult LinuxOs::shell_open(const std::string& target) {
    if (target.empty()) return OpResult::failure("rien à ouvrir");
    // Windows settings pages and Start-menu applications exist only on Windows.
    const std::string lower = lower_ascii(target.substr(0, 17));
    if (lower.rfind("ms-settings:", 0) == 0)
        return OpResult::failure("les paramètres Windows n'existent pas sur ce système : " + target);
    if (lower.rfind("shell:appsfolder", 0) == 0)
        return OpResult::failure("les applications du menu Démarrer de Windows n'existent pas sur ce système");
    const OpenerSettings o = opener();
    Verdict v;
    OpResult started = run_checked({o.program, target}, {}, o.verdict_wait, v);
    if (!started.ok) return started;
    if (auto err = verdict_error("impossible d'ouvrir « " + target + " »", v, opener_exit_meaning))
        return OpResult::failure(*err);
    return started;
}

OpResult LinuxOs::start_process(const std::string& program, const std::vector<std::string>& args,
                                const std::string& workdir) {
    if (!workdir.empty() && !fs::is_directory(workdir))
        return OpResult::failure("[Errno 2] No such file or directory: '" + workdir + "'");
    auto argv = linux_command_line(program, args, getenv("PATH").value_or("/usr/bin:/bin"));
    if (argv.empty())
        return OpResult::failure("wine est introuvable : impossible de lancer le programme Windows '" + program + "'");
    if (!is_windows_program(program)) return spawn_detached(argv, workdir);
    // wine refuses a program it cannot run (bad format, missing prefix) by ending at once.
    Verdict v;
    OpResult started = run_checked(argv, workdir, opener().verdict_wait, v);
    if (!started.ok) return started;
    if (auto err = verdict_error("wine n'a pas pu lancer « " + program + " »", v, wine_exit_meaning))
        return OpResult::failure(*err);
    return started;
}

std::vector<std::string> split_windows_command_line(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    const size_t n = line.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (i < n && blank(line[i])) ++i;
    if (i >= n) return words;
    // The program: quotes group, backslashes are plain.
    std::string first;
    bool quoted = false;
    for (; i < n && (quoted || !blank(line[i])); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else
            first += line[i];
    }
    words.push_back(first);
    for (;;) {
        while (i < n && blank(line[i])) ++i;
        if (i >= n) break;
        std::string word;
        quoted = false;
        while (i < n && (quoted || !blank(line[i]))) {
            size_t slashes = 0;
            while (i < n && line[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < n && line[i] == '"') {
                word.append(slashes / 2, '\\');
                if (slashes % 2) {
                    word += '"';
                } else if (quoted && i + 1 < n && line[i + 1] == '"') {
                    word += '"';  // "" inside quotes: a literal quote
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                word.append(slashes, '\\');
                if (i < n && (quoted || !blank(line[i]))) word += line[i++];
            }
        }
        words.push_back(word);
    }
    return words;
}

OpResult LinuxOs::run_command_line(const std::string& command_line) {
    const auto words = split_windows_command_line(command_line);
    if (words.empty() || words.front().empty()) return OpResult::failure("commande vide");
    auto wine = find_on_path("wine", getenv("PATH").value_or("/usr/bin:/bin"));
    if (!wine) return OpResult::failure("wine est introuvable : impossible d'exécuter « " + command_line + " »");
    std::vector<std::string> argv{*wine};
    argv.insert(argv.end(), words.begin(), words.end());
    Verdict v;
    OpResult started = run_checked(argv, {}, opener().verdict_wait, v);
    if (!started.ok) return started;
    if (auto err = verdict_error("wine n'a pas pu exécuter « " + command_line + " »", v, wine_exit_meaning))
        return OpResult::failure(*err);
    return started;
}

OpResult LinuxOs::power_off() {
    return spawn_detached({"systemctl", "poweroff"}, {});
}

}  // namespace orvan::platform
