#!/usr/bin/env python3
"""The progress line: with standard error on a terminal (a pseudo-terminal
here) and a run longer than a second (the proof comes through a pipe that
stalls), kelvorn redraws one line there and takes it away at the end;
standard output says "OK" and nothing else. With standard error not a
terminal, nothing is written there.

    test_progress.py KELVORN
"""
import os
import pty
import subprocess
import sys
import tempfile
import threading
import time


def trace(lines):
    out = ["p qrp 1 2", "e 1 0", "1 1 0 0", "2 -1 0 0"]
    out += ["%d 1 0 0" % i for i in range(3, lines)]
    out += ["%d 0 1 2 0" % lines, "r UNSAT"]
    return ("\n".join(out) + "\n").encode()


def run(kelvorn, prefix, text, stderr_tty):
    """(exit status, standard output, what reached standard error)."""
    master = slave = None
    if stderr_tty:
        master, slave = pty.openpty()
        err = slave
    else:
        err = subprocess.PIPE
    p = subprocess.Popen([kelvorn, "-", "-o", prefix], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=err)
    if slave is not None:
        os.close(slave)
    seen = []

    def drain():
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                return
            if not chunk:
                return
            seen.append(chunk)

    reader = None
    if master is not None:
        reader = threading.Thread(target=drain)
        reader.start()

    def feed():
        half = len(text) // 2
        p.stdin.write(text[:half])
        p.stdin.flush()
        time.sleep(1.6)  # the first pass waits here, past the one second
        p.stdin.write(text[half:])
        p.stdin.close()

    feeder = threading.Thread(target=feed)
    feeder.start()
    out = p.stdout.read()
    status = p.wait()
    feeder.join()
    if reader is not None:
        reader.join()
        os.close(master)
        err_text = b"".join(seen)
    else:
        err_text = p.stderr.read()
    return status, out.decode(), err_text.decode()


def main():
    kelvorn = sys.argv[1]
    text = trace(600000)
    failures = []
    with tempfile.TemporaryDirectory() as work:
        status, out, err = run(kelvorn, os.path.join(work, "tty"), text, True)
        expected_out = "kelvorn WARNING: No formula file, will check the proof for internal consistency\nOK\n"
        if status != 0 or out != expected_out:
            failures.append("terminal: exit %s, standard output %r" % (status, out))
        if "kelvorn: first pass, " not in err or " lines" not in err:
            failures.append("terminal: no progress line: %r" % err)
        # One line redrawn in place: carriage returns, no line feed, and the
        # last thing written blanks it out.
        if "\n" in err or not err.startswith("\r") or not err.endswith("\r") or err.rstrip("\r").split("\r")[-1].strip():
            failures.append("terminal: not one line redrawn and cleared: %r" % err[-200:])
        status, out, err = run(kelvorn, os.path.join(work, "pipe"), text, False)
        if status != 0 or out != expected_out or err != "":
            failures.append("no terminal: exit %s, standard output %r, standard error %r" % (status, out, err))
    for f in failures:
        print("FAILED: " + f)
    if not failures:
        print("progress line: all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
