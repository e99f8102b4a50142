// Shell open, detached processes and power-off on Linux.
#include "platform/linux/linux_os.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace orvan::platform {

namespace fs = std::filesystem;

namespace {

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

// Spawns argv in its own session, detached: a waiter thread reaps it when it ends.
OpResult spawn_detached(const std::vector<std::string>& argv, const std::string& workdir) {
    if (argv.empty()) return OpResult::failure("commande vide");
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workdir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);

    pid_t pid = 0;
    const bool has_slash = argv[0].find('/') != std::string::npos;
    int rc = has_slash ? posix_spawn(&pid, argv[0].c_str(), &actions, &attr, cargv.data(), environ)
                       : posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        return OpResult::failure("[Errno " + std::to_string(rc) + "] " + std::strerror(rc) + ": '" +
                                 argv[0] + "'");
    }
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return OpResult::success();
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

OpResult LinuxOs::shell_open(const std::string& target) {
    if (target.empty()) return OpResult::failure("rien à ouvrir");
    // Windows settings pages and Start-menu applications exist only on Windows.
    const std::string lower = lower_ascii(target.substr(0, 17));
    if (lower.rfind("ms-settings:", 0) == 0)
        return OpResult::failure("les paramètres Windows n'existent pas sur ce système : " + target);
    if (lower.rfind("shell:appsfolder", 0) == 0)
        return OpResult::failure("les applications du menu Démarrer de Windows n'existent pas sur ce système");
    return spawn_detached({"xdg-open", target}, {});
}

OpResult LinuxOs::start_process(const std::string& program, const std::vector<std::string>& args,
                                const std::string& workdir) {
    if (!workdir.empty() && !fs::is_directory(workdir))
        return OpResult::failure("[Errno 2] No such file or directory: '" + workdir + "'");
    auto argv = linux_command_line(program, args, getenv("PATH").value_or("/usr/bin:/bin"));
    if (argv.empty())
        return OpResult::failure("wine est introuvable : impossible de lancer le programme Windows '" + program + "'");
    return spawn_detached(argv, workdir);
}

OpResult LinuxOs::power_off() {
    return spawn_detached({"systemctl", "poweroff"}, {});
}

}  // namespace orvan::platform
