"""What a call costs, measured in fresh interpreters that import the same
_lirk: `python` runs one under resource limits, and `measure` runs a table of
bounded calls, each beside the bare round trip of the same input.

A case's input is made before anything is measured; then the bare round trip
runs in a fork of that process and shows its peak of address space, and the
call itself runs in another fork, under a limit of that peak and a quarter
more (or the case's multiple of it), 32 MiB and whatever room the case adds.
A call that holds more than its bound allows fails with MemoryError instead
of its expected outcome. No time is measured: the inputs of a time bound are
sized so that an unbounded path would run for minutes or more, and each fork
has an alarm (the case's `timeout`) that ends it there and reports it timed
out."""
import concurrent.futures
import hashlib
import json
import os
import resource
import signal
import subprocess
import sys
import tempfile
from typing import NamedTuple

# Address-space limits and the sanitizers' shadow memory do not mix: under
# them the cases run without a limit and only their outcomes are checked.
UNDER_ASAN = "asan" in os.environ.get("LD_PRELOAD", "") or "ASAN_OPTIONS" in os.environ
ASAN_REASON = "an address-space limit leaves no room for a sanitizer's shadow memory"
# Timeouts stretch by this much under the sanitizers, which run the calls
# many times slower.
SLOWDOWN = 10 if UNDER_ASAN else 1
MARGIN = 32 << 20


def python(args, *, limits=(), env=None, input=None, timeout=120):
    """Runs the interpreter with `args` (["-c", code, ...] or ["-m", ...]) in
    a child that imports the same _lirk; `limits` are (resource, value) pairs
    set as its soft and hard limits; returns the completed process."""
    def preexec():
        for which, value in limits:
            resource.setrlimit(which, (value, value))
    full_env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p), **(env or {}))
    return subprocess.run([sys.executable, *args], capture_output=True, env=full_env, timeout=timeout,
                          input=input, stdin=subprocess.DEVNULL if input is None else None,
                          preexec_fn=preexec if limits else None)


def address_space(key="VmSize:"):
    """This process's address space in bytes, or with "VmPeak:" its peak."""
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) * 1024 for line in f if line.startswith(key))


# Measures in a fresh interpreter the resident memory that the call argv[2]
# on the input of argv[1] leaves behind once its result is gone and malloc
# has handed back what it can; a first small call makes beforehand what any
# thread that calls keeps.
RETAINED = r"""
import ctypes, gc, sys
import _lirk
from costs import address_space
trim = ctypes.CDLL(None).malloc_trim
scope = {"_lirk": _lirk}
exec(sys.argv[1], scope)
_lirk.optimize_svg('<svg><style>.a{fill:red}</style><p class="a" style="fill:red"/></svg>', None)
gc.collect()
trim(0)
start = address_space("VmRSS:")
result = eval(sys.argv[2], scope)
del result
gc.collect()
trim(0)
print(address_space("VmRSS:") - start)
"""


def retained(setup, call):
    """The resident memory, in bytes, that `call` keeps after it returned
    (see RETAINED)."""
    p = python(["-c", RETAINED, setup, call])
    assert p.returncode == 0, p.stderr.decode(errors="replace")[-2000:]
    return int(p.stdout)


class Cost(NamedTuple):
    """A bounded call. `setup` is Python code that makes the input; it sees
    `_lirk`, `refusal`, `folder` (a fresh folder of its own) and `shared`
    (the folder of the inputs the test module made for all its cases).
    `call` is the expression measured and `expected` its outcome (refused,
    returned or SAME_AS_BARE); `bare` is the expression of the bare round
    trip of the same input (None: nothing beyond the interpreter), or of a
    reference call the case is held to, such as the same plugin over the
    document the call should make; the call may take `scale` times its peak;
    `room` is what the bound itself allows beyond that, in bytes; `timeout`
    the seconds after which the call is ended as one that runs on. Cases with
    the same setup and bare round trip share one child process."""
    name: str
    setup: str
    call: str
    expected: object
    bare: str = None
    room: int = 0
    scale: float = 1.25
    timeout: int = 120


SAME_AS_BARE = "same as the bare round trip"


def summary(value):
    """A value as the cases compare it: a long text by its length, digest,
    head and tail; a tuple or list item by item."""
    if isinstance(value, (tuple, list)):
        return [summary(v) for v in value]
    if isinstance(value, str) and len(value) > 2000:
        return {"length": len(value), "sha1": hashlib.sha1(value.encode("utf-8", "surrogatepass")).hexdigest(),
                "head": value[:200], "tail": value[-200:]}
    return value


def refused(message):
    """The outcome of a call refused with `message`."""
    return {"raised": ["ValueError", message]}


def returned(value):
    """The outcome of a call that returns `value`."""
    return {"returned": summary(value)}


def refusal(call, *args, **kwargs):
    """The message of the ValueError that call(*args, **kwargs) raises, or
    None when it returns."""
    try:
        call(*args, **kwargs)
    except ValueError as e:
        return str(e)
    return None


def _start(expression, scope, room, timeout):
    """Evaluates `expression` in a fork of this process, under a limit of
    `room` bytes beyond its address space unless `room` is None, ended by
    SIGALRM after `timeout` seconds (SLOWDOWN times that under the
    sanitizers); returns the fork's id, the pipe its outcome comes through
    and the timeout (`_outcome`)."""
    timeout *= SLOWDOWN
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        try:
            start = address_space()
            if room is not None:
                resource.setrlimit(resource.RLIMIT_AS, (start + room, resource.RLIM_INFINITY))
            raised = None
            signal.alarm(timeout)
            try:
                value = eval(expression, scope)
            except Exception as e:  # MemoryError included
                raised = e
            signal.alarm(0)
            # Reporting takes memory of its own, not the call's.
            resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
            peak = address_space("VmPeak:") - start
            outcome = returned(value) if raised is None else {"raised": [type(raised).__name__, str(raised)[:2000]]}
            outcome["peak"] = peak
            with os.fdopen(write_end, "w") as out:
                out.write(json.dumps(outcome))
        finally:
            os._exit(0)
    os.close(write_end)
    return pid, read_end, timeout


def _outcome(fork):
    """The outcome a fork of `_start` gave, with the peak address space it
    added."""
    pid, read_end, timeout = fork
    with os.fdopen(read_end) as f:
        text = f.read()
    _, status = os.waitpid(pid, 0)
    if text:
        return json.loads(text)
    if os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGALRM:
        return {"timed out": f"after {timeout} s"}
    return {"died": status}


def child_main():
    """The child process of the cases that share an input and its bare round
    trip: the input, then the bare round trip and the calls, each in a fork
    of its own, two calls at a time."""
    group = [Cost(**c) for c in json.loads(sys.argv[1])]
    scope = {"folder": sys.argv[2], "shared": sys.argv[3], "refusal": refusal}
    exec("import _lirk\n" + group[0].setup, scope)
    timeout = max(case.timeout for case in group)
    bare = _outcome(_start(group[0].bare, scope, None, timeout)) if group[0].bare else {"peak": 0}
    results, running = {}, []
    for case in group:
        if len(running) == 2:
            name, fork = running.pop(0)
            results[name]["call"] = _outcome(fork)
        room = None if UNDER_ASAN else int(bare.get("peak", 0) * case.scale) + MARGIN + case.room
        results[case.name] = {"bare": bare, "room": room}
        running.append((case.name, _start(case.call, scope, room, case.timeout)))
    for name, fork in running:
        results[name]["call"] = _outcome(fork)
    print(json.dumps(results))


def measure(cases, shared):
    """Runs the cases in parallel children, one for the cases that share an
    input and its bare round trip, each in a folder of its own inside
    `shared`; returns what each case gave by name."""
    groups = {}
    for case in cases:
        groups.setdefault((case.setup, case.bare), []).append(case)

    def one(group):
        own = tempfile.mkdtemp(dir=shared, prefix="case-")
        group_text = json.dumps([c._asdict() for c in group])
        # The input, the bare round trip, then the calls two at a time: each
        # fork ends itself at its timeout.
        most = (60 + max(c.timeout for c in group) * (2 + len(group))) * SLOWDOWN
        try:
            p = python(["-c", "import costs; costs.child_main()", group_text, own, str(shared)], timeout=most)
        except subprocess.TimeoutExpired:
            return {c.name: {"failed": f"the cases' process ran for more than {most} s"} for c in group}
        if p.returncode != 0 or not p.stdout:
            failed = {"failed": p.stderr.decode(errors="replace")[-2000:]}
            return {c.name: failed for c in group}
        return json.loads(p.stdout)
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(2, min(4, os.cpu_count() or 2))) as pool:
        for done in pool.map(one, sorted(groups.values(), key=len, reverse=True)):
            results.update(done)
    return results


def table_test(cases, prepare=None):
    """The fixture and the test of a module's table of cases, to be bound to
    the names `cost_of_cases` and `test_bounded_cost` in the module. The
    cases that the session selects run together the first time one is
    checked; `prepare(folder)` first writes the inputs they share."""
    import pytest

    @pytest.fixture(scope="module")
    def cost_of_cases(request, tmp_path_factory):
        chosen = {item.callspec.params["case"].name for item in request.session.items
                  if item.module is request.module and "cost_of_cases" in getattr(item, "fixturenames", ())}
        folder = tmp_path_factory.mktemp("costs")
        if prepare:
            prepare(folder)
        return measure([c for c in cases if c.name in chosen], folder)

    @pytest.mark.parametrize("case", cases, ids=[c.name for c in cases])
    def test_bounded_cost(case, cost_of_cases):
        check(case, cost_of_cases[case.name])

    return cost_of_cases, test_bounded_cost


def check(case, result):
    """Asserts that the case's call gave its expected outcome within its room."""
    assert "failed" not in result, result.get("failed")
    call, bare = dict(result["call"]), dict(result["bare"])
    call_peak, bare_peak = call.pop("peak", None), bare.pop("peak", None)
    expected = bare if case.expected == SAME_AS_BARE else case.expected
    assert call == expected, (f"{str(call)[:600]} where {str(expected)[:600]} was expected; peak {call_peak} "
                              f"bytes under a limit of {result['room']} (bare round trip: {bare_peak})")
