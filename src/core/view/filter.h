#pragma once
// The filter pass of the library view: from the library and the inputs of the controls (search,
// profile, chip, sort, direction, folder shown) to the ordered view, the chip counts and the
// profile list. Pure functions over the records; the records must not change during a call.
// Any thread, although the library itself belongs to the UI thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/library/game_record.h"

namespace orvan::view {

using library::GamePtr;
using library::GameRecord;
using library::Games;

inline constexpr std::string_view kAllProfile = "All";

// ---- filter chips ---------------------------------------------------------------------------

// One chip of the side bar: its caption and its key ("" for "Tous").
struct Chip {
    std::string_view caption;
    std::string_view key;
};

inline constexpr size_t kChipCount = 14;
// The chips in side-bar order, "Tous" first.
const std::array<Chip, kChipCount>& chip_table();
// The chip carrying that key; none for keys no chip carries (such as "never").
const Chip* chip_for_key(std::string_view key);
// The key understood by the filter and the counts although no chip carries it.
inline constexpr std::string_view kNeverChipKey = "never";

// The caption up to its first " (" (the whole caption when there is none).
std::string_view chip_base_caption(std::string_view caption);
// base caption + " (" + count + ")".
std::string chip_caption_with_count(std::string_view caption, long long count);

// The chip rule of a game: "" always, "fav" favourites, "recent" a non-empty `last_played`,
// "top" a `play_count` other than 0, "never" a `play_count` of 0, any other key an exact,
// case-sensitive `platform` equal to it. Folders are not subject to it (the pass lets them
// through every chip).
bool chip_ok(const GameRecord& g, std::string_view key);

// Counts of the chip captions, over the whole library's games (folders excluded).
struct ChipCounts {
    std::array<long long, kChipCount> by_chip{};  // in chip_table() order
    long long never = 0;                          // games never launched
    // The count of a key ("" is every game); 0 for keys no chip carries, except "never".
    long long for_key(std::string_view key) const;
};

// `_update_chip_badges` data: counted regardless of folder, profile and search.
ChipCounts count_chips(const Games& games);

// ---- sorting --------------------------------------------------------------------------------

enum class SortMode { Name, FavoritesFirst, LastPlayed, MostPlayed, PlayTime, RecentlyAdded };

inline constexpr size_t kSortEntryCount = 6;
// The sort selector's texts in order; the first is the default.
const std::array<std::string_view, kSortEntryCount>& sort_entries();
inline constexpr std::string_view kDefaultSortEntry = "Nom (A→Z)";
// The mode of a selector text, recognised by its beginning; any other text sorts by name.
SortMode sort_mode_from_text(std::string_view text);

// `_update_sort_dir_button` data: "↓"/"Ordre décroissant" or "↑"/"Ordre croissant".
std::string_view sort_dir_text(bool sort_desc);
std::string_view sort_dir_tooltip(bool sort_desc);

// ---- the pass -------------------------------------------------------------------------------

struct FilterInputs {
    std::string search;                // the search field's text as typed
    std::string profile{kAllProfile};  // the profile selector's text ("All" when it is empty)
    std::string chip;                  // `_chip_filter`: "" for "Tous"
    std::string sort_text{kDefaultSortEntry};  // the sort selector's text
    bool sort_desc = false;                    // direction button "↓"
    std::optional<std::string> folder;         // `_cur_folder`: none at the library root
    bool operator==(const FilterInputs&) const = default;
};

struct FilterResult {
    Games filtered;           // folders first (by name), then the sorted games
    size_t folder_count = 0;  // how many of `filtered` are folders (they come first)
    std::string query;        // the query searched: stripped and lower-cased
    // The search matched nothing where the view looks, and the view holds the close names of
    // the whole library instead (any folder, any profile).
    bool fuzzy_fallback = false;
    ChipCounts counts;  // the chip captions' counts
};

// How a pass orders what it kept. `Auto`: a large view of a large library is read in the order
// of the whole library for its sort, made once and kept while the library is unchanged (same
// records in the same vector, no record made or changed anywhere), so a key typed in the search
// field sorts nothing; `SortKept`: the kept records are sorted themselves. Both give the same.
enum class PassOrder { Auto, SortKept };

// One full pass (the core of `apply_filters`): folder, profile, chip and search selection,
// the fuzzy fall-back when the query matched nothing, the sorts and the chip counts.
FilterResult filter_pass(const Games& games, const FilterInputs& inputs, PassOrder order = PassOrder::Auto);

// Makes ahead the library's order that `Auto` passes with this sort read (the start-up does it
// while the window is built); a pass over another library, or after any record changed, makes
// its own. Only reads the records: any thread, while no record changes.
void prepare_order(const Games& games, std::string_view sort_text, bool sort_desc);

// Makes ahead the pass with these inputs over this library (the start-up does it with the inputs
// the window restores, while the window is built): the next `Auto` pass with the very same
// inputs over the same, unchanged library takes its result instead of passing again; any other
// pass leaves it. Only reads the records: any thread, while no record changes.
void prepare_pass(const Games& games, const FilterInputs& inputs);

// The query of a search text: surrounding white space removed, lower-cased.
std::string normalize_query(std::string_view search_text);

// The record's `parent` (empty counting as the root) equals the folder shown.
bool _parent_ok(const GameRecord& g, const std::optional<std::string>& cur_folder);
// The profile is "All", or the record's `profile` (empty counting as "All") equals it.
bool profile_ok(const GameRecord& g, std::string_view profile);
// The search predicate for a normalised query (see normalize_query); "" accepts everything.
bool _smart_search_match(const GameRecord& g, std::string_view query);

// Sorts games in place by a mode and direction (stable; ties keep their order).
void sort_games(Games& games, SortMode mode, bool sort_desc);

// `refresh_profiles` data: "All" and every record's `profile` (empty counting as "All"),
// distinct, sorted by code point. The selector's current entry becomes the first one.
std::vector<std::string> profile_names(const Games& games);

}  // namespace orvan::view
