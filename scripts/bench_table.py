#!/usr/bin/env python3
"""Turns a benchmark run into docs/benchmarks.md: every row our figure, a peer's from the same
run and their ratio, with the goals and where they are missed."""
import datetime
import json
import os
import platform
import statistics
import struct
import sys

results, output = sys.argv[1], sys.argv[2]

# Goals as ratios, ours over the peer's: the row's ratio must not exceed the bound.
GOALS = {
    ("vector", "glm"): 1.0,
    ("matrix", "glm"): 1.0,
    ("matrix", "glm affineInverse"): 1.0,
    ("random/raw 32 bits", "std::minstd_rand"): 1.0,
    ("text/read vector", "three >> float"): 0.5,
    ("frame/ribbon of 120", "glm"): 1.2,
}

# Why a goal is missed, where the reason is known: the rules that fix the bits.
REASONS = {
    "vector/dot": "sums of products in double, which the results' bits are defined by",
    "vector/cross": "each component formed in double, then rounded to float",
    "vector/magnitude": "the sum and the square root in double",
    "vector/normalize": "the double length, and three divisions where glm divides once and "
                        "multiplies by the reciprocal",
    "matrix/rotation": "sine and cosine in double (the row against float sine and cosine "
                       "shows their cost), and the axis normalized with the double length",
    "matrix/inverse": "glm's affineInverse works on whole columns of four; the rigid inverse "
                      "here forms each element in float in order",
    "frame/ribbon of 120": "the vector rules above: a double dot, cross and length per chord",
}


def load(name):
    path = os.path.join(results, name)
    if not os.path.exists(path):
        return {}, {}
    with open(path) as f:
        data = json.load(f)
    rows = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        name = b.get("run_name", b["name"]).split("/")
        if name[-1].isdigit():
            name = name[:-1]
        rows["/".join(name)] = b
    return rows, data["context"]


def per_item_ns(b):
    if "items_per_second" in b:
        return 1e9 / b["items_per_second"]
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
    return b["real_time"] * scale


def fmt(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} µs"
    return f"{ns:.2f} ns"


cpu, context = load("cpu.json")

# Instructions per iteration from the callgrind pass, by benchmark name without its argument.
instructions = {}
try:
    with open(os.path.join(results, "instructions.tsv")) as f:
        for line in f:
            name, count = line.rstrip("\n").split("\t")
            parts = name.split("/")
            if parts[-1].isdigit():
                parts = parts[:-1]
            instructions["/".join(parts)] = int(count)
except (OSError, ValueError):
    pass


def items_per_iteration(group):
    if group.startswith("frame/ribbon of "):
        return int(group.split()[-1])
    return 1024


def instructions_per_item(name):
    group = name.rsplit("/", 1)[0]
    count = instructions.get(name)
    return None if count is None else count / items_per_iteration(group)
display, _ = load("display.json")

groups = {}
for name, b in cpu.items():
    group, impl = name.rsplit("/", 1)
    groups.setdefault(group, {})[impl] = b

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
out("# Benchmarks")
out("")
out(f"Run of {datetime.date.today().isoformat()} on {model} "
    f"({context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz), "
    f"{platform.system()} {platform.release()}; release build. Each figure is the median of "
    "five repetitions. `make bench` writes this file; nothing in it is a pass or a fail of the "
    "test suite.")
out("")
out("Figures are per operation (the loops run over 1024 values), per segment for the ribbon. "
    "A ratio is ours over the peer's: below 1 we are faster. Times on this shared machine "
    "swing by 10 to 20 % between runs for some rows; the instruction counts, from callgrind, "
    "do not, and show where a ratio is noise.")
out("")
out("| Operation | orbitrel | Peer | Peer's figure | Ratio | Instructions, ours : peer's | Goal |")
out("|---|---:|---|---:|---:|---:|---|")
missed = []
for group in sorted(groups, key=lambda g: (g.split("/")[0] != "vector", g)):
    impls = groups[group]
    if "orbitrel" not in impls:
        continue
    ours = per_item_ns(impls["orbitrel"])
    for peer, b in sorted(impls.items()):
        if peer == "orbitrel":
            continue
        theirs = per_item_ns(b)
        ratio = ours / theirs
        bound = GOALS.get((group, peer)) or GOALS.get((group.split("/")[0], peer))
        goal = ""
        if bound is not None:
            met = ratio <= bound
            goal = f"≤ {bound:g}: {'met' if met else '**missed**'}"
            if not met:
                missed.append((group, peer, ratio))
        ci, pi = instructions_per_item(group + "/orbitrel"), instructions_per_item(group + "/" + peer)
        counts = f"{ci:.0f} : {pi:.0f} ({ci / pi:.2f})" if ci and pi else ""
        out(f"| {group} | {fmt(ours)} | {peer} | {fmt(theirs)} | {ratio:.2f} | {counts} | {goal} |")

out("")
out("Rows against \"ours in float\" and \"ours with float sin and cos\" are the same formulas "
    "with single-precision sums or trigonometry: their ratio is what the double precision that "
    "fixes our results' bits costs.")
out("")
out("## Ribbon growth")
out("")
ribbon = {}
for name, b in cpu.items():
    if name.startswith("frame/ribbon of ") and name.endswith("/orbitrel"):
        n = int(name.split("/")[1].split()[-1])
        ribbon[n] = b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[b.get("time_unit", "ns")]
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
    out(f"{len(starts)} intervals of the viewer itself, in ms, against the 20 ms frame delay. "
        "A frame starts at its glClear; the pacing waits from just before one start to the next.")
    out("")
    out("| Between | Median | 99th percentile | Minimum | Goal |")
    out("|---|---:|---:|---:|---|")
    for label, values in (("frame starts", starts), ("swaps", swapped)):
        if not values:
            continue
        median = statistics.median(values)
        p99 = values[min(len(values) - 1, int(0.99 * len(values)))]
        goal = ""
        if label == "frame starts":
            ok = abs(median - 20) <= 0.1 and values[0] >= 19.95
            goal = f"median within 0.1 of 20, none below 19.95: {'met' if ok else '**missed**'}"
            if not ok:
                missed.append(("frame interval", "20 ms", median / 20))
        out(f"| {label} | {median:.3f} | {p99:.3f} | {values[0]:.3f} | {goal} |")
    out("")
    out("Swaps are as far apart as frame starts give or take how long each frame takes to draw, "
        "so one slow frame followed by a quick one puts two swaps closer than 20 ms.")
    out("")
for name, b in display.items():
    unit = b.get("time_unit", "ns")
    out(f"One `display` (box, axes, ribbon, marker, glFinish): {b['real_time']:.1f} {unit} of "
        f"wall time and {b['cpu_time']:.1f} {unit} of processor time of the whole process, "
        "the driver's threads included.")
    out("")

out("## Goals missed")
out("")
if not missed:
    out("None.")
for group, peer, ratio in missed:
    reason = REASONS.get(group, "")
    ci, pi = instructions_per_item(group + "/orbitrel"), instructions_per_item(group + "/" + peer)
    if ci and pi and ci / pi <= 1.05:
        # As little work as the peer's or less: the time ratio is the machine's noise.
        reason = (f"{ci:.0f} instructions against {pi:.0f}, so the time ratio is this "
                  "machine's run-to-run noise")
    out(f"- {group} against {peer}: {ratio:.2f}" + (f"; {reason}." if reason else "."))

with open(output, "w") as f:
    f.write("\n".join(lines) + "\n")
print("\n".join(lines))
