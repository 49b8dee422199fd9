"""Throughput of parsing plus printing path data, beside a peer.

Generates about 10 MB of path data that uses every command letter in both
cases, and times the round trip (parse and print at 3 decimals, plain and
minified) of path_to_absolute, path_to_relative and PathData.parse followed
by to_string. Each measurement runs in a fresh process (the first call there,
so the kernel's fresh pages are paid as a real caller pays them; best of
several processes), and also warm (best of several calls in one process). The
fresh runs also report the page faults and the growth of the peak resident
memory per input byte (the input text itself not counted).

The peer is svgelements (`pip install svgelements`): Path(text) followed by
d(), absolute and relative, in fresh processes on a 1 MB input of the same
kind (it is far slower). The ratio is lirk's fresh throughput over the peer's.
Run with the module importable:

    python bench/bench_path.py [size_mb] [--runs N]
"""
import json
import os
import random
import subprocess
import sys
import tempfile
import time


def generate(size_bytes, seed=1):
    rng = random.Random(seed)

    def n():
        return "%.3f" % rng.uniform(-500, 500)

    templates = {
        "M": 2, "L": 2, "H": 1, "V": 1, "C": 6, "S": 4, "Q": 4, "T": 2, "Z": 0,
    }
    parts, size = [], 0
    while size < size_bytes:
        for letter, count in templates.items():
            for cmd in (letter, letter.lower()):
                text = cmd + " ".join(n() for _ in range(count))
                parts.append(text)
                size += len(text) + 1
        for cmd in ("A", "a"):
            text = "%s%s %s %s %d %d %s %s" % (cmd, "%.2f" % rng.uniform(1, 90), "%.2f" % rng.uniform(1, 90),
                                             "%.1f" % rng.uniform(-180, 180), rng.randint(0, 1),
                                             rng.randint(0, 1), n(), n())
            parts.append(text)
            size += len(text) + 1
    return "M0 0 " + " ".join(parts)


def best_of(fn, repeat=3):
    best = float("inf")
    for _ in range(repeat):
        t = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t)
    return best


# The calls measured, by name: (setup run before the clock, timed call).
CASES = {
    "path_to_absolute": "lambda p, m: _lirk.path_to_absolute(p, 3, m)",
    "path_to_relative": "lambda p, m: _lirk.path_to_relative(p, 3, m)",
    "PathData.parse+to_string": "lambda p, m: _lirk.PathData.parse(p).to_string(3, m)",
    "svgelements absolute": "lambda p, m: svgelements.Path(p).d(relative=False)",
    "svgelements relative": "lambda p, m: svgelements.Path(p).d(relative=True)",
}

# One measurement in this (fresh) process: the first call, then warm calls.
CHILD = r"""
import json, resource, sys, time
name, path_file, minify, warm = sys.argv[1], sys.argv[2], sys.argv[3] == "1", int(sys.argv[4])
if name.startswith("svgelements"):
    import svgelements
else:
    import _lirk
fn = eval(json.loads(sys.argv[5]))
text = open(path_file).read()
def status(key):
    for line in open("/proc/self/status"):
        if line.startswith(key + ":"):
            return int(line.split()[1]) * 1024
    return 0
try:  # the peak resident size starts again from here
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
except OSError:
    pass
rss = status("VmRSS")
faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
t = time.perf_counter()
fn(text, minify)
first = time.perf_counter() - t
faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults
rss = status("VmHWM") - rss
best = first
for _ in range(warm):
    t = time.perf_counter()
    fn(text, minify)
    best = min(best, time.perf_counter() - t)
print(json.dumps({"first": first, "warm": best, "faults": faults, "rss": rss}))
"""


def measure(name, path_file, minify, runs, warm):
    results = []
    for _ in range(runs):
        out = subprocess.run(
            [sys.executable, "-c", CHILD, name, path_file, "1" if minify else "0", str(warm), json.dumps(CASES[name])],
            check=True, capture_output=True, text=True, env=os.environ,
        ).stdout
        results.append(json.loads(out))
    return {
        "first": min(r["first"] for r in results),
        "warm": min(r["warm"] for r in results),
        "faults": min(r["faults"] for r in results),
        "rss": min(r["rss"] for r in results),
    }


def main():
    args = sys.argv[1:]
    runs = 3
    if "--runs" in args:
        i = args.index("--runs")
        runs = int(args[i + 1])
        del args[i:i + 2]
    size_mb = float(args[0]) if args else 10.0
    with tempfile.TemporaryDirectory() as tmp:
        big, small = os.path.join(tmp, "big.txt"), os.path.join(tmp, "small.txt")
        with open(big, "w") as f:
            f.write(generate(int(size_mb * 1e6)))
        with open(small, "w") as f:
            f.write(generate(1_000_000, seed=2))
        mb, small_mb = os.path.getsize(big) / 1e6, os.path.getsize(small) / 1e6
        print(f"input: {mb:.1f} MB of path data (peer: {small_mb:.1f} MB); best of {runs} fresh processes")
        peer = {}
        for name, minify in (("svgelements absolute", False), ("svgelements relative", False)):
            r = measure(name, small, minify, runs, 0)
            peer[name.split()[1]] = small_mb / r["first"]
            print(f"  {name:36s} fresh {small_mb / r['first']:8.2f} MB/s")
        print(f"  {'':36s} {'fresh':>11s} {'warm':>12s} {'faults':>8s} {'new bytes/byte':>15s} {'x peer':>7s}")
        for name in ("path_to_absolute", "path_to_relative", "PathData.parse+to_string"):
            for minify in (False, True):
                r = measure(name, big, minify, runs, 3)
                kind = "relative" if name == "path_to_relative" else "absolute"
                fresh = mb / r["first"]
                label = f"{name} minify={minify}"
                print(f"  {label:36s} {fresh:6.1f} MB/s {mb / r['warm']:7.1f} MB/s {r['faults']:8d}"
                      f" {r['rss'] / (mb * 1e6):15.2f} {fresh / peer[kind]:6.0f}x")


if __name__ == "__main__":
    main()
