#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""orbitrel-saver's cost on the root window of a private Xvfb at 640x480, 1280x720 and 1920x1080,
beside XScreenSaver's gears where it is installed: the frames a second from its own -fps report
(printed where standard error is a terminal, here a pseudo-terminal), the share of one processor
(all threads, from /proc, the same for both programs), and how long each takes to end on SIGTERM,
with the server running and with it stopped. Writes OUT/saver.md for bench_table.py.
Usage: bench_saver.py BUILD_DIR OUT_DIR [SECONDS]"""
import os
import pty
import re
import select
import signal
import statistics
import subprocess
import sys
import time

SIZES = [(640, 480), (1280, 720), (1920, 1080)]
ENDS = 10  # SIGTERMs timed at each size, and as many with the server stopped
GEARS = "/usr/libexec/xscreensaver/gears"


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


def start(command, display, stderr=subprocess.DEVNULL):
    env = dict(os.environ, DISPLAY=display)
    env.pop("XSCREENSAVER_WINDOW", None)
    return subprocess.Popen(command, env=env, stderr=stderr, stdout=subprocess.DEVNULL)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def processor_shares(command, display, seconds):
    """The share of a processor in each of the seconds after the first."""
    p = start(command, display)
    try:
        time.sleep(1)
        shares = []
        for _ in range(seconds):
            c0, t0 = cpu_seconds(p.pid), time.monotonic()
            time.sleep(1)
            shares.append((cpu_seconds(p.pid) - c0) / (time.monotonic() - t0) * 100)
        return shares
    finally:
        p.send_signal(signal.SIGTERM)
        p.wait()


def fps_reports(binary, display, seconds):
    master, slave = pty.openpty()
    p = start([binary, "-root", "-freq", "5,3,7", "-fps"], display, stderr=slave)
    os.close(slave)
    text, rates = b"", []
    while len(rates) <= seconds:
        chunk = os.read(master, 256)
        if not chunk:
            break
        text += chunk
        rates = [float(m) for m in re.findall(rb"([\d.]+) frames a second", text)]
    p.send_signal(signal.SIGTERM)
    p.wait()
    os.close(master)
    return rates[1:]  # the first second holds the start


def ends(command, display, server, stopped):
    """Milliseconds from SIGTERM to the process reaped, ENDS times."""
    times = []
    for _ in range(ENDS):
        p = start(command, display)
        time.sleep(0.5)
        if stopped:
            server.send_signal(signal.SIGSTOP)
            time.sleep(0.2)  # the next frame's requests wait on the server
        # The process's descriptor is readable when it ends: no polling on the clock.
        exited = os.pidfd_open(p.pid)
        waiting = select.poll()
        waiting.register(exited, select.POLLIN)
        sent = time.monotonic()
        p.send_signal(signal.SIGTERM)
        gone = waiting.poll(5000)
        times.append((time.monotonic() - sent) * 1000 if gone else float("inf"))
        os.close(exited)
        if stopped:
            server.send_signal(signal.SIGCONT)
        p.wait()
    return times


def show(ms):
    return "over 5 s" if ms == float("inf") else f"{ms:.1f} ms"


def main():
    build, out = sys.argv[1], sys.argv[2]
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    binary = os.path.join(build, "saver", "orbitrel-saver")
    programs = [("orbitrel-saver", [binary, "-root", "-freq", "5,3,7"])]
    if os.access(GEARS, os.X_OK):
        programs.append(("gears", [GEARS, "-root"]))
    rows = []
    load_before = os.getloadavg()[0]
    for width, height in SIZES:
        server, display = start_server(width, height)
        try:
            for name, command in programs:
                rates = fps_reports(binary, display, seconds) if name == "orbitrel-saver" else []
                shares = processor_shares(command, display, seconds)
                running = ends(command, display, server, False)
                stopped = ends(command, display, server, True)
                rows.append((f"{width}x{height}", name,
                             f"{statistics.median(rates):.1f}" if rates else "",
                             statistics.median(shares), max(shares),
                             statistics.median(running), max(running), max(stopped)))
        finally:
            server.send_signal(signal.SIGCONT)
            server.terminate()
            server.wait()
    with open(os.path.join(out, "saver.md"), "w") as f:
        f.write("## orbitrel-saver on the root window\n\n")
        f.write(f"The release build on a private Xvfb (Mesa's llvmpipe, on the one thread the "
                f"program chooses unless LP_NUM_THREADS is set), the figure at the default "
                f"-delay 20000, beside XScreenSaver's gears at its own default where it is "
                f"installed (xscreensaver-gl); frames a second from orbitrel-saver's -fps report, "
                f"the median of {seconds} one-second reports; the processor's share (all threads, "
                f"of one processor) from /proc, the median and the highest of {seconds} seconds; "
                f"the end timed from SIGTERM to the process ended, {ENDS} times with the server "
                f"running and {ENDS} with it stopped (kill -STOP). Goals: 50.0 frames a second, "
                f"the share below 50 % at 640x480 (a busy wait would be 100 %), every end within "
                f"100 ms. The machine's load average was {load_before:.0f} as the run began and "
                f"{os.getloadavg()[0]:.0f} as it ended, on {os.cpu_count()} CPUs.\n\n")
        f.write("| Size | Program | Frames a second | Processor, median | Highest | End, median | "
                "Slowest end | Slowest end, server stopped |\n"
                "|---|---|---:|---:|---:|---:|---:|---:|\n")
        for size, name, fps, cpu, top, end, slowest, stopped in rows:
            f.write(f"| {size} | {name} | {fps} | {cpu:.1f} % | {top:.1f} % | {end:.1f} ms | "
                    f"{show(slowest)} | {show(stopped)} |\n")
    print(open(os.path.join(out, "saver.md")).read())


if __name__ == "__main__":
    main()
