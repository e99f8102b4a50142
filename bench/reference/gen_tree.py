#!/usr/bin/env python3
"""Writes a synthetic game folder tree: FILES empty files of which one in ten is an executable
(".exe" in mixed letter case), spread over folders nested DEPTH deep, the same every time.
Among the executables are uninstallers, set-ups and helpers that a scan must refuse, and among
the other files names such as "readme.exe.txt" that only look like executables."""
import argparse
import os

FANOUT = [5, 4, 3, 3, 2, 2, 2, 2]  # folders per level, from the top


def folders(root, depth):
    out = []
    level = [root]
    for d in range(depth):
        nxt = []
        for parent in level:
            for k in range(FANOUT[min(d, len(FANOUT) - 1)]):
                nxt.append(os.path.join(parent, "dir%d_%d" % (d + 1, k)))
        out.extend(nxt)
        level = nxt
    return out


EXE_NAMES = ["Game%d.exe", "game%d.EXE", "Launcher%d.exe", "unins%03d.exe", "setup%d.exe",
             "UnityCrashHandler%d.exe", "Shooter%d.Exe", "vcredist%d.exe", "Play%d.exe",
             "Server%d.exe"]
OTHER_NAMES = ["data%d.pak", "lib%d.dll", "readme%d.txt", "icon%d.png", "save%d.dat",
               "notes%d.exe.txt", "config%d.ini", "movie%d.bik", "font%d.ttf"]


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("root")
    ap.add_argument("--files", type=int, default=100000)
    ap.add_argument("--depth", type=int, default=6)
    a = ap.parse_args()
    dirs = folders(a.root, a.depth)
    for d in dirs:
        os.makedirs(d, exist_ok=True)
    exes = 0
    for i in range(a.files):
        d = dirs[(i * 7919) % len(dirs)]
        if i % 10 == 0:
            name = EXE_NAMES[(i // 10) % len(EXE_NAMES)] % i
            exes += 1
        else:
            name = OTHER_NAMES[i % len(OTHER_NAMES)] % i
        with open(os.path.join(d, name), "wb"):
            pass
    print("%d files, %d executables, %d folders, %d deep" % (a.files, exes, len(dirs), a.depth))


if __name__ == "__main__":
    main()
