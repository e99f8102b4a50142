#include "core/view/filter.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_set>

#include "core/utils/parallel.h"
#include "core/utils/text.h"
#include "core/view/search.h"

namespace orvan::view {

namespace {


constexpr std::array<Chip, kChipCount> kChips = {{
    {"Tous", ""},
    {"Favoris", "fav"},
    {"Steam", "Steam"},
    {"Epic", "Epic"},
    {"GOG", "GOG"},
    {"Ubisoft", "Ubisoft"},
    {"Battle.net", "Battle.net"},
    {"Xbox", "Xbox"},
    {"Rockstar", "Rockstar"},
    {"Origin/EA", "Origin/EA"},
    {"Windows", "Windows"},
    {"Custom", "Custom"},
    {"Récents", "recent"},
    {"Plus joués", "top"},
}};
constexpr size_t kFirstPlatformChip = 2, kEndPlatformChip = 12, kRecentChip = 12, kTopChip = 13;
static_assert(kChips[kFirstPlatformChip].key == "Steam" &&
              kChips[kEndPlatformChip - 1].key == "Custom");
static_assert(kChips[kRecentChip].key == "recent" && kChips[kTopChip].key == "top");

constexpr std::array<std::string_view, kSortEntryCount> kSortEntries = {
    "Nom (A→Z)",  "Favoris d'abord", "Derniers joués",
    "Plus joués", "Temps joué",      "Ajoutés récemment",
};

constexpr double kFallbackCutoff = 0.5;
constexpr size_t kFallbackMaxNames = 30;

using library::RecordSummary;

bool chip_rule(const RecordSummary& s, std::string_view key) {
    if (key.empty()) return true;
    if (key == "fav") return s.favorite;
    if (key == "recent") return !s.last_played().empty();
    if (key == "top") return s.play_count != 0;
    if (key == kNeverChipKey) return s.play_count == 0;
    return s.platform() == key;
}

// The platform chip of a platform name, kEndPlatformChip for none: one comparison, chosen by
// the name's length and first letter.
constexpr size_t platform_chip(std::string_view p) {
    size_t i = kEndPlatformChip;
    switch (p.size()) {
        case 3: i = 4; break;                        // GOG
        case 4: i = p[0] == 'E' ? 3 : 7; break;      // Epic, Xbox
        case 5: i = 2; break;                        // Steam
        case 6: i = 11; break;                       // Custom
        case 7: i = p[0] == 'U' ? 5 : 10; break;     // Ubisoft, Windows
        case 8: i = 8; break;                        // Rockstar
        case 9: i = 9; break;                        // Origin/EA
        case 10: i = 6; break;                       // Battle.net
        default: return kEndPlatformChip;
    }
    return p == kChips[i].key ? i : kEndPlatformChip;
}
static_assert([] {
    for (size_t i = kFirstPlatformChip; i < kEndPlatformChip; ++i)
        if (platform_chip(kChips[i].key) != i) return false;
    return platform_chip("Steam Web") == kEndPlatformChip && platform_chip("steam") == kEndPlatformChip;
}());

void count_game(const RecordSummary& s, ChipCounts& c) {
    ++c.by_chip[0];
    if (s.favorite) ++c.by_chip[1];
    const size_t chip = platform_chip(s.platform());
    if (chip != kEndPlatformChip) ++c.by_chip[chip];
    if (!s.last_played().empty()) ++c.by_chip[kRecentChip];
    if (s.play_count > 0) ++c.by_chip[kTopChip];
    if (s.play_count == 0) ++c.never;
}

bool parent_matches(const RecordSummary& s, const std::optional<std::string>& cur_folder) {
    return s.parent() == (cur_folder ? std::string_view(*cur_folder) : std::string_view());
}

bool profile_matches(const RecordSummary& s, std::string_view profile) {
    if (profile.empty() || profile == kAllProfile) return true;
    std::string_view own = s.profile();
    if (own.empty()) own = kAllProfile;
    return own == profile;
}

// The summary of a record (made fresh beforehand by refresh_summaries); an empty one for a hole.
const RecordSummary& summary_of(const GamePtr& g) {
    static const RecordSummary kNone;
    return g ? g->summary() : kNone;
}

// Makes the summaries of changed records again on this thread, before runs read them side by
// side.
void refresh_summaries(const Games& games) {
    for (const GamePtr& g : games)
        if (g && g->summary_stale()) g->summary();
}

// One kept record with the key its sort reads.
struct Kept {
    const GamePtr* ptr = nullptr;
    bool folder = false;
    bool has_prefix = false;  // `prefix` read already (see Collector::keep_with_prefix)
    long long num = 0;        // the mode's number (see Collector::keep)
    std::string_view text;    // the name's sort key, or `last_played` for "Derniers joués"
    std::uint64_t prefix[2] = {0, 0};
};

// The sort keys of one record, compact so that most comparisons stay inside the array: a number,
// then a text whose first 16 bytes are kept as two big-endian integers (same order as the bytes).
struct SortEntry {
    long long num = 0;
    std::uint64_t prefix[2] = {0, 0};
    std::string_view text;
    const Kept* kept = nullptr;
};

std::uint64_t prefix_of(std::string_view s, size_t from) {
    std::uint64_t p = 0;
    for (size_t i = from; i < from + 8; ++i)
        p = (p << 8) | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0u);
    return p;
}

bool key_less(const SortEntry& a, const SortEntry& b) {
    if (a.num != b.num) return a.num < b.num;
    if (a.prefix[0] != b.prefix[0]) return a.prefix[0] < b.prefix[0];
    if (a.prefix[1] != b.prefix[1]) return a.prefix[1] < b.prefix[1];
    return a.text < b.text;
}

// Collects the kept records of a pass with their sort keys, read while each record is at hand,
// then gives them back sorted: folders by name first, then the games by the mode.
class Collector {
public:
    explicit Collector(SortMode mode) : m_mode(mode) {}

    bool empty() const { return m_kept.empty(); }
    void reserve(size_t n) { m_kept.reserve(n); }
    size_t size() const { return m_kept.size(); }
    const std::vector<Kept>& kept() const { return m_kept; }

    // Keeps a record; its summary must outlive `finish` (the keys point into it).
    void keep(const GamePtr& g, const RecordSummary& s, bool folder) {
        Kept k;
        k.ptr = &g;
        k.folder = folder;
        k.text = s.name_key();
        if (!folder) {
            switch (m_mode) {
                case SortMode::Name:
                    break;
                case SortMode::FavoritesFirst:
                    k.num = s.favorite ? 0 : 1;
                    break;
                case SortMode::LastPlayed:
                    k.num = s.last_played_missing ? 1 : 0;
                    k.text = s.last_played();
                    break;
                case SortMode::MostPlayed:
                    k.num = s.play_count;
                    break;
                case SortMode::PlayTime:
                    k.num = s.play_time_sec;
                    break;
                case SortMode::RecentlyAdded:
                    k.num = s.added_ts;
                    break;
            }
        }
        m_kept.push_back(k);
        m_folders += folder ? 1 : 0;
    }

    // As `keep`, with the first bytes of the sort text read now: a whole library about to be
    // sorted is kept in runs side by side, and reading each record's text there (one cache miss
    // each in a large library) spares the sort's single thread from it.
    void keep_with_prefix(const GamePtr& g, const RecordSummary& s, bool folder) {
        keep(g, s, folder);
        Kept& k = m_kept.back();
        k.prefix[0] = prefix_of(k.text, 0);
        k.prefix[1] = prefix_of(k.text, 8);
        k.has_prefix = true;
    }

    // Takes the kept records of `other`, after this one's.
    void absorb(const Collector& other) {
        m_kept.insert(m_kept.end(), other.m_kept.begin(), other.m_kept.end());
        m_folders += other.m_folders;
    }

    // The sorted records; `folder_count` gets how many folders lead.
    Games finish(bool sort_desc, size_t& folder_count) {
        std::vector<SortEntry> folders, games;
        sorted(sort_desc, folders, games);
        folder_count = folders.size();
        Games out;
        out.reserve(m_kept.size());
        for (const SortEntry& e : folders) out.push_back(*e.kept->ptr);
        for (const SortEntry& e : games) out.push_back(*e.kept->ptr);
        return out;
    }

    // The places in `games` of the sorted records of `runs` (the kept ones point into it), taken
    // one run after the other (a whole library kept in runs side by side): each run's sort
    // entries are made side by side at their places, with no join of the runs first.
    // `folder_count` gets how many folders lead; `mode`: the runs' sort mode.
    static std::vector<std::uint32_t> finish_places_of(const std::deque<Collector>& runs, SortMode mode,
                                                       const Games& games, bool sort_desc,
                                                       size_t& folder_count) {
        std::vector<size_t> folder_at(runs.size() + 1, 0), entry_at(runs.size() + 1, 0);
        for (size_t r = 0; r < runs.size(); ++r) {
            folder_at[r + 1] = folder_at[r] + runs[r].m_folders;
            entry_at[r + 1] = entry_at[r] + runs[r].m_kept.size() - runs[r].m_folders;
        }
        std::vector<SortEntry> folders(folder_at.back()), entries(entry_at.back());
        parallel::for_parts(runs.size(), runs.size(), [&](size_t, size_t begin, size_t end) {
            for (size_t r = begin; r < end; ++r) {
                size_t f = folder_at[r], e = entry_at[r];
                for (const Kept& k : runs[r].m_kept) (k.folder ? folders[f++] : entries[e++]) = entry_of(k);
            }
        });
        sort_both(mode, sort_desc, folders, entries);
        folder_count = folders.size();
        std::vector<std::uint32_t> out(folders.size() + entries.size());
        for (size_t i = 0; i < folders.size(); ++i)
            out[i] = static_cast<std::uint32_t>(folders[i].kept->ptr - games.data());
        const size_t parts = parallel::part_count(entries.size(), 20000, 5000);
        parallel::for_parts(entries.size(), parts, [&](size_t, size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i)
                out[folders.size() + i] = static_cast<std::uint32_t>(entries[i].kept->ptr - games.data());
        });
        return out;
    }

private:
    static SortEntry entry_of(const Kept& k) {
        SortEntry e;
        e.kept = &k;
        e.text = k.text;
        e.num = k.num;
        e.prefix[0] = k.has_prefix ? k.prefix[0] : prefix_of(e.text, 0);
        e.prefix[1] = k.has_prefix ? k.prefix[1] : prefix_of(e.text, 8);
        return e;
    }

    void sorted(bool sort_desc, std::vector<SortEntry>& folders, std::vector<SortEntry>& games) const {
        folders.reserve(m_folders);
        games.reserve(m_kept.size() - m_folders);
        for (const Kept& k : m_kept) (k.folder ? folders : games).push_back(entry_of(k));
        sort_both(m_mode, sort_desc, folders, games);
    }

    static void sort_both(SortMode mode, bool sort_desc, std::vector<SortEntry>& folders,
                          std::vector<SortEntry>& games) {
        sort_entries(folders, false, sort_desc);
        sort_entries(games, mode != SortMode::Name && mode != SortMode::FavoritesFirst, sort_desc);
    }

    // Stable in both directions: ties keep their order. The keys are (name) and
    // (not favourite, name) from the smallest, (missing, last_played) and (number, name) from
    // the largest in the natural order; the direction reverses it.
    static void sort_entries(std::vector<SortEntry>& v, bool natural_desc, bool sort_desc) {
        if (natural_desc != sort_desc)
            stable_sort_in_parts(
                v, [](const SortEntry& a, const SortEntry& b) { return key_less(b, a); });
        else
            stable_sort_in_parts(v, key_less);
    }

    // A stable sort; many entries are sorted in parts side by side, then merged pairwise (a
    // merge keeps the earlier part's entries first among equals, so the whole stays stable).
    // Each round of merges is cut into pieces of about the same size, merged side by side: the
    // last rounds would otherwise merge most of the entries on one or two threads.
    template <typename Less>
    static void stable_sort_in_parts(std::vector<SortEntry>& v, Less less) {
        const size_t parts = parallel::part_count(v.size(), 20000, 5000);
        if (parts == 1) {
            std::stable_sort(v.begin(), v.end(), less);
            return;
        }
        const size_t per = (v.size() + parts - 1) / parts;
        std::vector<size_t> bounds;
        for (size_t b = 0; b < v.size(); b += per) bounds.push_back(b);
        bounds.push_back(v.size());
        parallel::for_parts(
            bounds.size() - 1, bounds.size() - 1, [&](size_t, size_t begin, size_t end) {
                for (size_t k = begin; k < end; ++k)
                    std::stable_sort(v.begin() + bounds[k], v.begin() + bounds[k + 1], less);
            });
        std::vector<SortEntry> into(v.size());
        while (bounds.size() > 2) {
            // Piece p of the round writes into[p * per, (p + 1) * per) (the last one less): the
            // pairs it covers, each merged from where the stable merge of that pair is there.
            parallel::for_parts(parts, parts, [&](size_t, size_t begin, size_t end) {
                for (size_t piece = begin; piece < end; ++piece)
                    merge_piece(v, into, bounds, std::min(v.size(), piece * per),
                                std::min(v.size(), (piece + 1) * per), less);
            });
            v.swap(into);
            std::vector<size_t> merged{0};
            for (size_t k = 2; k < bounds.size(); k += 2) merged.push_back(bounds[k]);
            if ((bounds.size() - 1) % 2) merged.push_back(bounds.back());
            bounds.swap(merged);
        }
    }

    // How many of the first `t` entries of the stable merge of sorted runs a and b come from a
    // (a's entries first among equals).
    template <typename Less>
    static size_t merge_split(const SortEntry* a, size_t na, const SortEntry* b, size_t nb, size_t t, Less less) {
        size_t lo = t > nb ? t - nb : 0, hi = std::min(t, na);
        while (lo < hi) {
            const size_t i = lo + (hi - lo) / 2;  // a[i] is before b[t - i - 1]: more of a
            if (!less(b[t - i - 1], a[i]))
                lo = i + 1;
            else
                hi = i;
        }
        return lo;
    }

    // Writes out[from, to) of one round: the pairs of runs (bounds[2k], bounds[2k+1],
    // bounds[2k+2]) merged, a last run without a pair copied.
    template <typename Less>
    static void merge_piece(const std::vector<SortEntry>& v, std::vector<SortEntry>& out,
                            const std::vector<size_t>& bounds, size_t from, size_t to, Less less) {
        for (size_t k = 0; k + 1 < bounds.size() && from < to; k += 2) {
            const size_t lo = bounds[k];
            const size_t mid = bounds[k + 1];
            const size_t hi = k + 2 < bounds.size() ? bounds[k + 2] : mid;
            if (hi <= from) continue;
            if (lo >= to) break;
            const size_t a = std::max(from, lo) - lo, b = std::min(to, hi) - lo;  // in the pair
            const SortEntry* left = v.data() + lo;
            const SortEntry* right = v.data() + mid;
            const size_t nl = mid - lo, nr = hi - mid;
            const size_t ia = merge_split(left, nl, right, nr, a, less);
            const size_t ib = merge_split(left, nl, right, nr, b, less);
            std::merge(left + ia, left + ib, right + (a - ia), right + (b - ib), out.begin() + static_cast<std::ptrdiff_t>(lo + a), less);
            from = hi;
        }
    }

    SortMode m_mode;
    std::vector<Kept> m_kept;
    size_t m_folders = 0;  // how many of m_kept are folders
};

}  // namespace

const std::array<Chip, kChipCount>& chip_table() {
    return kChips;
}

const Chip* chip_for_key(std::string_view key) {
    for (const Chip& c : kChips)
        if (c.key == key) return &c;
    return nullptr;
}

std::string_view chip_base_caption(std::string_view caption) {
    const size_t p = caption.find(" (");
    return p == std::string_view::npos ? caption : caption.substr(0, p);
}

std::string chip_caption_with_count(std::string_view caption, long long count) {
    std::string out(chip_base_caption(caption));
    out += " (";
    out += std::to_string(count);
    out += ')';
    return out;
}

bool chip_ok(const GameRecord& g, std::string_view key) {
    return chip_rule(g.summary(), key);
}

long long ChipCounts::for_key(std::string_view key) const {
    if (key == kNeverChipKey) return never;
    for (size_t i = 0; i < kChips.size(); ++i)
        if (kChips[i].key == key) return by_chip[i];
    return 0;
}

ChipCounts count_chips(const Games& games) {
    ChipCounts c;
    std::string scratch;
    for (const GamePtr& g : games) {
        if (!g) continue;
        const RecordSummary& s = g->summary();
        if (!s.is_folder) count_game(s, c);
    }
    return c;
}

const std::array<std::string_view, kSortEntryCount>& sort_entries() {
    return kSortEntries;
}

SortMode sort_mode_from_text(std::string_view text) {
    if (text.starts_with("Plus joués")) return SortMode::MostPlayed;
    if (text.starts_with("Derniers joués")) return SortMode::LastPlayed;
    if (text.starts_with("Favoris")) return SortMode::FavoritesFirst;
    if (text.starts_with("Temps joué")) return SortMode::PlayTime;
    if (text.starts_with("Ajoutés récemment")) return SortMode::RecentlyAdded;
    return SortMode::Name;
}

std::string_view sort_dir_text(bool sort_desc) {
    return sort_desc ? "↓" : "↑";
}
std::string_view sort_dir_tooltip(bool sort_desc) {
    return sort_desc ? "Ordre décroissant" : "Ordre croissant";
}

std::string normalize_query(std::string_view search_text) {
    return text::lower(text::strip(search_text));
}

bool _parent_ok(const GameRecord& g, const std::optional<std::string>& cur_folder) {
    return parent_matches(g.summary(), cur_folder);
}

bool profile_ok(const GameRecord& g, std::string_view profile) {
    return profile_matches(g.summary(), profile);
}

bool _smart_search_match(const GameRecord& g, std::string_view query) {
    const SearchQuery q(query);
    if (q.empty()) return true;
    const RecordSummary& s = g.summary();
    LazyLower tags = LazyLower::lowered(s.tags_lower());
    LazyLower platform = LazyLower::lowered(s.platform_lower());
    return q.matches(s.lower_name(), tags, platform);
}

namespace {

// Libraries from this size on are filtered in runs side by side, of at least so many records, up
// to this many at once. Below it one thread is quicker: with the summaries a 10k pass is about a
// millisecond, and waking threads on a busy machine costs as much.
constexpr size_t kParallelFrom = 20000;
constexpr size_t kMinRecordsPerRun = 2500;
constexpr unsigned kMaxRuns = 8;

// How many runs a pass over `n` records is cut into (1: this thread alone).
size_t run_count(size_t n) {
    return parallel::part_count(n, kParallelFrom, kMinRecordsPerRun, kMaxRuns);
}

// The selection of records [begin, end): their chip counts and the records kept.
void select_range(const Games& games, size_t begin, size_t end, const FilterInputs& in,
                  const SearchQuery& query, const std::optional<std::string>& folder,
                  Collector& kept, ChipCounts& counts) {
    const std::string_view shown = folder ? std::string_view(*folder) : std::string_view();
    const bool any_profile = in.profile.empty() || in.profile == kAllProfile;
    const bool any_chip = in.chip.empty();
    for (size_t i = begin; i < end; ++i) {
        const GamePtr& g = games[i];
        if (!g) continue;
        const RecordSummary& s = g->summary();
        if (!s.is_folder) count_game(s, counts);

        if (s.parent() != shown || (!any_profile && !profile_matches(s, in.profile))) continue;
        if (!any_chip && !s.is_folder && !chip_rule(s, in.chip)) continue;
        if (!query.empty()) {
            LazyLower tags = LazyLower::lowered(s.tags_lower());
            LazyLower plat = LazyLower::lowered(s.platform_lower());
            if (!query.matches(s.lower_name(), tags, plat)) continue;
        }
        kept.keep(g, s, s.is_folder);
    }
}

void add_counts(ChipCounts& into, const ChipCounts& c) {
    for (size_t i = 0; i < into.by_chip.size(); ++i) into.by_chip[i] += c.by_chip[i];
    into.never += c.never;
}

// ---- the library's order for a sort, kept from one pass to the next ----------------------------

// Below this many records, the kept ones are always sorted themselves.
constexpr size_t kOrderFrom = 2000;

// What an order was made from: the vector, its records in order, and the last revision handed
// out (any record made or changed anywhere since gives another).
struct OrderKey {
    const GamePtr* base = nullptr;
    size_t size = 0;
    std::uint64_t records = 0;  // the records' addresses in order, hashed
    std::uint64_t revision = 0;
    SortMode mode = SortMode::Name;
    bool desc = false;
    bool operator==(const OrderKey&) const = default;
};

OrderKey order_key(const Games& games, SortMode mode, bool desc) {
    OrderKey k;
    k.base = games.data();
    k.size = games.size();
    k.revision = library::last_record_revision();
    k.mode = mode;
    k.desc = desc;
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the addresses
    for (const GamePtr& g : games) {
        h ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(g.get()));
        h *= 1099511628211ull;
    }
    k.records = h;
    return k;
}

// Every record's place in the vector, in the order of one sort (folders by name first).
struct LibraryOrder {
    OrderKey key;
    size_t folders = 0;  // how many of `places` are folders
    std::vector<std::uint32_t> places;
};

std::mutex g_order_mutex;
std::shared_ptr<const LibraryOrder> g_order;  // the last one made (guarded by g_order_mutex)

// The library's order for `key` (made from `games`), kept for the passes that follow.
std::shared_ptr<const LibraryOrder> make_order(const Games& games, const OrderKey& key) {
    auto made = std::make_shared<LibraryOrder>();
    made->key = key;
    refresh_summaries(games);
    // Every record's keys gathered in runs side by side, joined in order.
    const size_t runs = run_count(games.size());
    std::deque<Collector> parts;
    for (size_t k = 0; k < runs; ++k) parts.emplace_back(key.mode);
    parallel::for_parts(games.size(), runs, [&](size_t run, size_t begin, size_t end) {
        parts[run].reserve(end - begin);
        for (size_t i = begin; i < end; ++i) {
            const GamePtr& g = games[i];
            if (!g) continue;
            const RecordSummary& s = g->summary();
            parts[run].keep_with_prefix(g, s, s.is_folder);
        }
    });
    made->places = Collector::finish_places_of(parts, key.mode, games, key.desc, made->folders);
    std::lock_guard lock(g_order_mutex);
    g_order = made;
    return made;
}

// The kept records in their sorted order: read from the library's order when one for this very
// library is at hand (or worth making: the view holds a good part of a large library), else
// sorted themselves. A stable sort of part of the records is that part of the stable sort of
// them all, so both give the same.
Games ordered(const Games& games, Collector& kept, SortMode mode, bool desc, PassOrder how,
              size_t& folder_count) {
    const size_t n = games.size();
    if (how == PassOrder::SortKept || n < kOrderFrom || n > UINT32_MAX || kept.size() * 16 < n)
        return kept.finish(desc, folder_count);
    const OrderKey key = order_key(games, mode, desc);
    std::shared_ptr<const LibraryOrder> order;
    {
        std::lock_guard lock(g_order_mutex);
        if (g_order && g_order->key == key) order = g_order;
    }
    if (!order) {
        if (kept.size() * 4 < n) return kept.finish(desc, folder_count);
        order = make_order(games, key);
    }
    std::vector<char> marked(n, 0);
    for (const Kept& k : kept.kept()) marked[static_cast<size_t>(k.ptr - games.data())] = 1;
    // The kept records in the order's sequence, written in runs side by side: each run counts
    // its own first, so that every run knows where its records go (copying a record's pointer
    // touches the record: the copies are the long part).
    const std::vector<std::uint32_t>& places = order->places;
    const size_t runs = run_count(places.size());
    const size_t per = (places.size() + runs - 1) / runs;
    std::vector<size_t> starts(runs + 1, 0);
    folder_count = 0;
    for (size_t pos = 0; pos < order->folders; ++pos) folder_count += marked[places[pos]] ? 1 : 0;
    parallel::for_parts(runs, runs, [&](size_t, size_t begin, size_t end) {
        for (size_t r = begin; r < end; ++r) {
            size_t c = 0;
            for (size_t pos = r * per; pos < std::min(places.size(), (r + 1) * per); ++pos) c += marked[places[pos]] ? 1 : 0;
            starts[r + 1] = c;
        }
    });
    for (size_t r = 0; r < runs; ++r) starts[r + 1] += starts[r];
    Games out(starts[runs]);
    parallel::for_parts(runs, runs, [&](size_t, size_t begin, size_t end) {
        for (size_t r = begin; r < end; ++r) {
            size_t at = starts[r];
            for (size_t pos = r * per; pos < std::min(places.size(), (r + 1) * per); ++pos) {
                const std::uint32_t i = places[pos];
                if (marked[i]) out[at++] = games[i];
            }
        }
    });
    return out;
}

// A pass made ahead, with what it was made from.
struct PreparedPass {
    OrderKey key;
    FilterInputs inputs;
    FilterResult result;
};
std::unique_ptr<PreparedPass> g_prepared;  // guarded by g_order_mutex

FilterResult pass_now(const Games& games, const FilterInputs& in, PassOrder order);

}  // namespace

FilterResult filter_pass(const Games& games, const FilterInputs& in, PassOrder order) {
    // A pass over an empty library (the window's controls before the library is taken) leaves
    // a pass made ahead where it is.
    if (order == PassOrder::Auto && !games.empty()) {
        std::unique_ptr<PreparedPass> prepared;
        {
            std::lock_guard lock(g_order_mutex);
            prepared = std::move(g_prepared);  // once: any pass after this one passes itself
        }
        if (prepared && prepared->inputs == in &&
            prepared->key == order_key(games, sort_mode_from_text(in.sort_text), in.sort_desc))
            return std::move(prepared->result);
    }
    return pass_now(games, in, order);
}

void prepare_pass(const Games& games, const FilterInputs& inputs) {
    auto made = std::make_unique<PreparedPass>();
    made->inputs = inputs;
    made->result = pass_now(games, inputs, PassOrder::Auto);
    made->key = order_key(games, sort_mode_from_text(inputs.sort_text), inputs.sort_desc);
    std::lock_guard lock(g_order_mutex);
    g_prepared = std::move(made);
}

namespace {

FilterResult pass_now(const Games& games, const FilterInputs& in, PassOrder order) {
    FilterResult r;
    const SearchQuery query(in.search);
    r.query = query.text();
    const std::optional<std::string> folder =
        in.folder && !in.folder->empty() ? in.folder : std::optional<std::string>();
    const SortMode mode = sort_mode_from_text(in.sort_text);
    Collector kept(mode);
    refresh_summaries(games);

    // A large library is selected in runs side by side, joined in order.
    const size_t runs = run_count(games.size());
    std::deque<Collector> parts;  // alive until `finish`: the kept records may point into them
    if (runs == 1) {
        select_range(games, 0, games.size(), in, query, folder, kept, r.counts);
    } else {
        for (size_t k = 0; k < runs; ++k) parts.emplace_back(mode);
        std::vector<ChipCounts> counts(runs);
        parallel::for_parts(games.size(), runs, [&](size_t run, size_t begin, size_t end) {
            parts[run].reserve(end - begin);  // only what is kept is ever touched
            select_range(games, begin, end, in, query, folder, parts[run], counts[run]);
        });
        size_t total = 0;
        for (const Collector& part : parts) total += part.size();
        kept.reserve(total);
        for (size_t k = 0; k < runs; ++k) {
            kept.absorb(parts[k]);
            add_counts(r.counts, counts[k]);
        }
    }

    // Nothing matched where the view looks: the closest names of the whole library.
    if (!query.empty() && kept.empty()) {
        const SimilarityMatcher& m = query.matcher();
        std::vector<std::vector<std::pair<double, size_t>>> close_parts(runs);
        parallel::for_parts(games.size(), runs, [&](size_t run, size_t begin, size_t end) {
            std::u32string name32;
            for (size_t i = begin; i < end; ++i) {
                if (!games[i]) continue;
                const std::string_view name = games[i]->summary().name();
                double ratio = 0;
                if (is_ascii(name)) {
                    if (m.ratio_at_least_ascii(name, kFallbackCutoff, ratio))
                        close_parts[run].emplace_back(ratio, i);
                    continue;
                }
                if (m.length_bound(text::length(name)) < kFallbackCutoff) continue;
                to_u32_into(name, name32);
                if (m.ratio_at_least(name32, kFallbackCutoff, ratio))
                    close_parts[run].emplace_back(ratio, i);
            }
        });
        std::vector<std::pair<double, size_t>> close;
        for (auto& part : close_parts) close.insert(close.end(), part.begin(), part.end());
        const size_t n = std::min(close.size(), kFallbackMaxNames);
        std::partial_sort(close.begin(), close.begin() + static_cast<std::ptrdiff_t>(n),
                          close.end(), [](const auto& a, const auto& b) {
                              return a.first != b.first ? a.first > b.first : a.second < b.second;
                          });
        std::vector<std::string> names;
        for (size_t k = 0; k < n; ++k) names.emplace_back(games[close[k].second]->summary().name());
        if (!names.empty()) {
            // Which records bear one of the names (every record, in runs), then those kept.
            const std::unordered_set<std::string_view> wanted(names.begin(), names.end());
            std::vector<char> named(games.size(), 0);
            parallel::for_parts(games.size(), runs, [&](size_t, size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i)
                    if (games[i]) named[i] = wanted.count(games[i]->summary().name()) ? 1 : 0;
            });
            for (size_t i = 0; i < games.size(); ++i) {
                if (!named[i]) continue;
                const GamePtr& g = games[i];
                const RecordSummary& s = g->summary();
                if (!s.is_folder && !chip_rule(s, in.chip)) continue;
                kept.keep(g, s, s.is_folder);
            }
            r.fuzzy_fallback = !kept.empty();
        }
    }

    r.filtered = ordered(games, kept, mode, in.sort_desc, order, r.folder_count);
    return r;
}

}  // namespace

void prepare_order(const Games& games, std::string_view sort_text, bool sort_desc) {
    const size_t n = games.size();
    if (n < kOrderFrom || n > UINT32_MAX) return;
    const OrderKey key = order_key(games, sort_mode_from_text(sort_text), sort_desc);
    {
        std::lock_guard lock(g_order_mutex);
        if (g_order && g_order->key == key) return;
    }
    (void)make_order(games, key);
}

void sort_games(Games& games, SortMode mode, bool sort_desc) {
    // Folders here are sorted as games: the caller chose what to sort.
    Collector kept(mode);
    const Games source = games;
    for (const GamePtr& g : source) kept.keep(g, summary_of(g), false);
    size_t unused = 0;
    games = kept.finish(sort_desc, unused);
}

std::vector<std::string> profile_names(const Games& games) {
    refresh_summaries(games);
    // In runs side by side for a large library (reading every record is the long part), joined.
    const size_t runs = run_count(games.size());
    std::vector<std::set<std::string, std::less<>>> found(runs);
    parallel::for_parts(games.size(), runs, [&](size_t run, size_t begin, size_t end) {
        std::set<std::string, std::less<>>& names = found[run];
        std::string last;  // most records share their neighbour's profile
        bool have_last = false;
        for (size_t i = begin; i < end; ++i) {
            if (!games[i]) continue;
            std::string_view p = games[i]->summary().profile();  // no copy for a name already listed
            if (p.empty()) p = kAllProfile;
            if (have_last && p == last) continue;
            if (!names.contains(p)) names.emplace(p);
            last.assign(p);
            have_last = true;
        }
    });
    std::set<std::string, std::less<>> names{std::string(kAllProfile)};
    for (auto& part : found) names.merge(part);
    return {names.begin(), names.end()};
}

}  // namespace orvan::view
