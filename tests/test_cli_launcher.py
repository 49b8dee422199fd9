"""The launcher: python -m lirk and the lirk console script."""
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig

import pytest

import _lirk
from svgcases import HELP, VERSION_TEXT


def run(*args, env=None, launcher=(sys.executable, "-m", "lirk")):
    full_env = dict(os.environ)
    full_env.update(env or {})
    return subprocess.run([*launcher, *args], capture_output=True, env=full_env, timeout=60,
                          stdin=subprocess.DEVNULL)


def lines(text):
    # The launcher ends a non-empty text with a line feed when it has none.
    return text.encode() + b"\n" if text and not text.endswith("\n") else text.encode()


@pytest.mark.parametrize("args, code, out, err", [
    (["--version"], 0, f"{VERSION_TEXT}\n".encode(), b""),
    ([], 0, lines(HELP["main"]), b""),
    (["path", "--help"], 0, lines(HELP["path"]), b""),
    (["v", "-h"], 0, lines(HELP["validate_alias"]), b""),
    (["nosuch"], 2, b"", b"invalid choice: 'nosuch'\n"),
    (["path", "--path", "M0 0 L1 1\n"], 0, b"M0 0 L1 1\n", b""),
    (["path", "--path", "M0 0", "-o", os.devnull], 0, b"", b""),
])
def test_module_launcher(args, code, out, err):
    p = run(*args)
    assert (p.returncode, p.stdout, p.stderr) == (code, out, err)


def test_texts_pass_unchanged_whatever_the_locale():
    # Non-ASCII text reaches the streams as the engine's UTF-8 bytes, even
    # where the interpreter's own encoding differs.
    word = "caf\u00e9\u20ac"
    code, out, err = _lirk.cli_run([word])
    for env in ({}, {"PYTHONIOENCODING": "latin-1"}, {"LC_ALL": "C", "PYTHONUTF8": "1"}):
        p = run(word, env=env)
        assert (p.returncode, p.stdout, p.stderr) == (code, lines(out), lines(err))


def test_same_result_as_cli_run_for_failing_command():
    code, out, err = _lirk.cli_run(["measure", "--bogus"])
    p = run("measure", "--bogus")
    assert (p.returncode, p.stdout, p.stderr) == (code, lines(out), lines(err))


def test_argument_that_is_not_utf8():
    p = subprocess.run([os.fsencode(sys.executable), b"-m", b"lirk", b"path", b"--input", b"\xff.svg"],
                       capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
    assert (p.returncode, p.stdout, p.stderr) == (2, b"", b"lirk: arguments must be valid UTF-8\n")


@pytest.mark.parametrize("args", [
    ["--version"],
    ["--help"],
    ["path", "--path", "M0 0 L1 1"],
    ["info", "-i", "<svg xmlns='http://www.w3.org/2000/svg'/>"],
    ["plugins"],
])
@pytest.mark.parametrize("stdout, message", [
    # A full disk, as the null device that is always full plays it.
    ("full", b"No space left on device (os error 28)\n"),
    ("closed", b"Bad file descriptor (os error 9)\n"),
], ids=["full", "closed"])
def test_standard_output_that_takes_nothing(args, stdout, message):
    # One line, worded as for a failed --output, and exit code 1: no traceback.
    if stdout == "full" and not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full")
    with open("/dev/full" if stdout == "full" else os.devnull, "wb") as target:
        p = subprocess.run([sys.executable, "-m", "lirk", *args], stdout=target, stderr=subprocess.PIPE,
                           stdin=subprocess.DEVNULL, timeout=60,
                           preexec_fn=(lambda: os.close(1)) if stdout == "closed" else None)
    assert (p.returncode, p.stderr) == (1, message)


def test_standard_output_and_error_that_take_nothing():
    # Nothing can be told, but the code says it, and the interpreter stays quiet.
    if not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full")
    with open("/dev/full", "wb") as full:
        for args, code in ((["--version"], 1), (["nosuch"], 2)):
            p = subprocess.run([sys.executable, "-m", "lirk", *args], stdout=full, stderr=full,
                               stdin=subprocess.DEVNULL, timeout=60)
            assert p.returncode == code


@pytest.mark.parametrize("module, name, err", [
    # A damaged file (or one that an address-space limit leaves no room to
    # map) and a module whose loading runs out of memory.
    (b"", "_lirk.abi3.so", b"lirk: cannot load the _lirk module: "),
    (b"raise MemoryError\n", "_lirk.py", b"lirk: memory allocation failed\n"),
], ids=["damaged", "out of memory"])
def test_module_that_cannot_load(tmp_path, module, name, err):
    # One line and exit code 1, as for every other failure: no traceback.
    (tmp_path / name).write_bytes(module)
    path = os.pathsep.join([str(tmp_path), *(p for p in sys.path if p)])
    p = run("--version", env={"PYTHONPATH": path})
    assert (p.returncode, p.stdout) == (1, b"")
    assert p.stderr.startswith(err) and p.stderr.count(b"\n") == 1, p.stderr


def test_main_returns_the_code(capfd):
    from lirk.__main__ import main
    assert main(["nosuch"]) == 2
    assert main(["-V"]) == 0
    assert capfd.readouterr() == (f"{VERSION_TEXT}\n", "invalid choice: 'nosuch'\n")


def console_script():
    found = shutil.which("lirk")
    if found:
        return found
    candidate = pathlib.Path(sysconfig.get_path("scripts")) / "lirk"
    return str(candidate) if candidate.exists() else None


@pytest.mark.skipif(console_script() is None, reason="the lirk console script is installed by pip install .")
@pytest.mark.parametrize("args, code, out, err", [
    (["--version"], 0, f"{VERSION_TEXT}\n".encode(), b""),
    (["--help"], 0, lines(HELP["main"]), b""),
    (["path", "--help"], 0, lines(HELP["path"]), b""),
    (["nosuch"], 2, b"", b"invalid choice: 'nosuch'\n"),
])
def test_console_script(args, code, out, err):
    p = run(*args, launcher=(console_script(),))
    assert (p.returncode, p.stdout, p.stderr) == (code, out, err)
