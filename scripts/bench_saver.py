#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""orbitrel-saver's cost on the root window of a private Xvfb at 640x480 and 1920x1080: its own
-fps report (frames a second and the share of one processor, all its threads, once a second),
and how long it takes to end on SIGTERM. Writes OUT/saver.md for bench_table.py.
Usage: bench_saver.py BUILD_DIR OUT_DIR [SECONDS]"""
import os
import re
import signal
import statistics
import subprocess
import sys
import time

SIZES = [(640, 480), (1920, 1080)]
ENDS = 10  # SIGTERMs timed at each size


def start_server(width, height):
    read, write = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
         "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise SystemExit("bench_saver: Xvfb did not start")
        number += chunk
    os.close(read)
    return server, ":" + number.decode().strip()


def saver(binary, display, *args):
    env = dict(os.environ, DISPLAY=display)
    env.pop("XSCREENSAVER_WINDOW", None)
    return subprocess.Popen([binary, "-root", "-freq", "5,3,7", *args], env=env,
                            stderr=subprocess.PIPE, text=True)


def main():
    build, out = sys.argv[1], sys.argv[2]
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    binary = os.path.join(build, "saver", "orbitrel-saver")
    rows = []
    load_before = os.getloadavg()[0]
    for width, height in SIZES:
        server, display = start_server(width, height)
        try:
            p = saver(binary, display, "-fps")
            reports = []
            for line in p.stderr:
                m = re.match(r"orbitrel-saver: ([\d.]+) frames a second, ([\d.]+) % of a", line)
                if m:
                    reports.append((float(m.group(1)), float(m.group(2))))
                if len(reports) > seconds:
                    break
            p.send_signal(signal.SIGTERM)
            p.wait()
            reports = reports[1:]  # the first second holds the start
            ends = []
            for _ in range(ENDS):
                p = saver(binary, display)
                time.sleep(0.5)
                sent = time.monotonic()
                p.send_signal(signal.SIGTERM)
                p.wait()
                ends.append((time.monotonic() - sent) * 1000)
                p.stderr.close()
        finally:
            server.terminate()
            server.wait()
        rows.append((width, height, statistics.median(r[0] for r in reports),
                     statistics.median(r[1] for r in reports), max(r[1] for r in reports),
                     statistics.median(ends), max(ends)))
    with open(os.path.join(out, "saver.md"), "w") as f:
        f.write("## orbitrel-saver on the root window\n\n")
        f.write(f"The release build on a private Xvfb (Mesa's llvmpipe, on the one thread the "
                f"program chooses unless LP_NUM_THREADS is set), the figure at the default "
                f"-delay 20000; frames a second and the processor's share (all threads, of one "
                f"processor) from its own -fps report, the median of {len(reports)} one-second "
                f"reports; the end timed from SIGTERM to the process reaped, {ENDS} times. "
                f"Goals: the share below 50 % at 640x480 (a busy wait would be 100 %), the end "
                f"within 100 ms. The machine's load average was {load_before:.0f} as the run "
                f"began and {os.getloadavg()[0]:.0f} as it ended, on {os.cpu_count()} CPUs."
                f"\n\n")
        f.write("| Size | Frames a second | Processor, median | Highest | End, median | "
                "Slowest end |\n|---|---:|---:|---:|---:|---:|\n")
        for w, h, fps, cpu, top, end, slowest in rows:
            f.write(f"| {w}x{h} | {fps:.1f} | {cpu:.1f} % | {top:.1f} % | {end:.1f} ms | "
                    f"{slowest:.1f} ms |\n")
    print(open(os.path.join(out, "saver.md")).read())


if __name__ == "__main__":
    main()
