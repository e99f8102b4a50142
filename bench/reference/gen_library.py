#!/usr/bin/env python3
"""Writes a synthetic library file (games.json) of N entries, the same for a given N and seed.

Names are made of one to three words (some accented or Greek) and a number; one entry in fifty
is a folder, a third of the later games sit in one; platforms, tags, profiles, favourites, play
counts, play times, last-played dates and added times vary.
"""
import argparse
import json
import random

WORDS = ["Space", "Race", "Zorba", "Halo", "Élan", "City", "Portal", "Quest", "Dark",
         "Legends", "Battle", "Tetris", "Kingdom", "Shadow", "Night", "Star", "Wars", "Dragon",
         "Farm", "Simulator", "Royale", "Ωμέγα", "Rising", "Empire"]
PLATFORMS = ["Steam", "Epic", "GOG", "Xbox", "Steam Web", "Custom", "Windows", "Battle.net",
             "Ubisoft", "Rockstar", "Origin/EA"]
TAGS = ["", "", "", "rpg,coop", "fps", "indie", "course"]


def make_library(n, seed):
    rng = random.Random(seed)
    games = []
    folders = []
    for i in range(n):
        is_folder = i % 50 == 0
        words = [rng.choice(WORDS) for _ in range(1 + rng.randrange(3))]
        name = " ".join(words) + " " + str(i % 97)
        parent = None
        if folders and rng.randrange(3) == 0:
            parent = rng.choice(folders)
        gid = "g%d" % i
        rec = {
            "id": gid,
            "name": name,
            "platform": "Folder" if is_folder else rng.choice(PLATFORMS),
            "command": "" if is_folder else "C:\\Games\\%s\\game%d.exe" % (words[0], i),
            "args": "",
            "workdir": "" if is_folder else "C:\\Games\\%s" % words[0],
            "icon": None,
            "tags": "" if is_folder else rng.choice(TAGS),
            "profile": "Kids" if rng.randrange(10) == 0 else "All",
            "favorite": rng.randrange(8) == 0,
            "play_count": 0 if rng.randrange(3) == 0 else rng.randrange(40),
            "play_time_sec": rng.randrange(500000),
            "last_played": (None if rng.randrange(2) else
                            "2024-%02d-%02d %02d:00:00" % (1 + rng.randrange(12),
                                                         1 + rng.randrange(28),
                                                         rng.randrange(24))),
            "parent": parent,
            "added_ts": 1700000000 + rng.randrange(1000000),
        }
        if is_folder:
            folders.append(gid)
        games.append(rec)
    return games


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("count", type=int)
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=42)
    a = ap.parse_args()
    with open(a.out, "w", encoding="utf-8") as f:
        f.write(json.dumps(make_library(a.count, a.seed), indent=2, ensure_ascii=False))


if __name__ == "__main__":
    main()
