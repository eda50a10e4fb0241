#!/usr/bin/env python3
"""What keepbook costs on a real terminal, measured through a pseudo-terminal of 80 x 25.

Starts keepbook in a fresh installation made by setup, passes the opening page, and on the main
menu (whose clock ticks every second) measures for SECONDS seconds:

  idle CPU         user + system time of the process over the wall time, in per cent
  wake-ups/s       context switches of the process (voluntary + involuntary) per second
  bytes per tick   terminal output per second while nothing is typed
  bytes per switch terminal output of one menu switch (main menu -> customer menu -> main menu,
                   halved), the clock's bytes in the same time taken off

Usage: bench/pty_measure.py BUILD-BIN-FOLDER [SECONDS]   (make pty-measure runs it)
"""
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import tempfile
import termios
import time


def read_for(fd, seconds):
    """Reads everything the program writes for `seconds`; returns the bytes."""
    out = b""
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return out
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                return out
            if not chunk:
                return out
            out += chunk


def wait_for(fd, text, seconds=10):
    """Reads until `text` has appeared in the output; the bytes read."""
    out = b""
    end = time.monotonic() + seconds
    while text not in out:
        left = end - time.monotonic()
        if left <= 0:
            raise SystemExit("keepbook did not show %r; it showed %r" % (text, out[-400:]))
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            out += os.read(fd, 65536)
    return out


def cpu_and_switches(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime + stime
    switches = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                switches += int(line.split()[1])
    return ticks / os.sysconf("SC_CLK_TCK"), switches


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    bin_dir = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20
    shop = tempfile.mkdtemp(prefix="pty-measure-")
    if os.system("%s %s >/dev/null" % (os.path.join(bin_dir, "setup"), shop)) != 0:
        raise SystemExit("setup failed")

    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(shop)
        os.environ["TERM"] = os.environ.get("PTY_TERM", "xterm-256color")
        os.execv(os.path.join(bin_dir, "keepbook"), ["keepbook"])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    try:
        wait_for(fd, b"Inventory Control Program")
        os.write(fd, b"x")
        wait_for(fd, b"ENTER A NUMBER 1 THROUGH 5")
        read_for(fd, 1.5)  # let the first full draw and a tick pass

        cpu0, sw0 = cpu_and_switches(pid)
        t0 = time.monotonic()
        idle = read_for(fd, seconds)
        wall = time.monotonic() - t0
        cpu1, sw1 = cpu_and_switches(pid)
        per_second = len(idle) / wall

        switches = 5
        t0 = time.monotonic()
        switched = b""
        for _ in range(switches):
            os.write(fd, b"1")
            switched += wait_for(fd, b"CUSTOMER MENU")
            switched += read_for(fd, 0.2)
            os.write(fd, b"9")
            switched += wait_for(fd, b"ENTER A NUMBER 1 THROUGH 5")
            switched += read_for(fd, 0.2)
        spent = time.monotonic() - t0
        per_switch = (len(switched) - per_second * spent) / (2 * switches)

        print("keepbook on an 80 x 25 pty, TERM=%s, idle on the main menu for %.0f s:"
              % (os.environ.get("PTY_TERM", "xterm-256color"), wall))
        print("| measure | value |")
        print("|---|---|")
        print("| idle CPU | %.2f %% |" % (100 * (cpu1 - cpu0) / wall))
        print("| wake-ups per second | %.2f |" % ((sw1 - sw0) / wall))
        print("| bytes per clock tick | %.0f B |" % per_second)
        print("| bytes per screen switch | %.0f B |" % per_switch)
    finally:
        os.kill(pid, signal.SIGTERM)
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass
        os.system("rm -rf %s" % shop)


if __name__ == "__main__":
    main()
