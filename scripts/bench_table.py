#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns a benchmark run into docs/benchmarks.md: every row our figure, a peer's from the same
run and their ratio, the flags each side was compiled with, with the goals and where they are
missed.

    bench_table.py RESULTS OUTPUT.md [compile_commands.json]
    bench_table.py --open-rows RESULTS   names of the benchmarks whose goal the instruction
                                         counts leave open, one a line
    bench_table.py --goal-rows           names of the benchmarks that goals compare, one a line

RESULTS holds the main run (cpu.json, instructions.tsv, display.json, the frame times) and, in
columns/NAME/, the goal rows again from builds by other compilers and levels (cpu.json, and a
label file naming the column). Other benchmarks add their own sections: a function taking
(results, out) in SECTIONS, which writes lines through out and returns the goals it missed as
text, one item each.
"""
import datetime
import json
import os
import platform
import shlex
import statistics
import struct
import sys

# Goals as ratios, ours over the peer's in the same run: the row's ratio must not exceed the
# bound.
GOALS = {
    ("vector/add", "glm"): 1.0,
    ("vector/scale", "glm"): 1.0,
    ("vector/dot", "glm"): 1.45,
    ("vector/cross", "glm"): 1.45,
    ("vector/magnitude", "glm"): 1.85,
    ("vector/normalize", "glm"): 1.40,
    ("matrix/product", "glm"): 0.95,
    ("matrix/transform", "glm"): 1.10,
    ("matrix/inverse", "glm affineInverse"): 1.0,
    ("matrix/rotation", "glm"): 0.85,
    ("random/raw 32 bits", "std::minstd_rand"): 0.7,
    ("text/read vector", "three std::from_chars"): 1.5,
    ("text/read vector", "three >> float"): 0.3,
    ("frame/ribbon of 120", "glm"): 1.2,
}

# Instruction counts within this fraction of each other: the same work, so a time ratio near 1
# is the machine's noise.
PAR_COUNTS = 0.05
# How far from 1 a time ratio of the same work may stray and still read as noise.
PAR_TIMES = 0.15

# Why a goal is missed, where the reason is known.
REASONS = {
    "vector/dot": "the floor of the conversions between float and double, one a cycle: under GCC "
                  "4 (the x, y pairs widened packed, the two z's together, one rounding; 7 in "
                  "the plain form, which clang schedules better and keeps), where glm's float "
                  "sum needs none; the sum of products in double is what fixes the bits",
    "vector/cross": "the floor of the conversions: under GCC 5 (three packed widenings, x and y "
                    "rounded together, z alone; 9 in the plain form clang keeps), where glm "
                    "multiplies and subtracts in float; no exact form found goes below 5",
    "vector/magnitude": "the sum and the square root in double",
    "vector/normalize": "the double length (its conversions and sqrtsd) and the division "
                        "share the divider, where glm multiplies by a float reciprocal square "
                        "root; under GCC the length is tested as one range of its bits and the "
                        "three quotients are one packed division; one reciprocal instead is not "
                        "exact",
    "matrix/rotation": "sine and cosine in double (fast within 2^-20 to 2^10, the runtime's "
                       "near float midpoints) and the axis normalized with the double length; "
                       "the angles are made before the timed loop, as in the probe (a division "
                       "ahead of each call had slowed glm's by 13 % and ours by 2 %); under "
                       "clang the ratio is higher, which is not examined yet",
    "matrix/product": "each element summed from +0 in order, four dependent additions a row "
                      "where glm's has three; rows 0 and 1 in one 256-bit register where the "
                      "CPU has AVX, chosen when the program loads; the shared library's call "
                      "goes through the PLT",
    "matrix/transform": "inline, each row summed in float in order, the three rows side by "
                        "side after a transpose in registers (six shuffles) that glm, whose "
                        "columns are stored side by side, does not need",
    "matrix/inverse": "each element formed in float in order",
    "text/read vector": "the stream's rules: the 20-character limit, the state bits and the "
                        "character that ends a number staying in the stream",
    "frame/ribbon of 120": "the vector rules above: a double dot, cross and length per chord",
    "page frames a second at 1x": "timers fire late, by a few tenths of a millisecond and "
    "more on a loaded machine, and the loop waits for them rather than spin out the delay",
    "page busy share at 1x": "under SwiftShader the canvas's commit and the draws' upload run "
    "beside the frame's script (about 0.8 ms a frame at 1x), and a machine whose CPUs are all "
    "busy stretches every task",
    "page busy share at 4x": "under SwiftShader the canvas's commit and the draws' upload run "
    "beside the frame's script, and a machine whose CPUs are all busy stretches every task",
    "page Lighthouse performance": "the WebGL context, made by SwiftShader on the main thread, "
    "is one long task (about a second under Lighthouse's slowed CPU) that counts as blocking "
    "time, and the largest paint, the first frame, waits for it",
    "vector/add": "the same three float additions as glm's; the difference is not examined",
    "vector/scale": "the same three float products as glm's; the difference is not examined",
}


def split_name(name):
    """group, implementation of a benchmark's name, without a trailing argument."""
    parts = name.split("/")
    while (parts[-1].isdigit() or parts[-1].startswith(("iterations:", "threads:"))
           or parts[-1] == "real_time"):
        parts = parts[:-1]
    return "/".join(parts[:-1]), parts[-1]


def per_item_ns(b):
    if "items_per_second" in b:
        return 1e9 / b["items_per_second"]
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
    return b["real_time"] * scale


def load_runs(results, *names):
    """Every repetition of every benchmark in the files, by group and implementation."""
    runs, context = {}, {}
    for name in names:
        path = os.path.join(results, name)
        if not os.path.exists(path):
            continue
        with open(path) as f:
            data = json.load(f)
        context = context or data["context"]
        for b in data["benchmarks"]:
            if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
                continue
            runs.setdefault(split_name(b.get("run_name", b["name"])), []).append(b)
    return runs, context


def load_instructions(results):
    counts = {}
    try:
        with open(os.path.join(results, "instructions.tsv")) as f:
            for line in f:
                name, count = line.rstrip("\n").split("\t")
                counts[split_name(name)] = int(count)
    except (OSError, ValueError):
        pass
    return counts


def items_per_iteration(group):
    if group.startswith("frame/ribbon of "):
        return int(group.split()[-1])
    # Each of the threads runs the iteration: callgrind counts them all.
    words = group.split()
    if "threads" in words:
        return 1024 * int(words[words.index("threads") - 1])
    return 1024


def instructions_per_item(counts, group, impl):
    count = counts.get((group, impl))
    return None if count is None else count / items_per_iteration(group)


def same_work(ci, pi):
    return ci is not None and pi is not None and abs(ci / pi - 1) <= PAR_COUNTS


def goal_of(group, peer):
    return GOALS.get((group, peer))


def goal_rows():
    for group, peer in sorted(GOALS):
        print(f"{group}/orbitrel")
        print(f"{group}/{peer}")


def open_rows(results):
    """Benchmarks of goal rows that need more timing: the counts neither show the same work nor
    put the row far from its bound."""
    counts = load_instructions(results)
    names = set()
    for (group, peer), bound in GOALS.items():
        ci = instructions_per_item(counts, group, "orbitrel")
        pi = instructions_per_item(counts, group, peer)
        if same_work(ci, pi):
            continue
        if ci and pi and not (bound / 1.5 <= ci / pi <= bound * 1.5):
            continue
        names.add(f"{group}/orbitrel")
        names.add(f"{group}/{peer}")
    for n in sorted(names):
        print(n)


# Flags that change no code, or only say where things are.
def code_flags(command):
    words = shlex.split(command)[1:]
    kept, skip = [], False
    for w in words:
        if skip:
            skip = False
            continue
        if w in ("-o", "-c", "-MF", "-MT", "-MQ", "-isystem", "-I", "-include"):
            skip = True
            continue
        if w.startswith(("-I", "-isystem", "-W", "-M", "-fdiagnostics")) or not w.startswith("-"):
            continue
        kept.append(w)
    return " ".join(kept)


def load_flags(path):
    """Code generation flags by source path relative to the project."""
    flags = {}
    if not path or not os.path.exists(path):
        return flags
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(path) as f:
        for entry in json.load(f):
            rel = os.path.relpath(entry["file"], root)
            flags[rel] = code_flags(entry.get("command") or shlex.join(entry["arguments"]))
    return flags


def write_columns(results, out, main_fastest, missed):
    """The goal rows' ratios in every build of the run: the main one (g++ -O3 against the static
    library) and those under columns/."""
    root = os.path.join(results, "columns")
    columns = [("g++ -O3", main_fastest)]
    order = {"g++ -O2": 0, "g++ -O3": 1, "clang++ -O3": 2}
    for name in sorted(os.listdir(root)) if os.path.isdir(root) else []:
        try:
            with open(os.path.join(root, name, "label")) as f:
                label = f.read().strip()
        except OSError:
            continue
        runs, _ = load_runs(os.path.join(root, name), "cpu.json")
        if runs:
            columns.append((label, {k: min(per_item_ns(b) for b in bs) for k, bs in runs.items()}))
    if len(columns) < 2:
        return
    columns.sort(key=lambda c: order.get(c[0], len(order)))
    out("## Goals by compiler")
    out("")
    out("The goal rows again, each column a build of its own: the whole tree (the library, our "
        "side and the peers) compiled by that compiler at that level, the peers with its plain "
        "flags and ours linked with the library as the project builds it there; the last column "
        "links the shared library instead of the static one. Ratios are ours over the peer's, "
        "each figure the fastest of its repetitions.")
    out("")
    out("| Operation | Peer | Goal | " + " | ".join(label for label, _ in columns) + " |")
    out("|---|---|---:|" + "---:|" * len(columns))
    for (group, peer), bound in sorted(GOALS.items()):
        cells = []
        for label, fastest in columns:
            ours, theirs = fastest.get((group, "orbitrel")), fastest.get((group, peer))
            if not ours or not theirs:
                cells.append("")
                continue
            ratio = ours / theirs
            met = ratio <= bound
            cells.append(f"{ratio:.2f}" if met else f"**{ratio:.2f}**")
            if not met and label != "g++ -O3":  # the main column's misses are listed already
                missed.append((group, peer, ratio, bound, None, None, label))
        out(f"| {group} | {peer} | ≤ {bound:g} | " + " | ".join(cells) + " |")
    out("")
    out("A ratio in bold misses its goal; the reasons are under Goals missed.")
    out("")


def rotation_probe_section(results, out):
    """rotation() against glm from the consumer-built probe, beside the benchmark's ratio."""
    try:
        with open(os.path.join(results, "rotation_probe.txt")) as f:
            ours, theirs, probe = (float(w) for w in f.read().split())
    except (OSError, ValueError):
        return []
    runs, _ = load_runs(results, "cpu.json", "cpu-more.json")
    fastest = {k: min(per_item_ns(b) for b in bs) for k, bs in runs.items()}
    a, b = fastest.get(("matrix/rotation", "orbitrel")), fastest.get(("matrix/rotation", "glm"))
    if not a or not b:
        return []
    bench = a / b
    apart = abs(probe / bench - 1)
    verdict = "met" if apart <= 0.10 else "**missed**"
    out("## Rotation from outside")
    out("")
    out("`bench/probe/rotation_probe.cpp` is a program of its own, compiled as a user compiles "
        "it (`-O3 -DNDEBUG`, the headers and the library's archives) over inputs like the "
        "benchmark's, timing `rotation` and `glm::rotate` in turns: the fastest of 400 short "
        "runs (20 passes over 1024 spins) of each, since load on the machine only adds time.")
    out("")
    out("| | orbitrel | glm | Ratio | Goal |")
    out("|---|---:|---:|---:|---|")
    out(f"| make bench | {fmt(a)} | {fmt(b)} | {bench:.2f} | |")
    out(f"| probe | {fmt(ours)} | {fmt(theirs)} | {probe:.2f} | within 10 % of make bench's: "
        f"{verdict} ({100 * apart:.0f} %) |")
    out("")
    if apart > 0.10:
        return [f"rotation from outside: {probe:.2f} against make bench's {bench:.2f}, "
                f"{100 * apart:.0f} % apart."]
    return []


def export_section(results, out):
    """orbitrel-export against its floors, as scripts/bench_export.py wrote it, when it ran."""
    path = os.path.join(results, "export.md")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        for line in f.read().rstrip("\n").split("\n"):
            out(line)
    out("")
    try:
        with open(os.path.join(results, "export-missed.txt")) as f:
            return [line.rstrip("\n") for line in f if line.strip()]
    except OSError:
        return []


def saver_section(results, out):
    """orbitrel-saver's processor share and end, as scripts/bench_saver.py wrote them."""
    path = os.path.join(results, "saver.md")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        lines = f.read().rstrip("\n").split("\n")
    for line in lines:
        out(line)
    out("")
    missed = []

    def milliseconds(cell):
        return float("inf") if not cell.endswith(" ms") else float(cell[:-3])

    for line in lines:
        # Size, program, frames a second, processor, highest, end, slowest, slowest stopped.
        cells = [c.strip() for c in line.strip("|").split("|")]
        if len(cells) != 8 or cells[1] != "orbitrel-saver" or not cells[0][0].isdigit():
            continue
        if cells[2] != "50.0":
            missed.append(f"orbitrel-saver at {cells[0]}: {cells[2]} frames a second, not 50.0.")
        if cells[0] == "640x480" and float(cells[3].rstrip(" %")) >= 50:
            missed.append(f"orbitrel-saver at 640x480: {cells[3]} of a processor, not below 50 %.")
        for cell, when in ((cells[6], ""), (cells[7], " with the server stopped")):
            if milliseconds(cell) > 100:
                missed.append(f"orbitrel-saver at {cells[0]}: ended {cell} after SIGTERM{when}.")
    return missed


# The goals probe's operations: its name, the benchmark group whose goal it shares, the peer.
PROBE_ROWS = [("dot", "vector/dot", "glm"), ("sum-of-dots", "vector/dot", "glm"),
              ("cross", "vector/cross", "glm"),
              ("normalize", "vector/normalize", "glm"), ("product", "matrix/product", "glm"),
              ("transform", "matrix/transform", "glm"), ("rotation", "matrix/rotation", "glm"),
              ("inverse", "matrix/inverse", "glm affineInverse")]

# Why the probe misses a goal where the benchmark's reason does not say it all: the floor.
PROBE_FLOORS = {
    "dot": "a sum of exact products in double rounded once to float. Under GCC with AVX the "
           "rounding passes the float's bits through the library's mask of all ones, which no "
           "caller's optimizer can fold, and the caller's loop vectorises (a plain rounding "
           "there is folded with a widening back to double by GCC 12's basic-block vectorizer: "
           "80,122 of 100,000 pairs in the exactness check); so an exact form that vectorises "
           "exists under GCC 12, and under clang 14 the plain form vectorises and keeps its "
           "rounding. Without AVX GCC keeps the packed form, whose four conversions a value "
           "(three packed widenings, one rounding) bound it, where glm's float sum needs none "
           "and vectorises with 8-byte vectors; the masked form, which SSE2's vectorizer "
           "leaves scalar, was slower there (g++ -O3 1.21 ns against 1.08). Under clang++ "
           "-march=native both vectorise: glm's float sums 16 values to a 512-bit register, "
           "ours 8 in double, each value with its six widenings and its rounding on top; no "
           "exact form sums in double in more lanes or without the conversions",
    "sum-of-dots": "a float sum s += a % b, whose chain of additions no compiler may reorder "
                   "without -ffast-math, so neither side vectorises and each value's own work "
                   "sets the pace beside the chain: glm's three products and two sums in float "
                   "(12 instructions a value under clang++ -O3), ours the six widenings, the "
                   "double products and sums and the rounding (25), seven conversions between "
                   "float and double on two ports. GCC's packed form needs four conversions (21 "
                   "instructions): built so under clang++ -O3 it gave 1.94 here, where it costs "
                   "the stored dot its vectorised loop (1.00 became 1.33), so clang keeps the "
                   "plain form",
    "normalize": "the length summed in double and rounded to float, then three quotients. With "
                 "Debian 13's g++ 14 at -O3 -march=native glm's float normalization vectorises "
                 "(16 values a 512-bit register, a float square root and division), ours does "
                 "not: its three quotients are one packed float division, and where the float "
                 "length overflows it branches to the division by the double length. A form without a branch (the choices as masks on "
                 "the bits, each quotient in double, which rounds to the float quotient) "
                 "vectorises there and keeps the bits (20,000,000 pairs of the exactness check, "
                 "0 differ), but is 1.02 ns against glm's 0.33 (3.05: eight doubles a "
                 "register, three double divisions a value) and, where the loop is not "
                 "vectorised (-O2, where glm takes 1.9 ns), 5.4 ns against today's 2.3: so the "
                 "packed float division stays",
    "cross": "as for dot: three double differences a value, each rounded once to float; with "
             "AVX, under GCC through the mask, they vectorise across the caller's loop. "
             "Without AVX the packed form's five conversions (three packed widenings, x and y "
             "rounded together, z alone) bound it at about 1.4 ns in every GCC column, and "
             "glm's float code is faster at -O2 than at -O3 (0.88 ns against 1.10), which "
             "sets the -O2 ratio; the masked form was slower there (1.77 at -O2)",
    "rotation": "sine and cosine in double, rounded to float exactly as the runtime's (the fast "
                "path's reduction and polynomials, a chain of about 60 cycles a call), and the "
                "axis normalized with the double length (a square root and a division on a "
                "chain of about 50); the rows of Rodrigues' form in registers. Under "
                "-march=native glm's inline float code gains fused multiply-adds and AVX, "
                "while ours runs the library's code behind the call, where the caller's flags "
                "choose only the entry point: for AVX-512, one whose sine and cosine use fused "
                "multiply-adds (a shorter chain; the rounding checks keep the bits) and whose "
                "matrix leaves in one 64-byte store; the shared library's call goes through "
                "the PLT. A sine and cosine side by side in one register, 8 instructions "
                "fewer, was slower: its chain of dependent steps is longer",
}


def goals_probe_section(results, out):
    """The goal rows from the consumer-built probe, a column for each way it was built."""
    root = os.path.join(results, "goals")
    if not os.path.isdir(root):
        return []
    columns = []
    for name in sorted(os.listdir(root)):
        if not name[0].isdigit():
            continue
        try:
            with open(os.path.join(root, name, "label")) as f:
                label = f.read().strip()
            times = {}
            with open(os.path.join(root, name, "times.txt")) as f:
                for line in f:
                    op, ours, theirs, _ = line.split()
                    times[op] = (float(ours), float(theirs))
        except (OSError, ValueError):
            continue
        columns.append((label, times))
    if not columns:
        return []

    def counts(name):
        found = {}
        try:
            with open(os.path.join(root, name, "instructions.txt")) as f:
                for line in f:
                    op, ours, theirs = line.split()
                    found[op] = f"{float(ours):g} : {float(theirs):g}"
        except (OSError, ValueError):
            pass
        return found

    plain, native = counts("2-gcc-O3"), counts("counted-native")
    clang_native, next_native = counts("counted-clang-native"), counts("7-debian13")
    out("## Goals from outside")
    out("")
    out("`bench/probe/goals_probe.cpp` is a program of its own, built as a consumer builds it "
        "against the installed package (its pkg-config flags, the compiler and level of the "
        "column, nothing of the project's flags; the last column against the shared library): "
        "ours and glm over the same 1024 values in turns, the fastest of 600 short runs of "
        "each. Ratios are ours over glm's; the instructions per value are callgrind's, from "
        "the g++ -O3 build and from g++ and clang++ -O3 -march=native builds without AVX-512 "
        "(valgrind runs none). The Debian 13 column is built and run in a fresh Debian 13 root "
        "(scripts/bench_next.sh), the library too, with its g++ 14.")
    out("")
    out("| Operation | Peer | Goal | " + " | ".join(label for label, _ in columns) +
        " | Instructions, g++ -O3 | Instructions, g++ -march=native | "
        "Instructions, clang++ -march=native | Instructions, Debian 13 g++ -march=native |")
    out("|---|---|---:|" + "---:|" * len(columns) + "---:|---:|---:|---:|")
    missed, floors = [], []
    for op, group, peer in PROBE_ROWS:
        bound = GOALS[(group, peer)]
        cells = []
        for label, times in columns:
            if op not in times:
                cells.append("")
                continue
            ours, theirs = times[op]
            ratio = ours / theirs
            met = ratio <= bound
            cells.append(f"{ratio:.2f}" if met else f"**{ratio:.2f}**")
            if not met:
                missed.append(f"{op} from outside, {label}: {ratio:.2f} against ≤ {bound:g}")
                if op not in floors:
                    floors.append(op)
        out(f"| {op} | {peer} | ≤ {bound:g} | " + " | ".join(cells) +
            f" | {plain.get(op, '')} | {native.get(op, '')} | {clang_native.get(op, '')} "
            f"| {next_native.get(op, '')} |")
    out("")
    if floors:
        out("The floors where a column misses its goal:")
        out("")
        for op in floors:
            group = next(g for o, g, _ in PROBE_ROWS if o == op)
            out(f"- {op}: {PROBE_FLOORS.get(op, REASONS.get(group, 'not examined yet'))}.")
        out("")
    return missed


# Sections of other benchmarks, in the order they appear, after the library's and the viewer's.
SECTIONS = [goals_probe_section, rotation_probe_section, export_section, saver_section]


def fmt(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} µs"
    return f"{ns:.2f} ns"


# The page's frame loop: a mean gap within 2 % of the 20 ms frame delay, none shorter, and 50
# frames a second with the CPU slowed four times, as near as gaps of at least 20 ms allow: the
# same 2 %.
WEB_FPS_AT_1X = 48.5
WEB_BUSY = {1: 0.06, 4: 0.30}


def web_section(results, out, missed):
    """The page in Chromium, from scripts/web-bench.sh's web.json, when it ran."""
    path = os.path.join(results, "web.json")
    if not os.path.exists(path):
        return
    with open(path) as f:
        web = json.load(f)
    out("## The page in Chromium")
    out("")
    profile = "a phone's screen (390 by 844 at ratio 3, with touch)" \
        if web.get("profile") == "phone" else "an 800 by 700 window"
    out(f"The page built with emscripten, in Debian's Chromium (headless, SwiftShader's WebGL), on "
        f"{profile}, {web['seconds']:g} s of frames at each CPU throttling rate (the DevTools "
        "protocol's `Emulation.setCPUThrottlingRate`: 4 and 6 stand for phones), the median of "
        f"{web.get('runs', 1)} runs taken in turn. A frame starts at its clear; the draws are "
        "WebGL's draw calls between two clears (at ratio 3 every line is wider than a pixel, so "
        "the whole frame is one draw of triangles); busy is the page's main thread's share of the "
        "wall time (the protocol's TaskDuration per second). The viewer draws in a worker of the "
        "page, which the busy share leaves out; its column is the share of the wall time that the "
        "worker's timers take, where the frames are drawn (the protocol's throttling slows only "
        "the main thread). Goals: at 1x at least "
        f"{WEB_FPS_AT_1X:g} frames a second, none closer than 20 ms, busy at most "
        f"{WEB_BUSY[1]:g}; at 4x busy at most {WEB_BUSY[4]:g}.")
    if web.get("load"):
        out("")
        out(f"The machine's load average over the run: {min(web['load']):.0f} to "
            f"{max(web['load']):.0f} on {web.get('cpus', '?')} CPUs. The page's timers share "
            "the CPUs with everything else, so a loaded machine shows in the gaps.")
    out("")
    out("| CPU | Frames a second | Busy | Worker | Mean gap, ms | Median | 99th percentile "
        "| Shortest | Draws a frame | Goal |")
    out("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    for row in web["rates"]:
        goals = []
        busy = row.get("busy")
        if row["rate"] == 1:
            ok = row["fps"] >= WEB_FPS_AT_1X and row["minGap"] >= 20 - 0.01
            goals.append(f"≥ {WEB_FPS_AT_1X:g} a second, none below 20 ms: "
                         f"{'met' if ok else '**missed**'}")
            if not ok:
                missed.append(("page frames a second at 1x", f"{WEB_FPS_AT_1X:g}",
                               WEB_FPS_AT_1X / row["fps"], 1.0, None, None))
        if row["rate"] in WEB_BUSY and busy is not None:
            ok = busy <= WEB_BUSY[row["rate"]]
            goals.append(f"busy ≤ {WEB_BUSY[row['rate']]:g}: {'met' if ok else '**missed**'}")
            if not ok:
                missed.append((f"page busy share at {row['rate']}x", f"{WEB_BUSY[row['rate']]:g}",
                               busy / WEB_BUSY[row["rate"]], 1.0, None, None))
        shown_busy = f"{busy:.3f}" if busy is not None else "–"
        worker = row.get("workerBusy")
        shown_worker = f"{worker:.3f}" if worker is not None else "–"
        out(f"| {row['rate']}x | {row['fps']:.1f} | {shown_busy} | {shown_worker} "
            f"| {row['meanGap']:.3f} "
            f"| {row['medianGap']:.3f} | {row['p99Gap']:.3f} | {row['minGap']:.3f} "
            f"| {row['drawsPerFrame']} | {'; '.join(goals)} |")
    lighthouse = web.get("lighthouse")
    if lighthouse:
        out("")
        goals = {"performance": 95, "accessibility": 100, "bestPractices": 100}
        names = {"performance": "performance", "accessibility": "accessibility",
                 "bestPractices": "best practices"}
        shown = []
        for key, goal in goals.items():
            ok = lighthouse[key] >= goal
            shown.append(f"{names[key]} {lighthouse[key]} (goal {goal}: "
                         f"{'met' if ok else '**missed**'})")
            if not ok:
                missed.append((f"page Lighthouse {names[key]}", f"{goal}",
                               goal / max(lighthouse[key], 1), 1.0, None, None))
        out(f"Lighthouse {lighthouse['version']}'s mobile run (npm's, locked in `bench/lighthouse`; "
            "a phone's screen, a slowed CPU and network), at a load of "
            f"{lighthouse['load']:.0f}: " + ", ".join(shown) +
            f"; first contentful paint {lighthouse['firstContentfulPaint'] / 1000:.1f} s, largest "
            f"{lighthouse['largestContentfulPaint'] / 1000:.1f} s, total blocking time "
            f"{lighthouse['totalBlockingTime']:.0f} ms.")
    out("")
    out("The loop sets the next frame's timer, a period ahead, just before each frame's clear, "
        "and draws when it fires, never before: timers fire late, so the frames come a little "
        "less often than 50 a second, and nothing spins. A hidden page draws nothing. The "
        "viewer's worker makes the WebGL context (with SwiftShader about a second of a slowed "
        "CPU, which Lighthouse counted as blocking while the page made it) and draws every "
        "frame; the page's own thread lays out the text beside the canvas four times a second "
        "while the figure moves.")
    out("")


def write_table(results, output, commands):
    runs, context = load_runs(results, "cpu.json", "cpu-more.json")
    counts = load_instructions(results)
    flags = load_flags(commands)
    display, _ = load_runs(results, "display.json")
    # The fastest repetition: on a shared machine other work only ever adds time.
    fastest = {key: min(per_item_ns(b) for b in bs) for key, bs in runs.items()}
    repetitions = {key: len(bs) for key, bs in runs.items()}

    # Each side's flags as a short key, the keys spelled out under the table.
    keys = {}

    def key_of(flag_string):
        if flag_string not in keys:
            keys[flag_string] = chr(ord("A") + len(keys))
        return keys[flag_string]

    library = flags.get("vectormatrix/vector3.cpp")
    viewer = flags.get("viewer/figure.cpp")

    def side(group, impl):
        source = context.get(f"source {group}/{impl}")
        if source is None:
            return "?"
        own = flags.get(f"bench/{source}")
        if own is None:
            return "?"
        if impl != "orbitrel":
            return key_of(own)
        if group.startswith("frame/"):
            return f"viewer {key_of(viewer)}" if viewer else "?"
        return f"{key_of(own)}, library {key_of(library)}" if library else key_of(own)

    groups = {}
    for group, impl in fastest:
        groups.setdefault(group, set()).add(impl)

    lines = []
    out = lines.append
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    try:
        with open("/proc/loadavg") as f:
            load = f" (load average {f.read().split()[0]} as the table was written)"
    except OSError:
        load = ""
    fewest = min(repetitions.values(), default=0)
    most = max(repetitions.values(), default=0)
    out("# Benchmarks")
    out("")
    out(f"Run of {datetime.date.today().isoformat()} on {model} "
        f"({context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz), "
        f"{platform.system()} {platform.release()}{load}; release build. Each figure is the fastest of "
        f"{fewest} to {most} repetitions, interleaved (other work on the machine only ever adds "
        "time): more repetitions where the instruction counts leave a goal open. `make bench` "
        "writes this file; nothing in it is a pass or a fail of the test suite.")
    out("")
    out("Figures are per operation (the loops run over 1024 values), per segment for the ribbon. "
        "A ratio is ours over the peer's: below 1 we are faster. Times on this shared machine "
        "swing by 10 to 20 % between runs for some rows; the instruction counts, from callgrind, "
        "do not. A row whose counts are within 5 % of each other and whose times are within "
        "15 % reads as par: the same work, and a time ratio that is the machine's noise.")
    out("")
    out("The peers (GLM, Eigen, the standard library) are compiled as their users compile "
        "them, with the release build's defaults and nothing of the project's flags. Our side "
        "is compiled as a user of the installed library compiles: the header's inline code with "
        "the same defaults plus whatever the library's targets pass on, linked with the library "
        "as the project builds it. The Flags column gives ours, then the peer's; the keys are "
        "under the table.")
    out("")
    out("| Operation | orbitrel | Peer | Peer's figure | Ratio | Instructions, ours : peer's "
        "| Flags | Goal |")
    out("|---|---:|---|---:|---:|---:|---|---|")
    missed = []
    for group in sorted(groups, key=lambda g: (g.split("/")[0] != "vector", g)):
        if "orbitrel" not in groups[group]:
            continue
        ours = fastest[(group, "orbitrel")]
        for peer in sorted(groups[group] - {"orbitrel"}):
            theirs = fastest[(group, peer)]
            ratio = ours / theirs
            ci = instructions_per_item(counts, group, "orbitrel")
            pi = instructions_per_item(counts, group, peer)
            bound = goal_of(group, peer)
            goal = ""
            if bound is not None:
                if ratio <= bound:
                    verdict = "met"
                elif same_work(ci, pi) and abs(ratio - 1) <= PAR_TIMES:
                    verdict = "par"
                else:
                    verdict = "**missed**"
                    missed.append((group, peer, ratio, bound, ci, pi))
                goal = f"≤ {bound:g}: {verdict}"
            work = f"{ci:.0f} : {pi:.0f} ({ci / pi:.2f})" if ci and pi else ""
            built = f"{side(group, 'orbitrel')} / {side(group, peer)}"
            out(f"| {group} | {fmt(ours)} | {peer} | {fmt(theirs)} | {ratio:.2f} | {work} "
                f"| {built} | {goal} |")
    out("")
    out("Flags (warnings left out; they change no code):")
    out("")
    for flag_string, key in sorted(keys.items(), key=lambda kv: kv[1]):
        out(f"- **{key}**: `{flag_string}`")
    out("")
    out("Rows against \"ours in float\" and \"ours with float sin and cos\" are the same formulas "
        "with single-precision sums or trigonometry, built as our side: their ratio is what the "
        "double precision that fixes our results' bits costs.")
    out("")
    out("The rows of \"random/raw 32 bits, shared instance\" draw from `sharedRandomizer()`, "
        "whose draws are an atomic compare-and-swap, against a plain instance through a pointer "
        "(which keeps the one comparison that tells it from the shared instance) and glibc's "
        "`rand`, which takes a lock. Those of \"4 threads at once\" are the time one of 4 "
        "threads takes for a draw while the other 3 draw too.")
    out("")

    write_columns(results, out, fastest, missed)

    out("## Ribbon growth")
    out("")
    ribbon = {}
    for (group, impl), bs in runs.items():
        if group.startswith("frame/ribbon of ") and impl == "orbitrel":
            n = int(group.split()[-1])
            ribbon[n] = fastest[(group, impl)] * n
    if ribbon:
        base = min(ribbon)
        out("| Segments | One drawRibbon | Per segment | Against linear from 120 |")
        out("|---:|---:|---:|---:|")
        for n in sorted(ribbon):
            linear = ribbon[base] * n / base
            out(f"| {n} | {fmt(ribbon[n])} | {fmt(ribbon[n] / n)} | {ribbon[n] / linear:.2f} |")
        out("")

    out("## The frame loop, real freeglut and Mesa under Xvfb")
    out("")

    def intervals(name):
        path = os.path.join(results, name)
        if not os.path.exists(path):
            return []
        with open(path, "rb") as f:
            data = f.read()
        times = [t[0] for t in struct.iter_unpack("<q", data[: len(data) // 8 * 8])]
        # The first frames come before the window is settled.
        return sorted((b - a) / 1e6 for a, b in zip(times[10:], times[11:]))

    starts, swapped = intervals("starts.bin"), intervals("swaps.bin")
    if starts:
        out(f"{len(starts)} intervals of the viewer itself, in ms, against the 20 ms frame "
            "delay. A frame starts at its glClear; the pacing waits from just before one start "
            "to the next.")
        out("")
        out("| Between | Median | 99th percentile | Minimum | Goal |")
        out("|---|---:|---:|---:|---|")
        for label, values in (("frame starts", starts), ("swaps", swapped)):
            if not values:
                continue
            mid = statistics.median(values)
            p99 = values[min(len(values) - 1, int(0.99 * len(values)))]
            goal = ""
            if label == "frame starts":
                ok = abs(mid - 20) <= 0.1 and values[0] >= 19.95
                goal = f"median within 0.1 of 20, none below 19.95: {'met' if ok else '**missed**'}"
                if not ok:
                    missed.append(("frame interval", "20 ms", mid / 20, 1.0, None, None))
            out(f"| {label} | {mid:.3f} | {p99:.3f} | {values[0]:.3f} | {goal} |")
        out("")
        out("Swaps are as far apart as frame starts give or take how long each frame takes to "
            "draw, so one slow frame followed by a quick one puts two swaps closer than 20 ms.")
        out("")
    for bs in display.values():
        wall = statistics.median(b["real_time"] for b in bs)
        cpu = statistics.median(b["cpu_time"] for b in bs)
        unit = bs[0].get("time_unit", "ns")
        out(f"One `display` (box, axes, ribbon, marker, glFinish): {wall:.1f} {unit} of wall time "
            f"and {cpu:.1f} {unit} of processor time of the whole process, the driver's threads "
            "included.")
        out("")

    web_section(results, out, missed)
    for section in SECTIONS:
        missed.extend(section(results, out) or [])

    out("## Goals missed")
    out("")
    if not missed:
        out("None.")
    for item in missed:
        if isinstance(item, str):
            out(f"- {item}")
            continue
        group, peer, ratio, bound, ci, pi = item[:6]
        where = f" ({item[6]})" if len(item) > 6 else ""
        reason = REASONS.get(group, "")
        if ci and pi:
            reason = (f"{ci:.0f} instructions against {pi:.0f}" +
                      (f"; {reason}" if reason else ""))
        over = f"{100 * (ratio / bound - 1):.0f} % over the bound {bound:g}"
        out(f"- {group} against {peer}{where}: {ratio:.2f}, {over}" +
            (f"; {reason}." if reason else "."))

    with open(output, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))


if __name__ == "__main__":
    if sys.argv[1] == "--open-rows":
        open_rows(sys.argv[2])
    elif sys.argv[1] == "--goal-rows":
        goal_rows()
    else:
        write_table(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
