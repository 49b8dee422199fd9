"""The command line's files and memory under hostile conditions: an output
folder that takes no new entries, a write fault, an endless input, memory
exhaustion."""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

import pytest

import _lirk

# Address-space limits and the sanitizers' shadow memory do not mix.
UNDER_ASAN = "asan" in os.environ.get("LD_PRELOAD", "")


def python(code, *args, limit_as=None):
    """Runs `code` in a fresh interpreter that imports the same _lirk and
    returns the completed process; `limit_as` caps its address space."""
    def preexec():
        if limit_as:
            import resource
            resource.setrlimit(resource.RLIMIT_AS, (limit_as, limit_as))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    return subprocess.run([sys.executable, *code, *args], capture_output=True, env=env, timeout=120,
                          stdin=subprocess.DEVNULL, preexec_fn=preexec)


# Runs one command line with optional limits: a file-size limit (its signal
# ignored, so a write fails with EFBIG) and, for root, the user nobody, who
# cannot add entries to a root-owned folder. Prints the result as JSON.
WRITER = r"""
import json, os, resource, signal, sys
import _lirk
fsize, user, args = json.loads(sys.argv[1])
if fsize:
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (fsize, resource.RLIM_INFINITY))
if user is not None:
    os.seteuid(user)
print(json.dumps(_lirk.cli_run(args)))
"""

OLD = "<svg xmlns='http://www.w3.org/2000/svg'><!-- the old file --></svg>\n" * 20
SOURCE = "<svg xmlns='http://www.w3.org/2000/svg'>%s</svg>" % "".join(
    "<rect x='%d' width='10' height='10'/>" % i for i in range(20))


@pytest.fixture
def folder():
    # Not under pytest's own temporary folder, which other users cannot enter.
    d = pathlib.Path(tempfile.mkdtemp(prefix="lirk-out-"))
    d.chmod(0o755)
    yield d
    d.chmod(0o755)
    shutil.rmtree(d)


@pytest.mark.parametrize("closed, fsize, message", [
    # A folder that takes no new entries: the target is not written in place.
    (True, None, "Permission denied (os error 13)"),
    (True, 100, "Permission denied (os error 13)"),
    # A write fault (here a file-size limit) on the fresh file.
    (False, 100, "File too large (os error 27)"),
])
def test_failed_output_leaves_the_old_file(folder, closed, fsize, message):
    source = folder / "in.svg"
    source.write_text(SOURCE)
    target = folder / "out.svg"
    target.write_text(OLD)
    user = None
    if closed:
        if os.geteuid() == 0:
            # Root writes anywhere: the command runs as nobody, who may write
            # the target but not add to the root-owned folder.
            user = 65534
            os.chown(target, user, -1)
        else:
            folder.chmod(0o555)
    spec = json.dumps([fsize, user, ["opt", "-i", str(source), "-o", str(target)]])
    p = python(["-c", WRITER], spec)
    folder.chmod(0o755)
    assert p.returncode == 0, p.stderr
    assert json.loads(p.stdout) == [1, "", message]
    assert target.read_text() == OLD
    assert sorted(f.name for f in folder.iterdir()) == ["in.svg", "out.svg"]


@pytest.mark.parametrize("command", [["opt"], ["path"], ["center"], ["measure"], ["sanitize"], ["info"]])
def test_text_input_beyond_the_limit(tmp_path, command):
    # A sparse file: refused from its size, without being read.
    big = tmp_path / "big.svg"
    with open(big, "wb") as f:
        f.truncate((1 << 30) + 1)
    code, out, err = _lirk.cli_run([*command, "-i", str(big)])
    assert (code, out) == (1, "")
    assert "Input file is too large" in err


def test_endless_text_input_is_cut_off():
    p = python(["-m", "lirk", "opt", "-i", "/dev/zero"])
    assert (p.returncode, p.stdout, p.stderr) == (1, b"", b"Input file is too large\n")


# Runs one command line with room for a little more than the input limit
# (1 GiB) above the address space already in use.
NEAR_THE_INPUT_LIMIT = r"""
import json, resource, sys
import _lirk
with open("/proc/self/status") as f:
    size = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))
resource.setrlimit(resource.RLIMIT_AS, (size + (1 << 30) + (64 << 20), resource.RLIM_INFINITY))
print(json.dumps(_lirk.cli_run(sys.argv[1:])))
"""


@pytest.mark.skipif(UNDER_ASAN, reason="an address-space limit breaks the sanitizer runtime")
def test_endless_text_input_takes_little_more_than_the_limit():
    # The bytes read so far are never held twice while more are read.
    p = python(["-c", NEAR_THE_INPUT_LIMIT, "opt", "-i", "/dev/zero"])
    assert (p.returncode, json.loads(p.stdout)) == (0, [1, "", "Input file is too large"])


def test_text_input_from_a_stream_of_unknown_size(tmp_path):
    # A pipe tells no size: it is read in pieces of growing size, joined at its
    # end. The document (about 700 kB) takes several pieces.
    source = tmp_path / "in.svg"
    source.write_text(SOURCE.replace("</svg>", "".join(
        f"<rect x='{i}' width='9' height='9'/>" for i in range(20000)) + "</svg>"))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    p = subprocess.run([sys.executable, "-m", "lirk", "opt", "-i", "/dev/stdin"], input=source.read_bytes(),
                       capture_output=True, env=env, timeout=120)
    code, out, err = _lirk.cli_run(["opt", "-i", str(source)])
    assert (p.returncode, p.stdout.decode(), p.stderr) == (code, out + "\n", b"")


@pytest.mark.skipif(UNDER_ASAN, reason="an address-space limit breaks the sanitizer runtime")
def test_memory_exhaustion_is_a_failure():
    # Under a 1 GiB address space the endless input runs out of memory before
    # the input limit: one line on standard error, exit code 1, no traceback.
    p = python(["-m", "lirk", "opt", "-i", "/dev/zero"], limit_as=1 << 30)
    assert (p.returncode, p.stdout, p.stderr) == (1, b"", b"memory allocation failed\n")
