"""Memory exhaustion is one more failure: under an address-space limit a call
ends with its result or MemoryError, and the command line with exit code 1 and
"memory allocation failed"; the process never dies."""
import json

import pytest

from costs import ASAN_REASON, UNDER_ASAN, python

# Runs each call under a limit of `room` bytes above the address space in use,
# `room` growing from nothing until every call gives its full result. Each run
# is on a thread of its own, so that every call is the first of its thread.
# One line per run, printed as it ends: a run that kills the process is the
# one after the last line.
CHILD = r"""
import json, resource, sys, threading
import _lirk
from costs import address_space

depth = 5000
# A style sheet and a rectangle reach the plugins that keep caches per thread.
doc = ('<svg xmlns="http://www.w3.org/2000/svg"><style>.a{stroke:red}</style><rect width="2" height="1"/>'
       + '<g class="a" style="fill:red;stroke:blue">' * depth + '</g>' * depth + '</svg>')
path = sys.argv[1]
with open(path, "w") as f:
    f.write(doc)
calls = {
    "get_svg_info_json": lambda: _lirk.get_svg_info_json(doc),
    "optimize_svg": lambda: _lirk.optimize_svg(doc, None),
    "cli_run info": lambda: list(_lirk.cli_run(["info", "-i", doc])),
    "cli_run opt": lambda: list(_lirk.cli_run(["opt", "-i", path])),
}
full = {name: call() for name, call in calls.items()}

def run(call, out):
    try:
        out.append(call())
    except MemoryError:
        out.append("MemoryError")
    except Exception as e:
        out.append(f"{type(e).__name__}: {e}"[:200])

for step in range(64):
    room = step << 16
    done = 0
    for name, call in calls.items():
        out = []
        go = threading.Event()
        worker = threading.Thread(target=lambda: (go.wait(), run(call, out)))
        worker.start()
        resource.setrlimit(resource.RLIMIT_AS, (address_space() + room, resource.RLIM_INFINITY))
        go.set()
        worker.join()
        resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        result = out[0] if out else "no result"
        outcome = ("full" if result == full[name] else
                   "failed" if result in ("MemoryError", [1, "", "memory allocation failed"]) else result)
        done += outcome == "full"
        print(json.dumps([name, room, outcome]), flush=True)
    if done == len(calls):
        break
"""


@pytest.mark.skipif(UNDER_ASAN, reason=ASAN_REASON)
def test_calls_under_growing_memory_limits_fail_cleanly(tmp_path):
    # One heap for every thread: all allocations meet the limit.
    p = python(["-c", CHILD, str(tmp_path / "deep.svg")], env={"MALLOC_ARENA_MAX": "1"}, timeout=300)
    runs = [json.loads(line) for line in p.stdout.decode().splitlines()]
    assert (p.returncode, p.stderr.decode()[-500:]) == (0, ""), f"died after {runs[-1:]}"
    assert [r for r in runs if r[2] not in ("full", "failed")] == []
    # The limits reach from too little for any call to enough for all.
    assert [r[2] for r in runs[:4]] == ["failed"] * 4
    assert [r[2] for r in runs[-4:]] == ["full"] * 4


# A thread calls the module once, then every byte that malloc still gives is
# taken (as a chain of blocks, each holding the address of the one before)
# and the next call runs out at its first allocation, with no room left for
# anything the thread would make on first use.
EXHAUSTED = r"""
import ctypes, resource, threading
import _lirk
from costs import address_space

libc = ctypes.CDLL(None)
libc.malloc.restype = ctypes.c_void_p
libc.malloc.argtypes = [ctypes.c_size_t]
libc.free.argtypes = [ctypes.c_void_p]

def work(out):
    _lirk.identity(6)
    resource.setrlimit(resource.RLIMIT_AS, (address_space() + (4 << 20), resource.RLIM_INFINITY))
    head, block = None, 1 << 20
    while block >= 16:
        p = libc.malloc(block)
        if not p:
            block //= 2
            continue
        ctypes.c_void_p.from_address(p).value = head
        head = p
    try:
        out.append(_lirk.optimize_svg('<svg xmlns="http://www.w3.org/2000/svg"/>', None))
    except MemoryError:
        out.append("MemoryError")
    while head:
        p, head = head, ctypes.c_void_p.from_address(head).value
        libc.free(p)
    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))

out = []
worker = threading.Thread(target=work, args=(out,))
worker.start()
worker.join()
print(out)
"""


@pytest.mark.skipif(UNDER_ASAN, reason=ASAN_REASON)
def test_a_thread_that_called_once_survives_exhausted_memory():
    p = python(["-c", EXHAUSTED], env={"MALLOC_ARENA_MAX": "1"})
    assert (p.returncode, p.stdout, p.stderr) == (0, b"['MemoryError']\n", b"")
