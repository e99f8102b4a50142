// The drive table off Windows: ORVANTHELIS_DRIVES, or the dosdevices links of the Wine prefix.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/linux/linux_os.h"
#include "platform/linux/wine_prefix.h"

namespace orvan::platform {

namespace fs = std::filesystem;

std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

namespace {

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

int letter_index(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return -1;
}

// "C=/path;D=/other": entries that are not "<letter>[:]=<absolute path>" are ignored.
void parse_drive_list(const std::string& list, DriveTable& table) {
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        const std::string entry = list.substr(start, end - start);
        start = end + 1;
        const auto eq = entry.find('=');
        if (eq == std::string::npos) continue;
        std::string letter = trim(entry.substr(0, eq));
        if (letter.size() == 2 && letter[1] == ':') letter.pop_back();
        const std::string folder = trim(entry.substr(eq + 1));
        if (letter.size() != 1 || folder.empty() || folder.front() != '/') continue;
        const int idx = letter_index(letter[0]);
        if (idx < 0) continue;
        table[static_cast<size_t>(idx)] = fs::path(folder).lexically_normal();
    }
}

void read_dosdevices(const fs::path& prefix, DriveTable& table) {
    const fs::path dosdevices = prefix / "dosdevices";
    std::error_code ec;
    for (fs::directory_iterator it(dosdevices, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != 2 || name[1] != ':') continue;
        const int idx = letter_index(name[0]);
        if (idx < 0) continue;
        std::error_code lec;
        fs::path target = fs::read_symlink(it->path(), lec);
        if (lec)
            target = it->path();  // a plain folder serves as the drive itself
        else if (target.is_relative())
            target = (dosdevices / target).lexically_normal();
        table[static_cast<size_t>(idx)] = target;
    }
}

bool is_sep(char c) { return c == '\\' || c == '/'; }

// The entry of `dir` named `name`, matched without regard to ASCII letter case when the exact
// name does not exist (Windows paths ignore case, this file system does not).
fs::path child_ignoring_case(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    fs::path exact = dir / name;
    if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
    const std::string wanted = ascii_lower(name);
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (ascii_lower(it->path().filename().string()) == wanted) return it->path();
    }
    return exact;
}

// The non-empty components of a path ("/" counts as one).
std::vector<std::string> components(const fs::path& p) {
    std::vector<std::string> out;
    for (const auto& part : p) {
        std::string s = part.string();
        if (!s.empty() && s != ".") out.push_back(std::move(s));
    }
    return out;
}

// The path with its links resolved, or its folder's when the file itself is missing (the name
// kept as written); lexically normal when neither exists.
fs::path resolved(const fs::path& p) {
    const fs::path normal = p.lexically_normal();
    auto real = [](const fs::path& q) -> std::optional<fs::path> {
        char* r = ::realpath(q.c_str(), nullptr);
        if (!r) return std::nullopt;
        fs::path out(r);
        std::free(r);
        return out;
    };
    if (auto r = real(normal)) return *r;
    if (normal.has_relative_path() && normal.has_filename())
        if (auto r = real(normal.parent_path())) return *r / normal.filename();
    return normal;
}

// The drive table with each folder's components as written and with links resolved, as read
// at one moment. Reading the table lists the prefix's dosdevices; a snapshot is reused while
// what it was read from is unchanged (and for a short while at most), so that keying a whole
// library costs one look at that folder per path, not a listing.
struct DriveSnapshot {
    std::string source;  // what the table was read from
    std::chrono::steady_clock::time_point taken;
    DriveTable table;
    std::array<std::vector<std::string>, 26> lexical, real;
};

constexpr auto kSnapshotMaxAge = std::chrono::seconds(2);

std::string snapshot_source(const Os& os) {
    if (auto list = os.getenv("ORVANTHELIS_DRIVES")) return "env:" + *list;
    auto prefix = wine_prefix(os);
    if (!prefix) return "none";
    std::error_code ec;
    const auto stamp = fs::last_write_time(*prefix / "dosdevices", ec);
    return "prefix:" + prefix->string() + ":" + (ec ? std::string("-") : std::to_string(stamp.time_since_epoch().count()));
}

std::shared_ptr<const DriveSnapshot> drive_snapshot(const Os& os) {
    static std::mutex mutex;
    static std::shared_ptr<const DriveSnapshot> last;
    std::string source = snapshot_source(os);
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex);
        if (last && last->source == source && now - last->taken < kSnapshotMaxAge) return last;
    }
    auto snap = std::make_shared<DriveSnapshot>();
    snap->source = std::move(source);
    snap->taken = now;
    snap->table = drive_table(os);
    for (size_t i = 0; i < snap->table.size(); ++i) {
        if (snap->table[i].empty()) continue;
        snap->lexical[i] = components(snap->table[i].lexically_normal());
        snap->real[i] = components(resolved(snap->table[i]));
    }
    std::lock_guard lock(mutex);
    last = snap;
    return snap;
}

struct DriveMatch {
    int letter = -1;
    size_t depth = 0;  // components of the drive's folder
};

// The deepest drive whose folder (components as `roots` holds them) holds `path`.
DriveMatch deepest_drive(const std::array<std::vector<std::string>, 26>& roots, const std::vector<std::string>& path) {
    DriveMatch best;
    for (size_t i = 0; i < roots.size(); ++i) {
        const auto& root = roots[i];
        if (root.empty() || root.size() > path.size() || (best.letter >= 0 && root.size() <= best.depth)) continue;
        if (std::equal(root.begin(), root.end(), path.begin())) best = {static_cast<int>(i), root.size()};
    }
    return best;
}

}  // namespace

std::optional<fs::path> wine_prefix(const Os& os) {
    if (auto p = os.getenv("WINEPREFIX"); p && !p->empty()) return fs::path(*p);
    if (auto home = os.home_dir()) return *home / ".wine";
    return std::nullopt;
}

DriveTable drive_table(const Os& os) {
    DriveTable table;
    if (auto list = os.getenv("ORVANTHELIS_DRIVES")) {
        parse_drive_list(*list, table);
        return table;
    }
    if (auto prefix = wine_prefix(os)) read_dosdevices(*prefix, table);
    return table;
}

std::vector<std::string> LinuxOs::drive_roots() const {
    const DriveTable& table = drive_snapshot(*this)->table;
    std::vector<std::string> roots;
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].empty()) continue;
        std::error_code ec;
        if (fs::is_directory(table[i], ec)) roots.push_back(std::string(1, char('A' + i)) + ":/");
    }
    return roots;
}

std::optional<fs::path> LinuxOs::from_windows_path(const std::string& win_path) const {
    if (win_path.size() < 2 || win_path[1] != ':') return std::nullopt;
    const int idx = letter_index(win_path[0]);
    if (idx < 0) return std::nullopt;
    fs::path out = drive_snapshot(*this)->table[static_cast<size_t>(idx)];
    if (out.empty()) return std::nullopt;
    // Components, with "." dropped and ".." stopping at the drive's root as Windows does.
    std::vector<std::string> parts;
    size_t i = 2;
    while (i < win_path.size()) {
        while (i < win_path.size() && is_sep(win_path[i])) ++i;
        size_t j = i;
        while (j < win_path.size() && !is_sep(win_path[j])) ++j;
        if (j > i) {
            std::string part = win_path.substr(i, j - i);
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (part != "." && part.find('\0') == std::string::npos) {
                parts.push_back(std::move(part));
            }
        }
        i = j;
    }
    for (const auto& part : parts) out = child_ignoring_case(out, part);
    return out;
}

std::optional<std::string> LinuxOs::to_windows_path(const fs::path& native) const {
    if (!native.is_absolute()) return std::nullopt;
    const auto snap = drive_snapshot(*this);
    // Links resolved on both sides first, so that every spelling of one file gives one answer;
    // then as written (a folder of a drive that links out of every drive).
    auto path = components(resolved(native));
    DriveMatch m = deepest_drive(snap->real, path);
    if (m.letter < 0) {
        path = components(native.lexically_normal());
        m = deepest_drive(snap->lexical, path);
    }
    if (m.letter < 0) return std::nullopt;
    std::string out(1, static_cast<char>('A' + m.letter));
    out += ":\\";
    for (size_t i = m.depth; i < path.size(); ++i) {
        if (i > m.depth) out += '\\';
        out += path[i];
    }
    return out;
}

}  // namespace orvan::platform
