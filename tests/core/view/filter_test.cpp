#include "core/view/filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#ifdef __linux__
#include <sched.h>
#endif
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/utils/text.h"
#include "core/view/similarity.h"

namespace orvan::view {
namespace {

using library::Json;

// A record with the created fields, then `extra` set over them.
GamePtr rec(const std::string& id, const std::string& name, const std::string& platform = "Steam",
            const Json& extra = Json::object()) {
    library::NewRecord r;
    r.id = id;
    r.name = name;
    r.platform = platform;
    GamePtr g = library::make_record(r);
    for (auto it = extra.begin(); it != extra.end(); ++it) g->set(it.key(), *it);
    return g;
}

GamePtr folder(const std::string& id, const std::string& name, const Json& extra = Json::object()) {
    return rec(id, name, library::kFolderPlatform, extra);
}

std::vector<std::string> ids(const Games& games) {
    std::vector<std::string> out;
    for (const auto& g : games) out.push_back(g->id());
    return out;
}

using Ids = std::vector<std::string>;

struct SearchCase {
    const char* name;
    const char* tags;
    const char* platform;
    const char* query;
    bool expected;  // checked against a plain reimplementation of the search over difflib
};

TEST(SmartSearch, CasesOfTheSearchBox) {
    const SearchCase cases[] = {
        // A synonym in the query also finds its keyword, never every record: "sim" finds the
        // simulations, not "Portal".
        {"Portal", "", "Steam", "sim", false},
        {"Portal", "", "Steam", "sport", true},  // by the name ratio ("port"), not by synonym
        {"Portal", "", "Steam", "multi", false},
        {"Portal", "", "Steam", "single", false},
        {"Farm", "simulation", "Steam", "sim", true},
        {"Fifa", "sports", "EA", "football", true},
        {"Valheim", "multiplayer", "Steam", "coop", true},
        // A keyword in the query also finds its synonyms.
        {"Doom", "fps", "Steam", "fps", true},
        {"Doom", "fps", "Steam", "FPS", true},
        {"Doom", "shooter", "Steam", "fps", true},
        {"Battlefield", "", "Steam", "fps", true},    // "battle"
        {"Portal", "fps", "Steam", "shooter", true},  // a synonym finds its keyword
        // Genre terms look into name and tags, never into the platform.
        {"Diablo IV", "", "Battle.net", "fps", false},  // not through "battle"
        {"Halo", "shooter", "Battle.net", "fps", true},
        {"Diablo IV", "", "Battle.net", "battle", true},  // the word itself still does
        {"Diablo IV", "", "Battle.net", "diablo fps", false},
        {"Doom", "", "Sim Store", "simulation", false},  // "sim" of the platform
        {"Tetris", "", "", "casse-tête", false},      // widens to "puzzle" only, not to "tetris"
        {"Farm", "", "Steam", "simulation", false},   // "farming" is not in "farm"
        {"Portal", "", "Steam", "simulation", false},
        // Several words: each must occur somewhere; no fuzzy matching.
        {"Space Race Deluxe", "", "Steam", "space race", true},
        {"Space", "race", "Steam", "space race", true},
        {"Space Rage", "", "Steam", "space race", false},
        {"Space Invaders", "", "Steam", "space race", false},
        {"Doom", "", "Steam", "doom eternal", false},
        {"Doom", "shooter", "Steam", "war doom", false},
        // One word: substring of name, tags or platform, then the ratios.
        {"Portal", "", "Steam", "po", true},
        {"Portal", "", "Steam Web", "web", true},
        {"Portal", "", "Steam", "  portal  ", true},
        {"Portal", "", "Steam", "xyz", false},
        {"Halo", "", "Xbox", "doom", false},
        {"Zorba", "", "Steam", "zorab", true},           // name ratio 0.8 > 0.7
        {"The Witcher 3", "", "Steam", "witchr", true},  // word ratio 0.92 > 0.8
        {"Big Quxab Land", "", "Steam", "quxb", true},   // word of 5 characters
        {"Big Qux Land", "", "Steam", "quxz", false},    // words of 3 characters are not tried
        {"Élan Vital", "", "Steam", "ÉLAN", true},       // Unicode lower-casing
    };
    for (const auto& c : cases) {
        const GamePtr g = rec("g", c.name, c.platform, {{"tags", c.tags}});
        EXPECT_EQ(_smart_search_match(*g, normalize_query(c.query)), c.expected)
            << c.name << " / " << c.tags << " / " << c.platform << " ? " << c.query;
    }
}

TEST(SmartSearch, MissingFieldsSearchAsEmpty) {
    auto g = std::make_shared<GameRecord>(Json{{"id", "x"}});
    EXPECT_TRUE(_smart_search_match(*g, ""));
    EXPECT_FALSE(_smart_search_match(*g, "sim"));
    EXPECT_FALSE(_smart_search_match(*g, "portal"));
}

// The one-word fuzzy steps over random names, ASCII ones and others, split at every kind of
// white space (the ASCII separators \x1c to \x1f and \v among them, a no-break space, an
// ideographic space), against the plain steps: the whole name's ratio above 0.7, else a word of
// more than 3 characters above 0.8. The letters form no genre term, so only the ratios decide.
TEST(SmartSearch, RandomNamesMatchLikeThePlainRatios) {
    std::mt19937 rng(16);
    const std::vector<std::string> letters = {"d", "r", "a", "g", "o", "n", "D", "O", "é", "Ω"};
    const std::vector<std::string> ascii_blanks = {" ", " ", "\t", "\x1c", "\x1f", "\v"};
    std::vector<std::string> blanks = ascii_blanks;
    blanks.insert(blanks.end(), {"\xc2\xa0", "\xe3\x80\x80"});
    const auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
    };
    const auto word = [&](size_t max_len, bool ascii) {
        std::string w;
        const size_t n = std::uniform_int_distribution<size_t>(1, max_len)(rng);
        for (size_t i = 0; i < n; ++i) {
            std::string l = pick(letters);
            if (ascii && l.size() > 1) l = "a";
            w += l;
        }
        return w;
    };
    size_t accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        const bool ascii = round % 2 == 0;
        std::string name = word(8, ascii);
        const int more = std::uniform_int_distribution<int>(0, 3)(rng);
        const auto& between = ascii ? ascii_blanks : blanks;
        for (int k = 0; k < more; ++k) name += pick(between) + word(8, ascii);
        if (round % 3 == 0) name = pick(between) + name + pick(between);
        const std::string query = normalize_query(word(7, round % 4 == 0));
        const std::string lower = text::lower(name);
        bool expected = lower.find(query) != std::string::npos ||
                        std::string("steam").find(query) != std::string::npos ||
                        similarity(std::string_view(query), std::string_view(lower)) > 0.7;
        for (const std::string& w : text::split_whitespace(lower))
            if (text::length(w) > 3 && similarity(std::string_view(query), std::string_view(w)) > 0.8)
                expected = true;
        const GamePtr g = rec("g", name);
        ASSERT_EQ(_smart_search_match(*g, query), expected) << name << " ? " << query;
        accepted += expected;
    }
    EXPECT_GT(accepted, 200u);  // the fuzzy steps were reached, not only the substrings
}

class FilterPass : public ::testing::Test {
protected:
    FilterResult run(const std::string& search = "", const std::string& chip = "",
                     const std::optional<std::string>& cur = std::nullopt,
                     const std::string& profile = "All") {
        FilterInputs in;
        in.search = search;
        in.chip = chip;
        in.folder = cur;
        in.profile = profile;
        return filter_pass(games, in);
    }
    Games games;
};

TEST_F(FilterPass, SelectsTheFolderShownProfileAndChip) {
    games = {
        folder("f1", "Shooters"),
        rec("a", "Alpha", "Steam", {{"parent", ""}}),
        rec("b", "Beta", "Steam Web"),
        rec("c", "Gamma", "Steam", {{"parent", "f1"}}),
        rec("d", "Delta", "Epic", {{"profile", "Kids"}, {"favorite", true}}),
        rec("e", "Epsilon", "Steam", {{"profile", ""}, {"play_count", 2}, {"last_played", ""}}),
        folder("f2", "Inner", {{"parent", "f1"}}),
    };
    EXPECT_EQ(ids(run().filtered), (Ids{"f1", "a", "b", "d", "e"}));
    EXPECT_EQ(ids(run("", "", "f1").filtered), (Ids{"f2", "c"}));
    EXPECT_EQ(ids(run("", "", std::string()).filtered), (Ids{"f1", "a", "b", "d", "e"}));
    // An empty profile counts as "All", which another profile does not select.
    EXPECT_EQ(ids(run("", "", std::nullopt, "Kids").filtered), (Ids{"d"}));
    // Chips are exact and case-sensitive; folders pass every chip.
    EXPECT_EQ(ids(run("", "Steam").filtered), (Ids{"f1", "a", "e"}));
    EXPECT_EQ(ids(run("", "steam").filtered), (Ids{"f1"}));
    EXPECT_EQ(ids(run("", "fav").filtered), (Ids{"f1", "d"}));
    EXPECT_EQ(ids(run("", "recent").filtered), (Ids{"f1"}));  // "" is no launch date
    EXPECT_EQ(ids(run("", "top").filtered), (Ids{"f1", "e"}));
    EXPECT_EQ(ids(run("", "never").filtered), (Ids{"f1", "a", "b", "d"}));
}

TEST_F(FilterPass, ChipCountsIgnoreSearchFolderAndProfile) {
    games = {
        folder("f1", "Shooters", {{"favorite", true}}),
        rec("a", "Alpha", "Steam",
            {{"favorite", true}, {"play_count", 3}, {"last_played", "2024-01-01 10:00:00"}}),
        rec("b", "Beta", "Steam Web"),
        rec("c", "Gamma", "Xbox", {{"parent", "f1"}, {"profile", "Kids"}, {"play_count", -1}}),
    };
    const FilterResult all = run();
    for (const FilterResult& r :
         {all, run("gamma"), run("", "", "f1", "Kids"), run("zzz", "Xbox")}) {
        EXPECT_EQ(r.counts.for_key(""), 3);
        EXPECT_EQ(r.counts.for_key("fav"), 1);
        EXPECT_EQ(r.counts.for_key("Steam"), 1);
        EXPECT_EQ(r.counts.for_key("Xbox"), 1);
        EXPECT_EQ(r.counts.for_key("Epic"), 0);
        EXPECT_EQ(r.counts.for_key("recent"), 1);
        EXPECT_EQ(r.counts.for_key("top"), 1);  // counted when greater than 0
        EXPECT_EQ(r.counts.for_key("never"), 1);
        EXPECT_EQ(r.counts.for_key("Steam Web"), 0);  // no chip carries it
    }
    EXPECT_EQ(count_chips(games).by_chip, all.counts.by_chip);
    EXPECT_EQ(ids(run("", "top", "f1", "Kids").filtered), (Ids{"c"}));  // the chip: other than 0
    EXPECT_EQ(chip_caption_with_count("Plus joués (12)", 3), "Plus joués (3)");
    EXPECT_EQ(chip_caption_with_count("Tous", 0), "Tous (0)");
}

TEST_F(FilterPass, FallBackSearchesTheWholeLibrary) {
    games = {
        rec("q", "Quake"),
        folder("f1", "Adventures"),
        rec("z", "Zorba", "GOG", {{"parent", "f1"}, {"profile", "Kids"}}),
        rec("Z", "ZORBA", "GOG"),
    };
    FilterResult r = run("zorbaa", "", std::nullopt, "Adults");
    EXPECT_TRUE(r.fuzzy_fallback);
    EXPECT_EQ(ids(r.filtered), (Ids{"z"}));  // names are compared as stored, case and all
    r = run("zorba");
    EXPECT_FALSE(r.fuzzy_fallback);
    EXPECT_EQ(ids(r.filtered), (Ids{"Z"}));
    r = run("qqqqqq");
    EXPECT_FALSE(r.fuzzy_fallback);
    EXPECT_TRUE(r.filtered.empty());
}

TEST_F(FilterPass, FallBackKeepsTheChipAndFolders) {
    games = {
        folder("f1", "Shooters"),
        rec("p", "Portal"),
        rec("s1", "Halo", "Steam", {{"parent", "f1"}}),
        rec("x1", "Halo", "Xbox", {{"parent", "f1"}}),
        rec("g", "Gears", "Xbox", {{"parent", "f1"}}),
        folder("f2", "Halo", {{"parent", "f1"}}),
    };
    const FilterResult r = run("haloo", "Xbox");
    EXPECT_TRUE(r.fuzzy_fallback);
    EXPECT_EQ(ids(r.filtered), (Ids{"f2", "x1"}));
}

TEST_F(FilterPass, FallBackTakesTheThirtyBestNamesInLibraryOrder) {
    games = {folder("f1", "Elsewhere")};
    for (int i = 0; i < 35; ++i) {
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        games.push_back(rec("z" + n, "Zorba " + n, "Steam", {{"parent", "f1"}}));
    }
    games.push_back(rec("best", "Zorba", "Steam", {{"parent", "f1"}}));
    const FilterResult r = run("zorba");
    ASSERT_TRUE(r.fuzzy_fallback);
    Ids expected;
    for (int i = 0; i < 29; ++i)
        expected.push_back("z" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    expected.push_back("best");
    // Sorted by name: "zorba" before "zorba 00"…
    std::rotate(expected.rbegin(), expected.rbegin() + 1, expected.rend());
    EXPECT_EQ(ids(r.filtered), expected);
}

struct SortCase {
    const char* sort_text;
    bool desc;
    Ids expected;
};

TEST_F(FilterPass, SortsAreStableInBothDirections) {
    games = {
        rec("a", "alpha", "Steam",
            {{"play_count", 5},
             {"play_time_sec", 60},
             {"added_ts", 100},
             {"last_played", "2024-01-01 10:00:00"},
             {"favorite", true}}),
        rec("b", "beta", "Steam", {{"play_count", 2}, {"play_time_sec", 60}, {"added_ts", 300}}),
        rec("c", "Gamma", "Steam", {{"play_count", 5}, {"added_ts", 100}, {"last_played", ""}}),
        rec("d", "delta", "Steam",
            {{"play_count", nullptr}, {"last_played", "2024-05-01 08:00:00"}}),
        rec("e", "ALPHA", "Steam", {{"play_count", 2}, {"favorite", true}}),
        folder("fz", "zeta"),
        folder("fa", "Archive"),
    };
    games[3]->erase("play_time_sec");  // missing numbers sort as 0
    const SortCase cases[] = {
        {"Nom (A→Z)", false, {"fa", "fz", "a", "e", "b", "d", "c"}},
        {"Nom (A→Z)", true, {"fz", "fa", "c", "d", "b", "a", "e"}},
        {"Favoris d'abord", false, {"fa", "fz", "a", "e", "b", "d", "c"}},
        {"Favoris d'abord", true, {"fz", "fa", "c", "d", "b", "a", "e"}},
        // Never launched first (library order), then the latest; "" after every date.
        {"Derniers joués", false, {"fa", "fz", "b", "e", "d", "a", "c"}},
        {"Derniers joués", true, {"fz", "fa", "c", "a", "d", "b", "e"}},
        // Equal counts by name Z to A.
        {"Plus joués", false, {"fa", "fz", "c", "a", "b", "e", "d"}},
        {"Plus joués", true, {"fz", "fa", "d", "e", "b", "a", "c"}},
        {"Temps joué", false, {"fa", "fz", "b", "a", "c", "d", "e"}},
        {"Temps joué", true, {"fz", "fa", "e", "d", "c", "a", "b"}},
        {"Ajoutés récemment", false, {"fa", "fz", "b", "c", "a", "d", "e"}},
        {"Ajoutés récemment", true, {"fz", "fa", "e", "d", "a", "c", "b"}},
        {"Inconnu", false, {"fa", "fz", "a", "e", "b", "d", "c"}},
    };
    for (const auto& c : cases) {
        FilterInputs in;
        in.sort_text = c.sort_text;
        in.sort_desc = c.desc;
        const FilterResult r = filter_pass(games, in);
        EXPECT_EQ(ids(r.filtered), c.expected) << c.sort_text << (c.desc ? " ↓" : " ↑");
        EXPECT_EQ(r.folder_count, 2u);
    }

    // The same sorts over many entries (sorted in parts side by side): each game stands for a
    // block of copies in library order, so the order is the one above with every game expanded
    // into its block.
    constexpr int kCopies = 5000;
    Games many;
    for (const GamePtr& g : games) {
        if (g->is_folder()) {
            many.push_back(g);
            continue;
        }
        for (int k = 0; k < kCopies; ++k) {
            auto copy = std::make_shared<library::GameRecord>(*g);
            copy->set("id", g->id() + "#" + std::to_string(k));
            many.push_back(copy);
        }
    }
    for (const auto& c : cases) {
        FilterInputs in;
        in.sort_text = c.sort_text;
        in.sort_desc = c.desc;
        Ids expected;
        for (const std::string& id : c.expected) {
            if (id[0] == 'f') {
                expected.push_back(id);
                continue;
            }
            for (int k = 0; k < kCopies; ++k) expected.push_back(id + "#" + std::to_string(k));
        }
        EXPECT_EQ(ids(filter_pass(many, in).filtered), expected)
            << c.sort_text << (c.desc ? " ↓" : " ↑");
    }
}

TEST_F(FilterPass, NamesSortAccentFreeThenByCodePointThenLibraryOrder) {
    games = {
        rec("a", "Zorba", "Steam"),          rec("b", "Échecs", "Steam"),
        rec("c", "Émulateur", "Steam"),      rec("d", "échecs", "Steam"),
        rec("e", "Echecs", "Steam"),         rec("f", "E\xcc\x81" "checs", "Steam"),  // decomposed
        rec("g", "ecole", "Steam"),          folder("fz", "Zed"),
        folder("fe", "Éditions"),            folder("fd", "Dossier"),
    };
    // All four "echecs" tie on the accent-free key; the lower-cased names' code points break
    // the tie ("echecs" < "e\u0301checs" < "échecs"), then library order ("Échecs", "échecs").
    const Ids asc = {"e", "f", "b", "d", "g", "c", "a"};
    struct Case {
        const char* search;
        bool desc;
        Ids expected;
    } cases[] = {
        {"", false, {"fd", "fe", "fz", "e", "f", "b", "d", "g", "c", "a"}},
        {"", true, {"fz", "fe", "fd", "a", "c", "g", "b", "d", "f", "e"}},
        {"steam", false, asc},  // names lower-cased for the search, then keyed for the sort
    };
    for (const auto& c : cases) {
        FilterInputs in;
        in.search = c.search;
        in.sort_desc = c.desc;
        EXPECT_EQ(ids(filter_pass(games, in).filtered), c.expected)
            << '"' << c.search << '"' << (c.desc ? " desc" : "");
    }
}

// A library large enough to be filtered in runs side by side, against the pass written out
// record by record with the per-record rules.
TEST(FilterPassLarge, RunsSideBySideGiveTheRecordByRecordView) {
    const char* platforms[] = {"Steam", "Epic", "GOG", "Custom", "Xbox"};
    const char* words[] = {"Dragon", "Quest", "Space", "Dragonfly", "Farm", "Sim", "Tales", "Élan"};
    Games games;
    for (int i = 0; i < 45000; ++i) {
        if (i % 997 == 0) {
            games.push_back(folder("f" + std::to_string(i), "Dossier " + std::to_string(i % 13)));
            continue;
        }
        if (i % 4999 == 0) {
            games.push_back(nullptr);  // a hole in the sequence
            continue;
        }
        Json extra = {{"play_count", i % 5},
                      {"favorite", i % 7 == 0},
                      {"added_ts", i % 1000},
                      {"tags", i % 3 ? "rpg" : "sport"},
                      {"profile", i % 11 ? "All" : "Kids"}};
        if (i % 9 == 0) extra["parent"] = "f" + std::to_string((i / 997) * 997);
        if (i % 6 == 0) extra["last_played"] = "2026-0" + std::to_string(1 + i % 9) + "-01";
        games.push_back(
            rec("g" + std::to_string(i),
                std::string(words[i % 8]) + " " + words[(i / 8) % 8] + " " + std::to_string(i % 50),
                platforms[i % 5], extra));
    }
    struct Case {
        std::string search, profile, chip, sort;
        std::optional<std::string> folder;
        bool desc;
    };
    const Case cases[] = {
        {"", "All", "", "Nom (A→Z)", std::nullopt, false},
        {"dragon", "All", "", "Plus joués", std::nullopt, true},
        {"quest", "Kids", "Steam", "Derniers joués", std::nullopt, false},
        {"sim", "All", "fav", "Ajoutés récemment", std::nullopt, false},
        {"", "All", "recent", "Favoris d'abord", std::string("f1994"), true},
    };
    for (const Case& c : cases) {
        FilterInputs in;
        in.search = c.search;
        in.profile = c.profile;
        in.chip = c.chip;
        in.sort_text = c.sort;
        in.sort_desc = c.desc;
        in.folder = c.folder;
        const FilterResult r = filter_pass(games, in);

        Games kept_folders, kept_games;
        const std::string query = normalize_query(c.search);
        for (const GamePtr& g : games) {
            if (!g || !_parent_ok(*g, c.folder) || !profile_ok(*g, c.profile)) continue;
            if (!g->is_folder() && !chip_ok(*g, c.chip)) continue;
            if (!_smart_search_match(*g, query)) continue;
            (g->is_folder() ? kept_folders : kept_games).push_back(g);
        }
        sort_games(kept_folders, SortMode::Name, c.desc);
        sort_games(kept_games, sort_mode_from_text(c.sort), c.desc);
        Games expected = kept_folders;
        expected.insert(expected.end(), kept_games.begin(), kept_games.end());
        ASSERT_FALSE(expected.empty()) << c.search;
        EXPECT_EQ(ids(r.filtered), ids(expected)) << c.search << " " << c.chip;
        EXPECT_EQ(r.folder_count, kept_folders.size());
        EXPECT_EQ(r.counts.by_chip, count_chips(games).by_chip);
        EXPECT_EQ(r.counts.never, count_chips(games).never);
        EXPECT_FALSE(r.fuzzy_fallback);
    }
    // Nothing matches: the close names of the whole library, found in runs as well.
    FilterInputs typo;
    typo.search = "dragn qest";
    const FilterResult fb = filter_pass(games, typo);
    EXPECT_TRUE(fb.fuzzy_fallback);
    ASSERT_FALSE(fb.filtered.empty());
    for (const GamePtr& g : fb.filtered)
        EXPECT_TRUE(g->name().starts_with("Dragon Quest")) << g->name();
}

// A large sort (sorted in parts side by side, then merged) is the stable sort of the names'
// keys in both directions: ties keep the library's order, whatever the number of parts
// (an odd one leaves a part without a pair in a round of merges).
TEST(FilterPassLarge, ALargeSortIsTheStableSortOfTheNames) {
    const char* names[] = {"Zorba", "Échecs", "abc", "Abc", "émulateur", "Doom", "doom 2", "Éa"};
    Games games;
    for (int i = 0; i < 30001; ++i)  // six parts with every processor here: 6, 3 (odd), 2, 1
        games.push_back(rec("g" + std::to_string(i), std::string(names[(i * 7 + i / 13) % 8]) + (i % 5 ? "" : " 2")));
    std::vector<size_t> processors{0};
#ifdef __linux__
    processors.push_back(3);
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
#endif
    for (const size_t cpus : processors) {
#ifdef __linux__
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int c = 0, taken = 0; c < CPU_SETSIZE && cpus != 0 && taken < static_cast<int>(cpus); ++c)
            if (CPU_ISSET(c, &all)) {
                CPU_SET(c, &some);
                ++taken;
            }
        if (cpus != 0 && CPU_COUNT(&some) < static_cast<int>(cpus)) continue;  // too few processors
        ASSERT_EQ(sched_setaffinity(0, sizeof(cpu_set_t), cpus != 0 ? &some : &all), 0);
#endif
        for (const bool desc : {false, true}) {
            SCOPED_TRACE(std::to_string(cpus) + (desc ? " desc" : " asc"));
            Games expected = games;
            std::stable_sort(expected.begin(), expected.end(), [desc](const GamePtr& a, const GamePtr& b) {
                const std::string_view x = a->summary().name_key(), y = b->summary().name_key();
                return desc ? y < x : x < y;
            });
            Games sorted = games;
            sort_games(sorted, SortMode::Name, desc);
            ASSERT_EQ(ids(sorted), ids(expected));
            FilterInputs in;
            in.sort_text = "Nom (A→Z)";
            in.sort_desc = desc;
            EXPECT_EQ(ids(filter_pass(games, in).filtered), ids(expected)) << "the library's order";
        }
    }
#ifdef __linux__
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
#endif
}

// The library's order kept from one pass to the next is the order of a fresh sort after any
// change: a field set, a rename through the record's data, records swapped, removed or added
// (no record changing), every sort in both directions, and passes with nothing changed between;
// an order made ahead for the start-up is one of them.
TEST(FilterPassLarge, TheOrderKeptBetweenPassesFollowsEveryChange) {
    // Every sort on a library the order is kept for; one sort on a library large enough for
    // the order to be made and read in runs side by side.
    const std::vector<std::string_view> all(sort_entries().begin(), sort_entries().end());
    const std::vector<std::string_view> one{sort_entries()[3]};
    for (const auto& [count, sorts] : {std::pair{5000, all}, std::pair{22000, one}}) {
        SCOPED_TRACE(count);
        Games games;
        for (int i = 0; i < count; ++i) {
            if (i % 701 == 0) {
                games.push_back(folder("f" + std::to_string(i), "Dossier " + std::to_string(i % 7)));
                continue;
            }
            Json extra = {{"play_count", i % 4}, {"favorite", i % 5 == 0}, {"added_ts", i % 300}};
            if (i % 3 == 0) extra["last_played"] = "2026-0" + std::to_string(1 + i % 9) + "-01";
            games.push_back(rec("g" + std::to_string(i), "Jeu " + std::to_string(i % 97), "Steam", extra));
        }
        std::mt19937 rng(7);
        const auto pick = [&] { return std::uniform_int_distribution<size_t>(0, games.size() - 1)(rng); };
        const std::function<void()> changes[] = {
            [] {},
            [&] { games[pick()]->set("play_count", 9); },
            [&] { games[pick()]->data()["name"] = "Aaa renommé"; },
            [&] { std::swap(games[pick()], games[pick()]); },
            [&] { games.erase(games.begin() + static_cast<std::ptrdiff_t>(pick())); },
            [&] { games.push_back(rec("n" + std::to_string(games.size()), "Zzz nouveau")); },
            [&] { std::swap(games.front(), games.back()); },
        };
        int step = 0;
        for (const std::string_view sort : sorts)
            for (const bool desc : {false, true})
                for (const auto& change : changes) {
                    // An order made ahead (for this sort or another) before the change.
                    if (step % 2)
                        prepare_order(games, sort_entries()[static_cast<size_t>(step) % kSortEntryCount], step % 4 == 1);
                    change();
                    FilterInputs in;
                    in.sort_text = std::string(sort);
                    in.sort_desc = desc;
                    in.search = step % 3 == 2 ? "jeu 1" : "";
                    const FilterResult kept = filter_pass(games, in);
                    const FilterResult sorted = filter_pass(games, in, PassOrder::SortKept);
                    ASSERT_EQ(ids(kept.filtered), ids(sorted.filtered)) << sort << " " << desc << " step " << step;
                    EXPECT_EQ(kept.folder_count, sorted.folder_count);
                    ++step;
                }
    }
}

// A pass made ahead is the pass that follows only for the very same inputs over the same,
// unchanged library: other inputs, a changed record or another vector pass afresh.
TEST(FilterPassLarge, APassMadeAheadIsTakenOnlyForTheSameInputsAndLibrary) {
    Games games;
    for (int i = 0; i < 21000; ++i) {
        if (i % 501 == 0) {
            games.push_back(folder("f" + std::to_string(i), "Dossier " + std::to_string(i % 7)));
            continue;
        }
        games.push_back(rec("g" + std::to_string(i), "Jeu " + std::to_string(i % 89), i % 3 ? "Steam" : "GOG",
                            {{"play_count", i % 5}, {"favorite", i % 4 == 0}}));
    }
    FilterInputs first;
    first.sort_text = "Plus joués";
    FilterInputs other = first;
    other.search = "jeu 1";
    const auto same = [](const FilterResult& a, const FilterResult& b) {
        EXPECT_EQ(ids(a.filtered), ids(b.filtered));
        EXPECT_EQ(a.folder_count, b.folder_count);
        EXPECT_EQ(a.counts.by_chip, b.counts.by_chip);
        EXPECT_EQ(a.query, b.query);
    };
    const std::function<void()> between[] = {
        [] {},
        [&] { games[17]->set("play_count", 99); },
        [&] { std::swap(games[3], games[4]); },
    };
    for (const auto& change : between)
        for (const FilterInputs* asked : {&first, &other}) {
            prepare_pass(games, first);
            change();
            same(filter_pass(games, *asked), filter_pass(games, *asked, PassOrder::SortKept));
        }
    // The same records in another vector.
    prepare_pass(games, first);
    const Games copy = games;
    same(filter_pass(copy, first), filter_pass(copy, first, PassOrder::SortKept));
}

TEST(FilterTables, ProfilesSortByCodePoint) {
    const Games games = {
        rec("a", "A", "Steam", {{"profile", "kids"}}),   rec("b", "B", "Steam", {{"profile", ""}}),
        rec("c", "C", "Steam", {{"profile", "Action"}}), folder("f", "F", {{"profile", "Zed"}}),
        rec("d", "D", "Steam", {{"profile", "Action"}}),
    };
    EXPECT_EQ(profile_names(games), (std::vector<std::string>{"Action", "All", "Zed", "kids"}));
    EXPECT_EQ(profile_names({}), (std::vector<std::string>{"All"}));
}

TEST(FilterTables, ChipsSortsAndDirectionTexts) {
    ASSERT_EQ(chip_table().front().caption, "Tous");
    EXPECT_EQ(chip_table().front().key, "");
    EXPECT_EQ(chip_for_key("top")->caption, "Plus joués");
    EXPECT_EQ(chip_for_key("never"), nullptr);
    EXPECT_EQ(sort_entries().front(), kDefaultSortEntry);
    EXPECT_EQ(sort_mode_from_text("Favoris d'abord"), SortMode::FavoritesFirst);
    EXPECT_EQ(sort_mode_from_text("Plus joués (beta)"), SortMode::MostPlayed);
    EXPECT_EQ(sort_mode_from_text("Nom (Z→A)"), SortMode::Name);
    EXPECT_EQ(sort_dir_text(true), "↓");
    EXPECT_EQ(sort_dir_tooltip(false), "Ordre croissant");
}

}  // namespace
}  // namespace orvan::view
