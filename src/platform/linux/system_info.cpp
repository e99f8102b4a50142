// System information off Windows: /etc/os-release, /proc/cpuinfo, /proc/meminfo, the graphics
// cards of /sys/class/drm (named from the PCI id list) or lspci.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <cerrno>
#include <cstdio>

#include "platform/linux/linux_os.h"

// Gathers a description of the machine: distribution, kernel, processor, graphics adapters and
// memory, mostly from text files below a root directory. read_system_info drives the rest, with
// small parsers turning file text into fields; a source that can't be read leaves its field empty
// or to a fallback. When the root is the running system's own, uname, sysconf and the lspci
// program fill gaps. Under another root they are left out, because they would describe the wrong
// machine.
extern char** environ;

namespace orvan::platform {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    // Text made up of blanks alone gives an empty string, which callers treat like a missing
    // value.
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// A value of os-release: shell-like, optionally quoted, backslash escapes inside quotes.
std::string os_release_value(std::string_view v) {
    std::string s = trim(v);
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
        const char q = s.front();
        std::string out;
        for (std::size_t i = 1; i + 1 < s.size(); ++i) {
            // A backslash inside double quotes is dropped and the next character kept, so \" gives
            // a quote. The bound stops an escape from swallowing the closing quote; single-quoted
            // text keeps its backslashes.
            if (q == '"' && s[i] == '\\' && i + 2 < s.size()) ++i;
            out += s[i];
        }
        return out;
    }
    return s;
}

std::map<std::string, std::string> read_os_release(const fs::path& root) {
    std::map<std::string, std::string> out;
    auto text = read_file(root / "etc/os-release");
    // The copy under /usr/lib is a fallback for a missing or unreadable /etc file; the two are not
    // merged.
    if (!text) text = read_file(root / "usr/lib/os-release");
    if (!text) return out;
    for (const auto& line : lines_of(*text)) {
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        const auto eq = t.find('=');
        if (eq == std::string::npos) continue;
        // Only the first "=" separates, so a value may contain more of them. A key that appears
        // twice keeps its last value.
        out[t.substr(0, eq)] = os_release_value(t.substr(eq + 1));
    }
    return out;
}

// "key : value" lines of /proc files.
std::pair<std::string, std::string> split_colon(const std::string& line) {
    // Cuts at the first colon: "MemTotal:  16384 kB" gives "MemTotal" and "16384 kB". A line
    // without a colon becomes a key with an empty value.
    const auto c = line.find(':');
    if (c == std::string::npos) return {trim(line), {}};
    return {trim(line.substr(0, c)), trim(line.substr(c + 1))};
}

unsigned parse_hex(std::string_view s) {
    std::string t = trim(s);
    if (t.rfind("0x", 0) == 0 || t.rfind("0X", 0) == 0) t = t.substr(2);
    try {
        // The files under sysfs hold text such as "0x1234" with a newline. Text that isn't a
        // number makes stoul throw, which ends as 0.
        return static_cast<unsigned>(std::stoul(t, nullptr, 16));
    } catch (...) {
        return 0;
    }
}

std::string hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", v & 0xFFFFu);
    return buf;
}

// The vendor and device names of the PCI id list (empty when not listed).
struct PciNames {
    std::string vendor, device;
};

// The list is indented text: a vendor starts in the first column, its devices follow after one
// tab, and their subsystems after two. The scan stops as soon as the device is found or the
// vendor's section ends.
PciNames pci_names(const std::string& ids, unsigned vendor, unsigned device) {
    PciNames out;
    const std::string v = hex4(vendor), d = hex4(device);
    bool in_vendor = false;
    std::istringstream in(ids);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] != '\t') {
            // Another vendor line ends the section, so the device isn't listed. Going on could
            // match the same device number under a different vendor.
            if (in_vendor) break;
            if (line.size() > 6 && line.compare(0, 4, v) == 0 && line[4] == ' ') {
                in_vendor = true;
                out.vendor = trim(line.substr(4));
            }
            continue;
        }
        // The test for a second tab leaves out subsystem lines, whose numbers have another
        // meaning.
        if (in_vendor && line.size() > 7 && line[1] != '\t' && line.compare(1, 4, d) == 0 && line[5] == ' ') {
            out.device = trim(line.substr(5));
            break;
        }
    }
    return out;
}

// The graphics cards of /sys/class/drm in card order; `all_named` is false when one of them
// has no name in the PCI id list.
std::vector<std::string> drm_adapters(const fs::path& root, bool& all_named) {
    all_named = true;
    std::vector<std::pair<int, fs::path>> cards;
    std::error_code ec;
    // The error code keeps a missing directory from throwing; the list of cards is then empty.
    for (fs::directory_iterator it(root / "sys/class/drm", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= 4 || name.compare(0, 4, "card") != 0) continue;
        const std::string num = name.substr(4);
        // Connectors sit in the same directory under names like "card0-HDMI-A-1"; requiring digits
        // after "card" leaves the cards themselves.
        if (!std::all_of(num.begin(), num.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        cards.emplace_back(std::stoi(num), it->path());
    }
    // Sorted by number, so card10 comes after card2, which an order by name would reverse.
    std::sort(cards.begin(), cards.end());
    std::optional<std::string> ids;
    for (const char* f : {"usr/share/misc/pci.ids", "usr/share/hwdata/pci.ids", "usr/share/pci.ids"})
        if ((ids = read_file(root / f))) break;
    std::vector<std::string> out;
    for (const auto& [n, card] : cards) {
        const auto vendor_text = read_file(card / "device/vendor");
        const auto device_text = read_file(card / "device/device");
        // A device without both ids can't be looked up or labelled. It is skipped and does not
        // clear `all_named`.
        if (!vendor_text || !device_text) continue;
        const unsigned vendor = parse_hex(*vendor_text), device = parse_hex(*device_text);
        PciNames names = ids ? pci_names(*ids, vendor, device) : PciNames{};
        std::string label;
        if (!names.vendor.empty() && !names.device.empty()) {
            label = names.vendor + " " + names.device;
        } else {
            all_named = false;
            std::string driver;
            if (auto uevent = read_file(card / "device/uevent"))
                for (const auto& line : lines_of(*uevent))
                    if (line.rfind("DRIVER=", 0) == 0) driver = trim(line.substr(7));
            const std::string id = hex4(vendor) + ":" + hex4(device);
            // With an unknown vendor the label is "driver (1234:abcd)", or the ids alone when
            // there is no driver; with a known vendor it is "Vendor [1234:abcd]".
            label = names.vendor.empty() ? (driver.empty() ? id : driver + " (" + id + ")")
                                         : names.vendor + " [" + id + "]";
        }
        // Cards with the same label are listed once, so two identical cards give one entry.
        if (std::find(out.begin(), out.end(), label) == out.end()) out.push_back(label);
    }
    return out;
}

std::optional<std::string> find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream in(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(in, dir, ':')) {
        // An empty PATH entry traditionally means the current directory; it is ignored here, so a
        // program is not picked up from there.
        if (dir.empty()) continue;
        const fs::path p = fs::path(dir) / name;
        if (::access(p.c_str(), X_OK) == 0) return p.string();
    }
    return std::nullopt;
}

// The standard output of `program` (no arguments), waited for 3 s at most.
std::optional<std::string> capture(const std::string& program) {
    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copy made as descriptor
    // 1 stays open there.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    bool timed_out = false;
    for (;;) {
        // Computed again each round, so the 3 seconds cover the whole reading and a program that
        // keeps printing can't extend them.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            // poll gives 0 when the time ran out and a negative value on an error; only the first
            // leads to killing the child.
            timed_out = r == 0;
            break;
        }
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the output. It can arrive because the parent closed its own write end
        // above; otherwise the pipe would stay open.
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    // Killed before the wait below, which would otherwise last as long as the program does.
    if (timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    // The child is waited for on the failure paths too, so it doesn't remain as a zombie. A signal
    // just restarts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Output from a program that timed out, crashed or returned an error is dropped, even when
    // part of it was read.
    if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

std::vector<std::string> lspci_adapters() {
    std::vector<std::string> out;
    const auto lspci = find_program("lspci");
    if (!lspci) return out;
    const auto text = capture(*lspci);
    if (!text) return out;
    for (const auto& line : lines_of(*text)) {
        // A line looks like "01:00.0 VGA compatible controller: Name", and the name is what
        // follows the class. Other devices match none of the three classes.
        for (const char* cls : {" VGA compatible controller: ", " 3D controller: ", " Display controller: "}) {
            const auto at = line.find(cls);
            if (at == std::string::npos) continue;
            const std::string name = trim(line.substr(at + std::char_traits<char>::length(cls)));
            if (!name.empty()) out.push_back(name);
            break;
        }
    }
    return out;
}

}  // namespace

SystemInfo read_system_info(const fs::path& root) {
    SystemInfo info;
    std::error_code ec;
    // Compares the directories themselves, not their spelling, so another path to "/" also counts.
    // If the comparison fails, the result is false and only files are used.
    const bool this_machine = fs::equivalent(root, "/", ec);
    struct utsname u{};
    const bool have_uname = this_machine && ::uname(&u) == 0;

    // The kernel's release and the machine type.
    std::optional<std::string> kernel;
    if (auto t = read_file(root / "proc/sys/kernel/osrelease"); t && !trim(*t).empty()) kernel = trim(*t);
    else if (have_uname) kernel = u.release;
    if (have_uname) info.machine = u.machine;
    else if (auto t = read_file(root / "proc/sys/kernel/arch"); t && !trim(*t).empty()) info.machine = trim(*t);

    // The distribution; without os-release the kernel's name and release, as uname gives them.
    const auto rel = read_os_release(root);
    if (auto it = rel.find("PRETTY_NAME"); it != rel.end() && !it->second.empty()) {
        info.system = it->second;
    } else if (auto name = rel.find("NAME"); name != rel.end() && !name->second.empty()) {
        info.system = name->second;
        // The version is filled in only beside a plain NAME; with PRETTY_NAME `release` is left
        // unset.
        if (auto v = rel.find("VERSION_ID"); v != rel.end() && !v->second.empty()) info.release = v->second;
    } else if (kernel) {
        info.system = have_uname ? std::string(u.sysname) : std::string("Linux");
        info.release = kernel;
    }
    info.version = kernel;

    // Processor: its model and the number of logical processors.
    if (auto cpuinfo = read_file(root / "proc/cpuinfo")) {
        std::string model, hardware;
        unsigned count = 0;
        for (const auto& line : lines_of(*cpuinfo)) {
            const auto [key, value] = split_colon(line);
            if (key == "processor") ++count;
            else if ((key == "model name" || key == "cpu model") && model.empty()) model = value;
            else if (key == "Hardware" && hardware.empty()) hardware = value;
        }
        // "Hardware" is a fallback for a cpuinfo that has no model line. Both keep their first
        // value, as the model is repeated for each processor.
        info.cpu = model.empty() ? hardware : model;
        if (count > 0) info.logical_processors = count;
    }
    if (!info.logical_processors && this_machine) {
        const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
        if (n > 0) info.logical_processors = static_cast<unsigned>(n);
    }

    // Graphics adapters.
    bool all_named = true;
    info.gpus = drm_adapters(root, all_named);
    // lspci is asked when no card was found or one lacks its full name. Its list replaces the
    // first one entirely, and an empty answer keeps what was there.
    if (this_machine && (info.gpus.empty() || !all_named)) {
        if (auto named = lspci_adapters(); !named.empty()) info.gpus = std::move(named);
    }

    // Memory.
    if (auto meminfo = read_file(root / "proc/meminfo")) {
        for (const auto& line : lines_of(*meminfo)) {
            const auto [key, value] = split_colon(line);
            if (key != "MemTotal") continue;
            try {
                // stoull stops at the blank before the unit: "16384 kB" gives 16384, times 1024 is
                // 16777216 bytes. A value that isn't a number leaves the field as it was.
                const unsigned long long kib = std::stoull(value);
                info.total_memory_bytes = kib * 1024ull;
            } catch (...) {
            }
            break;
        }
    }
    return info;
}

SystemInfo LinuxOs::system_info() const {
    fs::path root = "/";
    // The variable points the reading at another directory tree; unset or empty means the running
    // system.
    if (auto r = getenv("ORVANTHELIS_SYSINFO_ROOT"); r && !r->empty()) root = *r;
    return read_system_info(root);
}

}  // namespace orvan::platform
