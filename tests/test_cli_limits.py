"""The command line's files and memory under hostile conditions: an output
folder that takes no new entries, a write fault, links without end, an
endless input, memory exhaustion."""
import json
import os
import pathlib
import resource
import shutil
import signal
import tempfile

import pytest

import _lirk
from costs import ASAN_REASON, UNDER_ASAN, python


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
    p = python(["-c", WRITER, spec])
    folder.chmod(0o755)
    assert p.returncode == 0, p.stderr
    assert json.loads(p.stdout) == [1, "", message]
    assert target.read_text() == OLD
    assert sorted(f.name for f in folder.iterdir()) == ["in.svg", "out.svg"]


# Runs one command line in a process that a write past 100 bytes of file
# kills (SIGXFSZ, left to its default action): a death in the middle of the
# write, as Ctrl-C there would be.
DIES_WRITING = r"""
import resource, signal, sys
import _lirk
signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
resource.setrlimit(resource.RLIMIT_FSIZE, (100, resource.RLIM_INFINITY))
_lirk.cli_run(sys.argv[1:])
"""


@pytest.mark.parametrize("existing", [True, False], ids=["replacing a file", "making one"])
def test_death_while_writing_leaves_nothing(tmp_path, existing):
    source = tmp_path / "in.svg"
    source.write_text(SOURCE)
    target = tmp_path / "out.svg"
    if existing:
        target.write_text(OLD)
    p = python(["-c", DIES_WRITING, "opt", "-i", str(source), "-o", str(target)])
    assert p.returncode == -signal.SIGXFSZ, p.stderr
    assert sorted(f.name for f in tmp_path.iterdir()) == (["in.svg", "out.svg"] if existing else ["in.svg"])
    if existing:
        assert target.read_text() == OLD


def test_links_are_followed_forty_deep(tmp_path):
    # Past that, and around a loop, a link is an error where it would
    # otherwise be followed without end. The chain comes first: without the
    # bound it is followed to its end and the test fails there, not in the
    # loop.
    source = tmp_path / "in.svg"
    source.write_text(SOURCE)
    (tmp_path / "l0").write_text(OLD)
    for i in range(1, 42):
        (tmp_path / f"l{i}").symlink_to(f"l{i - 1}")
    (tmp_path / "a").symlink_to("b")
    (tmp_path / "b").symlink_to("a")
    loop = (1, "", "Too many levels of symbolic links (os error 40)")
    for name in ("l41", "a"):
        assert _lirk.cli_run(["opt", "-i", str(source), "-o", str(tmp_path / name)]) == loop
        assert _lirk.cli_run(["opt", "-i", str(tmp_path / name)]) == loop
    assert (tmp_path / "l0").read_text() == OLD
    assert _lirk.cli_run(["opt", "-i", str(source), "-o", str(tmp_path / "l40")]) == (0, "", "")
    assert (tmp_path / "l0").read_text() == _lirk.cli_run(["opt", "-i", str(source)])[1] + "\n"


@pytest.mark.parametrize("command", [["opt"], ["path"], ["center"], ["measure"], ["sanitize"], ["info"]])
def test_text_input_beyond_the_limit(tmp_path, command):
    # A sparse file: refused from its size, without being read.
    big = tmp_path / "big.svg"
    with open(big, "wb") as f:
        f.truncate((1 << 30) + 1)
    code, out, err = _lirk.cli_run([*command, "-i", str(big)])
    assert (code, out) == (1, "")
    assert "Input file is too large" in err


@pytest.mark.parametrize("command, out, err", [
    ("opt", b"", b"Input file is too large\n"),
    ("info", b"", b"Input file is too large\n"),
    ("validate", b"invalid\nerror: Input file is too large\n", b""),
    ("trace", b"", b"PNG file is too large\n"),
    ("trace2", b"", b"PNG file is too large\n"),
], ids=["opt", "info", "validate", "trace", "trace2"])
def test_endless_input_is_cut_off(command, out, err):
    p = python(["-m", "lirk", command, "-i", "/dev/zero"])
    assert (p.returncode, p.stdout, p.stderr) == (1, out, err)


# Runs one command line with room for a little more than the input limit
# (1 GiB) above the address space already in use.
NEAR_THE_INPUT_LIMIT = r"""
import json, resource, sys
import _lirk
from costs import address_space
resource.setrlimit(resource.RLIMIT_AS, (address_space() + (1 << 30) + (64 << 20), resource.RLIM_INFINITY))
print(json.dumps(_lirk.cli_run(sys.argv[1:])))
"""


@pytest.mark.skipif(UNDER_ASAN, reason=ASAN_REASON)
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
    p = python(["-m", "lirk", "opt", "-i", "/dev/stdin"], input=source.read_bytes())
    code, out, err = _lirk.cli_run(["opt", "-i", str(source)])
    assert (p.returncode, p.stdout.decode(), p.stderr) == (code, out + "\n", b"")


@pytest.mark.skipif(UNDER_ASAN, reason=ASAN_REASON)
def test_memory_exhaustion_is_a_failure():
    # Under a 1 GiB address space the endless input runs out of memory before
    # the input limit: one line on standard error, exit code 1, no traceback.
    p = python(["-m", "lirk", "opt", "-i", "/dev/zero"], limits=[(resource.RLIMIT_AS, 1 << 30)])
    assert (p.returncode, p.stdout, p.stderr) == (1, b"", b"memory allocation failed\n")
