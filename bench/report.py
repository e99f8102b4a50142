#!/usr/bin/env python3
"""Prints the table of bench/run from its results file (one JSON object a line: key, data)."""
import json
import statistics
import sys


def main():
    path, ncpu = sys.argv[1], sys.argv[2]
    res = {}
    multi = {}
    for line in open(path, encoding="utf-8"):
        r = json.loads(line)
        res[r["key"]] = r["data"]
        multi.setdefault(r["key"], []).append(r["data"])

    rows = []  # (measure, ours, reference, ratio, goal, verdict)
    mismatches = []

    def verdict(ok):
        return "met" if ok else "NOT met"

    # Filter pass.
    labels = {"a": "(a) empty query", "b": "(b) substring \"dragon\"",
              "c": "(c) no substring \"xetrisq\""}
    for n in (1000, 10000, 100000):
        for c in "abc":
            d = res.get("filter_%d_%s" % (n, c))
            if not d:
                continue
            cpp, py = d["cpp"]["median_ms"], d["py"]["median_ms"]
            speed = py / cpp if cpp > 0 else float("inf")
            goal, ok = "", None
            if n == 10000 and c == "c":
                goal, ok = ">= 30x and < 20 ms", speed >= 30 and cpp < 20
            elif n == 10000 and c == "b":
                goal, ok = "< 2 ms", cpp < 2
            elif n == 100000 and c == "b":
                goal, ok = "< 20 ms", cpp < 20
            note = "" if d["same"] else "  VIEWS DIFFER"
            if not d["same"]:
                mismatches.append("filter %d %s" % (n, labels[c]))
            extra = " fall-back" if d["cpp"].get("fallback") else ""
            rows.append(("filter %dk %s [%d shown%s]%s" % (n // 1000, labels[c],
                                                           d["cpp"]["shown"], extra, note),
                         "%.3f ms (min %.3f)" % (cpp, d["cpp"]["min_ms"]),
                         "%.1f ms (Python)" % py, "%.0fx faster" % speed,
                         goal, verdict(ok) if ok is not None else ""))
            if c == "a" and "sort_kept_median_ms" in d["cpp"]:
                rows.append(("  the first pass after a change (sorts what it keeps)",
                             "%.3f ms" % d["cpp"]["sort_kept_median_ms"], "", "", "", ""))

    # Library file load + save.
    for n in (10000, 100000):
        d = res.get("loadsave_%d" % n)
        if not d:
            continue
        p = d["pair"]
        ratio = d["cpu_ratio"]
        note = "" if d["same"] else "  OUTPUT DIFFERS"
        if not d["same"]:
            mismatches.append("load+save %d" % n)
        rows.append(("library file %dk load + save, CPU (user+sys)%s" % (n // 1000, note),
                     "%.0f ms" % p["a_cpu_ms"], "%.0f ms (Python json)" % p["b_cpu_ms"],
                     "%.2fx Python's CPU" % ratio, "<= 0.4x, same bytes",
                     verdict(ratio <= 0.4 and d["same"])))
        i = d["inner"]
        rows.append(("  in process: load / save wall, peak memory", "%.0f / %.0f ms, %.0f MB" %
                     (i["load_ms"], i["save_ms"], i["rss_kb"] / 1024), "", "", "", ""))

    # Save after one change: the UI thread's share, against the synchronous save.
    for n in (10000, 100000):
        d = res.get("save_%d" % n)
        if not d or d.get("missing"):
            continue
        note = "" if d["same"] else "  FILES DIFFER"
        if not d["same"]:
            mismatches.append("save %d" % n)
        ratio = d["bg_ui_ms"] / d["sync_ms"] if d["sync_ms"] > 0 else 0
        rows.append(("save after one change %dk, UI thread (median of %d)%s" % (n // 1000, d["rounds"], note),
                     "%.2f ms (max %.2f)" % (d["bg_ui_ms"], d["bg_ui_max_ms"]),
                     "%.1f ms (synchronous save)" % d["sync_ms"], "%.3fx" % ratio,
                     "a few ms, same bytes", verdict(d["bg_ui_ms"] <= 5 and d["same"])))
        rows.append(("  first save, no text made ahead / writer thread per save",
                     "%.1f ms / %.1f ms" % (d["bg_first_ui_ms"], d["bg_write_ms"]), "", "", "", ""))

    # Folder walk.
    w = res.get("walk")
    if w and w.get("missing"):
        rows.append(("folder walk, 100k files / 10k .exe", "NOT BUILT (no folder walk yet)",
                     "%.1f ms (find)" % w["pair"]["b_wall_ms"], "", "<= 1.3x find", "gap"))
    elif w:
        p = w["pair"]
        rows.append(("folder walk, 100k files / 10k .exe, process [%d games]" %
                     w["inner"]["games"], "%.1f ms" % p["a_wall_ms"],
                     "%.1f ms (find)" % p["b_wall_ms"], "%.2fx find" % p["ratio_wall"],
                     "<= 1.3x find", verdict(p["ratio_wall"] <= 1.3)))
        rows.append(("  the walk alone, in process (one run)", "%.1f ms" % w["inner"]["walk_ms"], "",
                     "", "", ""))
        rows.append(("  CPU (user + sys)", "%.1f ms" % p["a_cpu_ms"],
                     "%.1f ms (find)" % p["b_cpu_ms"], "%.2fx" % (p["a_cpu_ms"] / p["b_cpu_ms"])
                     if p["b_cpu_ms"] else "", "", ""))

    # Web-icon de-duplication, exact pass.
    d = res.get("dedup")
    if d:
        p = d["pair"]
        gib = d["bytes"] / (1 << 30)
        ours = gib / (p["a_wall_ms"] / 1000) if p["a_wall_ms"] else float("inf")
        ref = gib / (p["b_wall_ms"] / 1000) if p["b_wall_ms"] else float("inf")
        ratio = 1 / p["ratio_wall"] if p["ratio_wall"] else float("inf")
        rows.append(("web-icon dedup exact pass, 2,000 files / 1 GiB [%d files]" % d["inner"]["total"],
                     "%.0f ms (%.2f GiB/s)" % (p["a_wall_ms"], ours),
                     "%.0f ms (sha1sum, %.2f GiB/s)" % (p["b_wall_ms"], ref),
                     "%.2fx sha1sum's throughput" % ratio, ">= 0.8x", verdict(ratio >= 0.8)))
        rows.append(("  CPU (user + sys)", "%.0f ms" % p["a_cpu_ms"], "%.0f ms (sha1sum)" % p["b_cpu_ms"],
                     "", "", ""))
    elif "dedup_missing" in res:
        rows.append(("web-icon dedup exact pass", "NOT BUILT (no Qt)", "", "", ">= 0.8x", "gap"))

    # Main window.
    if "window_bare" in multi:
        bare = statistics.median(x["ms"] for x in multi["window_bare"])
        for n in (1000, 10000):
            runs = multi.get("window_%d" % n)
            if not runs:
                continue
            ms = statistics.median(x["ms"] for x in runs)
            cons = statistics.median(x["construct_ms"] for x in runs)
            rows.append(("main window to first frame, %dk entries (%d runs)" % (n // 1000,
                                                                                 len(runs)),
                         "%.1f ms" % ms, "%.2f ms (bare QWidget)" % bare,
                         "%.0fx bare" % (ms / bare), "", ""))
            rows.append(("  of which construction", "%.1f ms" % cons, "", "", "", ""))
    elif "window_missing" in res:
        rows.append(("main window to first frame", "NOT BUILT (no Qt)", "", "", "", "gap"))

    # Star field.
    if "star_empty" in res:
        e = res["star_empty"]
        goals = {"idle": ("< 2 %", 2.0), "burst": ("< 10 %", 10.0)}
        names = {"idle": "idle (no meteor)", "default": "meteors as planned",
                 "burst": "18 meteors kept in flight"}
        for m in ("idle", "default", "burst"):
            s = res.get("star_" + m)
            if not s:
                continue
            g = goals.get(m)
            rows.append(("star field %s, 1280x800, %s [%.1f in flight]" % (
                             names[m], s["platform"], s["in_flight"]),
                         "%.2f %% of a core" % s["cpu_pct"],
                         "%.2f %% (empty window)" % e["cpu_pct"],
                         "+%.2f points" % (s["cpu_pct"] - e["cpu_pct"]),
                         g[0] if g else "", verdict(s["cpu_pct"] < g[1]) if g else ""))
    elif "star_missing" in res:
        rows.append(("star field CPU", "NOT BUILT (no Qt)", "", "", "", "gap"))

    # Gamepad mouse.
    if "pad_idle" in res and "pad_worker" in res:
        i, w = res["pad_idle"], res["pad_worker"]
        rows.append(("gamepad mouse worker, 180 Hz, virtual pad at full deflection, %s [%.0f moves/s]" % (
                         w["injector"], w["rate_hz"]),
                     "%.2f %% of a core" % w["cpu_pct"], "%.3f %% (idle process)" % i["cpu_pct"],
                     "+%.2f points" % (w["cpu_pct"] - i["cpu_pct"]), "< 1 %",
                     verdict(w["cpu_pct"] - i["cpu_pct"] < 1.0)))
        z = res.get("pad_sleeper")
        if z:
            rows.append(("  of which 180 sleeps a second alone (a thread doing nothing else)",
                         "%.2f %% of a core" % z["cpu_pct"], "%.3f %% (idle process)" % i["cpu_pct"],
                         "worker +%.2f points over it" % (w["cpu_pct"] - z["cpu_pct"]), "", ""))
    elif "pad_missing" in res:
        rows.append(("gamepad mouse CPU", "NOT BUILT (no SDL or no tests)", "", "", "", "gap"))

    # Animated icons: key to repaint.
    if "anim_static" in multi and "anim_anim" in multi:
        st, an = multi["anim_static"], multi["anim_anim"]
        med = lambda runs, k: statistics.median(x[k] for x in runs)
        a, s = med(an, "paint_ms_median"), med(st, "paint_ms_median")
        rows.append(("key to repaint, 20 video + 20 GIF icons visible, %s (%d x %d keys)" % (
                         an[0].get("platform", "?"), len(an), an[0]["keys"]),
                     "%.1f ms" % a, "%.1f ms (40 still icons)" % s, "%.2fx" % (a / s if s else 0),
                     "<= 33 ms", verdict(a <= 33.0)))
        rows.append(("  slowest key (p90 / max)", "%.1f / %.1f ms" % (med(an, "paint_ms_p90"), med(an, "paint_ms_max")),
                     "%.1f / %.1f ms" % (med(st, "paint_ms_p90"), med(st, "paint_ms_max")), "", "", ""))
        rows.append(("  longest event-loop stall in the 400 ms after a key",
                     "%.1f ms" % med(an, "stall_ms_median"), "%.1f ms" % med(st, "stall_ms_median"), "", "", ""))
    elif "anim_missing" in res:
        rows.append(("key to repaint with animated icons", "NOT BUILT (no Qt or no ffmpeg)", "", "", "", "gap"))

    # ---- grid with large libraries (grid_timing) ----
    for n in (100000,):
        mains, refs = multi.get("gridfill_main_%d" % n), multi.get("gridfill_ref_%d" % n)
        if mains and refs:
            ms = statistics.median(x["ms"] for x in mains)
            ref = statistics.median(x["ms"] for x in refs)
            stall = max(x["max_stall_ms"] for x in mains)
            rows.append(("grid fill, %dk entries (%d items, %d rounds)" % (n // 1000, mains[0]["items"], len(mains)),
                         "%.0f ms" % ms, "%.0f ms (plain QListWidget)" % ref, "%.2fx" % (ms / ref),
                         "<= 1.5x", verdict(ms <= 1.5 * ref)))
            rows.append(("  longest stall of the event loop", "%.1f ms" % stall,
                         "%.1f ms" % max(x["max_stall_ms"] for x in refs), "", "<= 50 ms", verdict(stall <= 50)))
    for n, goal in ((10000, 20.0), (100000, 33.0)):
        mains, refs = multi.get("gridkeys_main_%d" % n), multi.get("gridkeys_reference_%d" % n)
        if not mains:
            continue
        med = statistics.median(x["median_ms"] for x in mains)
        ref = statistics.median(x["median_ms"] for x in refs) if refs else float("nan")
        rows.append(("key to repaint, %dk entries, XTest (median of %d rounds)" % (n // 1000, len(mains)),
                     "%.1f ms" % med, "%.1f ms (QLineEdit + QListWidget)" % ref, "%.2fx" % (med / ref) if refs else "",
                     "<= %.0f ms" % goal, verdict(med <= goal)))
        worst = max(x["max_ms"] for x in mains)
        stall = max(x["max_stall_ms"] for x in mains)
        rows.append(("  slowest key / longest stall", "%.1f / %.1f ms" % (worst, stall),
                     "%.1f / %.1f ms" % (max(x["max_ms"] for x in refs), max(x["max_stall_ms"] for x in refs)) if refs else "",
                     "", "stall <= 50 ms", verdict(stall <= 50)))
    if "grid_missing" in res:
        rows.append(("grid fill and key to repaint", "NOT BUILT (no Qt)", "", "", "", "gap"))
    elif "gridkeys_missing" in res:
        rows.append(("key to repaint", "NO X SERVER (no Xvfb)", "", "", "", "gap"))
    # ---- end of grid ----

    # ---- start-up and memory (first_frame.py) ----
    ff = res.get("first_frame")
    if ff and "bare" in ff and not ff["bare"].get("failed"):
        bare = ff["bare"]
        labels = {"empty": "empty library", "k10": "10k entries", "k10i": "10k entries, 2k icons (60 on screen)",
                  "k10c": "10k, icons, background picture, theme, scale", "k100": "100k entries"}
        start_goals = {"k10": 3.0, "k100": 5.0}
        for c in ("empty", "k10", "k10i", "k10c", "k100"):
            d = ff.get(c)
            if c == "k10c" and not d:
                continue  # no ffmpeg to make its picture
            if not d or d.get("failed"):
                rows.append(("start-up to first frame, %s" % labels[c], "FAILED", "", "", "", ""))
                continue
            goal = start_goals.get(c)
            rows.append(("start-up, exec to first frame, %s (xcb, %d runs)" % (labels[c], d["runs"]),
                         "%.0f ms (min %.0f)" % (d["ms"], d["min_ms"]),
                         "%.0f ms (bare Qt window)" % bare["ms"], "%.2fx" % d["ratio"],
                         "<= %.0fx" % goal if goal else "", verdict(d["ratio"] <= goal) if goal else ""))
        mem_goals = {"empty": 70, "k10i": 200, "k100": 320}
        for c in ("empty", "k10", "k10i", "k10c", "k100"):
            d = ff.get(c)
            if not d or d.get("failed"):
                continue
            goal = mem_goals.get(c)
            mb = d["rss_kb"] / 1024
            rows.append(("memory, RSS at first frame + 2 s, %s" % labels[c],
                         "%.0f MB (at the frame %.0f, Pss %.0f)" % (mb, d["rss_first_kb"] / 1024, d["pss_kb"] / 1024),
                         "%.0f MB (bare Qt window)" % (bare["rss_kb"] / 1024), "%.1fx" % (d["rss_kb"] / bare["rss_kb"]),
                         "<= %d MB" % goal if goal else "", verdict(mb <= goal) if goal else ""))
    elif "first_frame" in res or "first_frame_missing" in res:
        rows.append(("start-up and memory", "NOT BUILT or FAILED", "", "", "", "gap"))
    # ---- end of start-up and memory ----

    head = ("measure", "ours", "reference", "ratio", "goal", "verdict")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    line = lambda r: "| " + " | ".join(str(v).ljust(widths[i]) for i, v in enumerate(r)) + " |"
    print()
    print("Benchmarks (nproc %s; medians)" % ncpu)
    print(line(head))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))
    start, end = res.get("cpu_times_start") or [], res.get("cpu_times_end") or []
    if len(start) >= 8 and len(end) == len(start):
        d = [b - a for a, b in zip(start, end)]
        busy = d[0] + d[1] + d[2] + d[4] + d[5] + d[6] + d[7]  # user nice system iowait irq softirq steal
        if busy > 0:
            print()
            print("Host steal during the run: %.1f %% of the busy processor time (the host of this "
                  "virtual machine running something else; above a few per cent, timings swing)"
                  % (100.0 * d[7] / busy))
    if mismatches:
        print()
        print("!!!!! MISMATCH between the C++ and the Python views: " + ", ".join(mismatches))
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
