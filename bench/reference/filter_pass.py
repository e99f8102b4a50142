#!/usr/bin/env python3
"""A plain Python filter pass of the library view, the yardstick of the C++ one.

Reads a games.json, then times the whole pass (folder, profile, chip and search selection, the
fuzzy fall-back, the sorts and the chip counts) for one query, several times, excluding the
load. Prints one JSON line: {"median_ms", "min_ms", "runs", "shown", "fallback"}; with --ids,
writes the ids of the view, one per line.
"""
import argparse
import difflib
import json
import statistics
import time
import unicodedata

SYNONYMS = [
    ("fps", ["shooter", "tir", "gun", "weapon", "war", "battle"]),
    ("rpg", ["role", "character", "fantasy", "magic", "level"]),
    ("strategy", ["stratégie", "tactical", "civilization", "empire", "command"]),
    ("racing", ["course", "car", "voiture", "speed", "formula"]),
    ("sports", ["sport", "football", "soccer", "basketball", "tennis"]),
    ("action", ["combat", "fight", "adventure", "platformer"]),
    ("puzzle", ["casse-tête", "brain", "logic", "tetris"]),
    ("simulation", ["sim", "farming", "city", "building", "management"]),
    ("horror", ["scary", "zombie", "dead", "fear", "dark"]),
    ("indie", ["independent", "small", "pixel"]),
    ("multiplayer", ["online", "coop", "pvp", "multi"]),
    ("singleplayer", ["solo", "single", "campaign", "story"]),
]

PLATFORM_CHIPS = ["Steam", "Epic", "GOG", "Ubisoft", "Battle.net", "Xbox", "Rockstar",
                  "Origin/EA", "Windows", "Custom"]


def ratio(a, b):
    return difflib.SequenceMatcher(None, a, b).ratio()


def text(g, key):
    v = g.get(key)
    return v if isinstance(v, str) else ""


def number(g, key):
    v = g.get(key)
    return v if isinstance(v, int) and not isinstance(v, bool) else 0


def is_folder(g):
    return g.get("platform") == "Folder"


def parent_ok(g, cur_folder):
    return (g.get("parent") or None) == cur_folder


def profile_ok(g, profile):
    return profile == "All" or (text(g, "profile") or "All") == profile


def chip_ok(g, key):
    if not key:
        return True
    if key == "fav":
        return bool(g.get("favorite"))
    if key == "recent":
        return bool(text(g, "last_played"))
    if key == "top":
        return number(g, "play_count") != 0
    if key == "never":
        return number(g, "play_count") == 0
    return g.get("platform") == key


def smart_search_match(g, q):
    if not q:
        return True
    name = text(g, "name").lower()
    tags = text(g, "tags").lower()
    plat = text(g, "platform").lower()
    def terms(w):
        """The synonyms the word widens to."""
        out = []
        for kw, syns in SYNONYMS:
            if kw in w:
                out += syns
            elif any(s in w for s in syns):
                out.append(kw)
        return out

    def found(w):
        # The word itself may occur in the platform; its synonyms only in name and tags.
        if w in name or w in tags or w in plat:
            return True
        return any(t in name or t in tags for t in terms(w))

    words = q.split()
    if len(words) > 1:
        return all(found(w) for w in words)
    if found(q):
        return True
    if ratio(q, name) > 0.7:
        return True
    for w in name.split():
        if len(w) > 3 and ratio(q, w) > 0.8:
            return True
    return False


def name_key(g):
    """Names sort accent-free first (decomposed, combining marks dropped), then lower-cased."""
    low = text(g, "name").lower()
    folded = "".join(c for c in unicodedata.normalize("NFD", low) if not unicodedata.combining(c))
    return folded, low


def sort_key(mode):
    """The key of a sort mode and whether its natural order runs from the largest key."""
    name = name_key
    if mode.startswith("Plus joués"):
        return (lambda g: (number(g, "play_count"), name(g))), True
    if mode.startswith("Derniers joués"):
        return (lambda g: (g.get("last_played") is None, text(g, "last_played"))), True
    if mode.startswith("Favoris"):
        return (lambda g: (not g.get("favorite"), name(g))), False
    if mode.startswith("Temps joué"):
        return (lambda g: (number(g, "play_time_sec"), name(g))), True
    if mode.startswith("Ajoutés récemment"):
        return (lambda g: (number(g, "added_ts"), name(g))), True
    return name, False


def sort_games(games, mode, desc):
    # sorted() is stable in both directions: equal keys keep their library order.
    key, natural_desc = sort_key(mode)
    return sorted(games, key=key, reverse=natural_desc != desc)


def count_chips(games):
    counts = {"": 0, "fav": 0, "recent": 0, "top": 0, "never": 0}
    for p in PLATFORM_CHIPS:
        counts[p] = 0
    for g in games:
        if is_folder(g):
            continue
        counts[""] += 1
        if g.get("favorite"):
            counts["fav"] += 1
        p = g.get("platform")
        if p in PLATFORM_CHIPS:
            counts[p] += 1
        if text(g, "last_played"):
            counts["recent"] += 1
        n = number(g, "play_count")
        if n > 0:
            counts["top"] += 1
        if n == 0:
            counts["never"] += 1
    return counts


def filter_pass(games, search, profile="All", chip="", sort_text="Nom (A→Z)", desc=False,
                cur_folder=None):
    q = search.strip().lower()
    kept = []
    for g in games:
        if not parent_ok(g, cur_folder) or not profile_ok(g, profile):
            continue
        if not is_folder(g) and not chip_ok(g, chip):
            continue
        if smart_search_match(g, q):
            kept.append(g)
    fallback = False
    if q and not kept:
        scored = []
        for i, g in enumerate(games):
            r = ratio(q, text(g, "name"))
            if r >= 0.5:
                scored.append((r, i))
        scored.sort(key=lambda t: -t[0])
        names = set(text(games[i], "name") for _, i in scored[:30])
        if names:
            kept = [g for g in games if text(g, "name") in names and
                    (is_folder(g) or chip_ok(g, chip))]
            fallback = bool(kept)
    folders = [g for g in kept if is_folder(g)]
    plain = [g for g in kept if not is_folder(g)]
    plain = sort_games(plain, sort_text, desc)
    folders = sorted(folders, key=name_key, reverse=desc)
    counts = count_chips(games)
    return folders + plain, fallback, counts


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("db")
    ap.add_argument("query")
    ap.add_argument("--sort", default="Nom (A→Z)")
    ap.add_argument("--ids", help="file to write the ids of the view to")
    ap.add_argument("--min-time", type=float, default=1.0,
                    help="repeat until this many seconds have passed (at least one run)")
    ap.add_argument("--max-runs", type=int, default=7)
    a = ap.parse_args()
    with open(a.db, encoding="utf-8") as f:
        games = json.load(f)
    times = []
    start = time.perf_counter()
    while True:
        t0 = time.perf_counter()
        view, fallback, _ = filter_pass(games, a.query, sort_text=a.sort)
        times.append(time.perf_counter() - t0)
        if len(times) >= a.max_runs or time.perf_counter() - start >= a.min_time:
            break
    if a.ids:
        with open(a.ids, "w", encoding="utf-8") as f:
            for g in view:
                f.write(text(g, "id") + "\n")
    print(json.dumps({"median_ms": statistics.median(times) * 1000, "min_ms": min(times) * 1000,
                      "runs": len(times), "shown": len(view), "fallback": fallback}))


if __name__ == "__main__":
    main()
