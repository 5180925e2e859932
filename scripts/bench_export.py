#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times orbitrel-export against its floors and writes the table of the export section.

    bench_export.py BUILD_DIR RESULTS [--quick]

For each size, side by side in one run: every movie format through the whole tool; R2, the
tool drawing and reading back the same frames and dropping them (ORBITREL_EXPORT_PIPELINE=
discard); E, the format's writer alone fed the same frames from memory. The floor is
max(R2, E), the ratio the tool's time over it. Then WebP against GIF at a large size and at
many frames. Each figure is the median of a few runs taken in turn, whole processes timed
from outside: on a shared machine the fastest of each row would be each row's own luckiest
moment, and a ratio of two such would move with the luck rather than with the tool. Prints the section and its missed goals; writes the section to RESULTS/export.md
and the missed goals, one a line, to RESULTS/export-missed.txt, for bench_table.py.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FORMATS = ["gif", "webp", "webm", "mp4"]
SIZES = [("640x480", 294), ("1280x960", 294), ("1920x1080", 150)]
# Goals, each a ratio that must not be exceeded.
FLOOR_BOUND = 1.15
WEBP_GIF_BOUND = 1.5
# One PNG, the whole tool, against the same EGL context cleared and read back alone.
STILL_BOUND = 1.3
STILL_SIZE, STILL_RUNS = "640x480", 9
# The peak memory of each format at the largest size accepted, stated rather than bounded.
MEMORY_SIZE, MEMORY_FRAMES = "8192x8192", 30
LONG_SIZE, LONG_COUNTS = "160x120", [1000, 10000, 40000]


def timed(argv, env=None):
    """Seconds of wall time of a whole process, which must succeed."""
    start = time.monotonic()
    done = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    took = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"bench_export: failed ({done.returncode}): {' '.join(argv)}\n"
                 f"{done.stderr.decode(errors='replace')}")
    return took, done.stdout.decode()


def tree_rss(pid):
    """Bytes resident in a process and all its descendants now (0 for those already gone)."""
    total = 0
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1]) * 1024
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as children:
                total += sum(tree_rss(int(c)) for c in children.read().split())
    except OSError:
        pass
    return total


def peak_memory(argv, env):
    """The highest total resident memory of a run, the tool and ffmpeg together, sampled every
    20 ms; the run must succeed."""
    process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    peak = 0
    while process.poll() is None:
        peak = max(peak, tree_rss(process.pid))
        time.sleep(0.02)
    err = process.stderr.read()
    if process.returncode != 0:
        sys.exit(f"bench_export: failed ({process.returncode}): {' '.join(argv)}\n"
                 f"{err.decode(errors='replace')}")
    return peak


def side_by_side(drawing, encoding, discard, plain):
    """Seconds from starting R2's run and E's encoding at one moment until both have ended: the
    two overlapping as well as two processes of this machine can at its present load."""
    encoder = subprocess.Popen(encoding + ["--after-go"], env=plain, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if encoder.stdout.readline() != b"ready\n":
        sys.exit(f"bench_export: not ready: {' '.join(encoding)}")
    start = time.monotonic()
    drawer = subprocess.Popen(drawing, env=discard, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
    encoder.stdin.write(b"go\n")
    encoder.stdin.flush()
    _, drawn = drawer.communicate()
    _, encoded = encoder.communicate()
    took = time.monotonic() - start
    for process, argv, err in ((drawer, drawing, drawn), (encoder, encoding, encoded)):
        if process.returncode != 0:
            sys.exit(f"bench_export: failed ({process.returncode}): {' '.join(argv)}\n"
                     f"{err.decode(errors='replace')}")
    return took


def main():
    build, results = sys.argv[1], sys.argv[2]
    quick = "--quick" in sys.argv[3:]
    tool = os.path.join(build, "tools", "orbitrel-export")
    encode = os.path.join(build, "tools", "orbitrel_export_encode")
    bare = os.path.join(build, "tools", "orbitrel_export_egl_floor")
    repetitions = 1 if quick else 5
    sizes = SIZES[:1] if quick else SIZES
    long_counts = LONG_COUNTS[:1] if quick else LONG_COUNTS
    os.makedirs(results, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="orbitrel-export-bench.")
    plain = dict(os.environ)
    plain.pop("ORBITREL_EXPORT_PIPELINE", None)
    discard = dict(plain, ORBITREL_EXPORT_PIPELINE="discard")
    rows, verdicts = [], []
    loads = [os.getloadavg()[0]]
    try:
        print(f"bench: one PNG at {STILL_SIZE} against a bare EGL clear and read-back",
              flush=True)
        still = {"png": [], "bare": [], "ratio": []}
        for _ in range(3 if quick else STILL_RUNS):
            # Paired: each ratio from two runs that followed each other.
            png = timed([tool, "--seed", "1", "--size", STILL_SIZE,
                         os.path.join(scratch, "one.png")], plain)[0]
            floor = timed([bare] + STILL_SIZE.split("x"), plain)[0]
            for key, value in (("png", png), ("bare", floor), ("ratio", png / floor)):
                still[key].append(value)
        still = {key: statistics.median(values) for key, values in still.items()}
        verdicts.append((f"one PNG {STILL_SIZE} / bare EGL", still["ratio"], STILL_BOUND))

        for size, count in sizes:
            print(f"bench: export at {size}, {count} frames", flush=True)
            common = ["--seed", "1", "--size", size, "--count", str(count)]
            frames = os.path.join(scratch, "frames")
            os.makedirs(frames)
            timed([tool] + common + [os.path.join(frames, "%d.ppm")], plain)
            runs = {}

            def keep(key, seconds):
                runs.setdefault(key, []).append(seconds)

            for _ in range(repetitions):
                # In turn, so that a slow moment of the machine falls on different rows.
                keep("R2", timed([tool] + common + [os.path.join(scratch, "r2.gif")], discard)[0])
                one = ["--seed", "1", "--size", size, "--count", "1"]
                keep("R1", timed([tool] + one + [os.path.join(scratch, "r1.gif")], discard)[0])
                for f in FORMATS:
                    out = os.path.join(scratch, "out." + f)
                    keep(("tool", f), timed([tool] + common + [out], plain)[0])
                    _, printed = timed([encode, f, frames, str(count), out], plain)
                    keep(("E", f), float(printed))
                    keep(("both", f),
                         side_by_side([tool] + common + [os.path.join(scratch, "r2.gif")],
                                      [encode, f, frames, str(count), out], discard, plain))
            shutil.rmtree(frames)
            best = {key: statistics.median(seconds) for key, seconds in runs.items()}
            for f in FORMATS:
                floor = max(best["R2"], best[("E", f)])
                # Each ratio is taken within one round, whose runs followed each other closely,
                # and its median kept: a ratio of medians taken from different rounds would
                # move with the machine's speed from one moment to the next.
                ratio = statistics.median(
                    t / max(r2, e)
                    for t, r2, e in zip(runs[("tool", f)], runs["R2"], runs[("E", f)]))
                beside = statistics.median(
                    t / both for t, both in zip(runs[("tool", f)], runs[("both", f)]))
                rows.append((f, size, count, best[("tool", f)], best["R2"], best["R1"],
                             best[("E", f)], floor, ratio, best[("both", f)], beside))
                verdicts.append((f"{f} {size}", ratio, FLOOR_BOUND))

        print(f"bench: peak memory at {MEMORY_SIZE}", flush=True)
        memory = []
        frames = 3 if quick else MEMORY_FRAMES
        for f in ["png"] + FORMATS:
            count = [] if f == "png" else ["--count", str(frames)]
            out = os.path.join(scratch, "large." + f)
            memory.append((f, 1 if f == "png" else frames,
                           peak_memory([tool, "--seed", "1", "--size", MEMORY_SIZE] + count + [out],
                                       plain)))
            os.remove(out)

        print(f"bench: WebP against GIF at {sizes[-1][0] if quick else '1280x960'} and "
              f"{LONG_SIZE}", flush=True)
        against = []
        large = ("640x480", 294) if quick else ("1280x960", 294)
        for size, count in [large] + [(LONG_SIZE, n) for n in long_counts]:
            common = ["--seed", "1", "--size", size, "--count", str(count)]
            times = {}
            runs = repetitions if count <= 1000 else 1
            for _ in range(runs):
                for f in ("gif", "webp"):
                    t = timed([tool] + common + [os.path.join(scratch, "long." + f)], plain)[0]
                    times.setdefault(f, []).append(t)
            best = {f: statistics.median(seconds) for f, seconds in times.items()}
            ratio = best["webp"] / best["gif"]
            against.append((size, count, best["gif"], best["webp"], ratio, runs))
            if (size, count) == large or count == max(long_counts):
                verdicts.append((f"WebP/GIF {size} x {count}", ratio, WEBP_GIF_BOUND))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    loads.append(os.getloadavg()[0])

    cores = os.cpu_count()
    usable = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else cores
    lines = []
    out = lines.append
    out("## orbitrel-export against its floors")
    out("")
    out(f"{cores} cores ({usable} usable by this run), the tool's release build, whole processes "
        f"timed from outside, each the median of {repetitions} runs taken in turn"
        f"{' (quick run)' if quick else ''}; each ratio is the median of the ratios of the "
        "rounds, each round's runs taken one after the other. R2 is the tool drawing and reading "
        "back the same frames and dropping them, its start-up included; R1 the same for one "
        "frame, the start-up "
        "before the first frame and the end after it; E is the format's writer alone, fed the "
        "frames from memory. The floor is max(R2, E): the tool draws on one thread and encodes "
        "on another, so at best it takes the longer of the two. Since no frame reaches the "
        "encoder before it is drawn, where E is the longer the tool cannot end sooner than "
        "about R1 + E less the encoder's own start-up, which passes during the tool's; the "
        "floor does not count that. Side by side is R2's run and E's encoding started at one "
        "moment as two processes, until both have ended: what overlapping the two can give on "
        "this machine at its load, where the floor assumes the processors to be free. "
        f"Goal: every ratio at most {FLOOR_BOUND:g}. The machine's load average was "
        f"{loads[0]:.0f} as the run began and {loads[1]:.0f} as it ended. Where side by side is "
        "well above the floor, the drawing and the encoder slow each other down even as two "
        "unrelated processes with processors to spare: they share the machine's memory and "
        "caches, and the tool, which runs both, cannot end sooner than the two side by side.")
    out("")
    out(f"One PNG at {STILL_SIZE} (--frames 0), the whole tool, against its floor: the same EGL "
        "context made as the tool makes it on Mesa's surfaceless platform, with no X server, "
        "cleared once and read back, whole processes; each figure the median of "
        f"{3 if quick else STILL_RUNS} paired runs, the ratio the median of the pairs' ratios. "
        f"Goal: at most {STILL_BOUND:g}.")
    out("")
    out("| Size | One PNG | Bare EGL clear and read-back | Ratio |")
    out("|---|---:|---:|---:|")
    out(f"| {STILL_SIZE} | {still['png']:.3f} s | {still['bare']:.3f} s | {still['ratio']:.2f} |")
    out("")
    out("| Format | Size | Frames | Time | R2 | R1 | E | Floor | Ratio | Side by side "
        "| Time / side by side |")
    out("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for f, size, count, t, r2, r1, e, floor, ratio, both, beside in rows:
        out(f"| {f} | {size} | {count} | {t:.2f} s | {r2:.2f} s | {r1:.2f} s | {e:.2f} s "
            f"| {floor:.2f} s | {ratio:.2f} | {both:.2f} s | {beside:.2f} |")
    out("")
    out(f"Peak memory at {MEMORY_SIZE}, the largest size accepted: the resident memory of the "
        "tool and its ffmpeg added up, sampled every 20 ms. Stated, with no goal met by "
        "settings: libvpx alone holds about 4.7 GB for a VP9 picture this size whatever its "
        "lookahead and threads, and x264 stays above 2.4 GB even with neither.")
    out("")
    out("| Format | Frames | Peak |")
    out("|---|---:|---:|")
    for f, count, peak in memory:
        out(f"| {f} | {count} | {peak / 1e9:.2f} GB |")
    out("")
    out("WebP against GIF, the whole tool each; cost per frame should not grow with the length. "
        f"Goal: WebP at most {WEBP_GIF_BOUND:g} times GIF's time at 1280x960 and at 40,000 frames.")
    out("")
    out("| Size | Frames | GIF | WebP | WebP / GIF | WebP per frame | Runs |")
    out("|---|---:|---:|---:|---:|---:|---:|")
    for size, count, g, w, ratio, runs in against:
        out(f"| {size} | {count} | {g:.2f} s | {w:.2f} s | {ratio:.2f} | {1000 * w / count:.2f} ms "
            f"| {runs} |")
    out("")
    missed = [f"orbitrel-export {name}: {ratio:.2f}, {100 * (ratio / bound - 1):.0f} % over the "
              f"bound {bound:g}." for name, ratio, bound in verdicts if ratio > bound]
    text = "\n".join(lines) + "\n"
    with open(os.path.join(results, "export.md"), "w") as f:
        f.write(text)
    with open(os.path.join(results, "export-missed.txt"), "w") as f:
        f.write("".join(m + "\n" for m in missed))
    print(text + "Goals missed:" + "".join("\n- " + m for m in missed) if missed else
          text + "Goals missed: none.")


if __name__ == "__main__":
    main()
