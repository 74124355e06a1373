#!/usr/bin/python3
"""Field work on loopback, inside a network namespace of its own (run by field_bench.sh):

search  ledctl search --ip over a /22 block (1,022 addresses, 1,024 with network and broadcast)
        with 200 parksim boards answering: seconds until the 200th board is listed; beside it the
        multicast search of the same 200 boards (reference), in the same run.
time    ledctl time to 200 boards at once (16 in parallel, the default): seconds to the end;
        beside it the same batch one board at a time (--parallel 1) as the reference.
report  ledctl report --no-multicast over the same block: seconds to the end (search, read-back
        of 200 boards, HTML, CSV and JSON written).

Medians of RUNS runs (default 5). The machine is shared: figures move with its load."""

import os
import statistics
import subprocess
import sys
import tempfile
import time

BIN = sys.argv[1]
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
LEDCTL = os.path.join(BIN, "ledctl")
env = dict(os.environ, KQ_LOG_DIR=tempfile.mkdtemp(), XDG_CACHE_HOME=tempfile.mkdtemp())


def listed(args, count):
    """Seconds from start until `count` device lines were printed, and the run's total."""
    start = time.monotonic()
    p = subprocess.Popen([LEDCTL] + args, stdout=subprocess.PIPE, text=True, env=env)
    seen, at = 0, None
    for line in p.stdout:
        if line.strip():
            seen += 1
            if seen == count:
                at = time.monotonic() - start
    p.wait()
    return at, time.monotonic() - start, p.returncode


def run(args):
    start = time.monotonic()
    r = subprocess.run([LEDCTL] + args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=env)
    return time.monotonic() - start, r.returncode


def main():
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    subprocess.run(["ip", "link", "set", "lo", "multicast", "on"], check=True)
    subprocess.run(["ip", "route", "replace", "224.0.0.0/4", "dev", "lo"], check=True)
    park = subprocess.Popen([os.path.join(BIN, "parksim"), "--boards", "200", "--first",
                             "127.0.4.1", "--no-stdin", "--exit-with-parent"],
                            stdout=subprocess.PIPE, text=True, env=env)
    assert park.stdout.readline().startswith("ready")
    # parksim prints a line per frame: keep its pipe drained.
    import threading
    threading.Thread(target=lambda: [None for _ in park.stdout], daemon=True).start()
    figures = {k: [] for k in ("search", "multicast", "time", "time1", "report")}
    for _ in range(RUNS):
        at, _total, rc = listed(["search", "--ip", "127.0.4.0/22", "--timeout", "300"], 200)
        figures["search"].append(at if at is not None else float("inf"))
        at, _total, rc = listed(["search", "--timeout", "3000"], 200)
        figures["multicast"].append(at if at is not None else float("inf"))
        took, rc = run(["time", "--ip", "127.0.4.1-200"])
        figures["time"].append(took if rc == 0 else float("inf"))
        took, rc = run(["time", "--ip", "127.0.4.1-200", "--parallel", "1"])
        figures["time1"].append(took if rc == 0 else float("inf"))
        out = tempfile.mkdtemp()
        took, rc = run(["report", "--no-multicast", "--ip", "127.0.4.0/22", "--timeout", "300",
                        "--html", os.path.join(out, "r.html"), "--csv", os.path.join(out, "d.csv"),
                        "--json", os.path.join(out, "r.json")])
        figures["report"].append(took if rc == 0 else float("inf"))
    park.terminate()
    park.wait()
    m = {k: statistics.median(v) for k, v in figures.items()}
    print("median of %d runs, seconds" % RUNS)
    print("search by address, /22 block, 200 boards listed: %.3f  (multicast search, same boards: %.3f)"
          % (m["search"], m["multicast"]))
    print("batch time to 200 boards, 16 at a time:         %.3f  (one at a time: %.3f)"
          % (m["time"], m["time1"]))
    print("ledctl report, /22 block, 200 boards, whole run:  %.3f" % m["report"])


if __name__ == "__main__":
    main()
