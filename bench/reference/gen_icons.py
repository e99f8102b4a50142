#!/usr/bin/env python3
"""Writes N files of distinct random bytes whose sizes add up to TOTAL bytes (sizes spread
between a quarter and 1.75 times the mean), as a web-icon folder would hold them."""
import os
import random
import sys


def main():
    folder, n, total = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(14)
    weights = [rng.uniform(0.25, 1.75) for _ in range(n)]
    scale = total / sum(weights)
    sizes = [int(w * scale) for w in weights]
    sizes[-1] += total - sum(sizes)
    for i, size in enumerate(sizes):
        ext = (".png", ".jpg", ".gif", ".webp", ".mp4")[i % 5]
        with open(os.path.join(folder, "%04d%s" % (i, ext)), "wb") as f:
            f.write(os.urandom(size))


if __name__ == "__main__":
    main()
