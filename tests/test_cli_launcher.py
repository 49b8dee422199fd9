"""The launcher: python -m lirk and the lirk console script."""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig

import pytest

import _lirk

HELP = json.loads((pathlib.Path(__file__).parent / "cli_help_texts.json").read_text("utf-8"))


def run(*args, env=None, launcher=(sys.executable, "-m", "lirk")):
    full_env = dict(os.environ)
    full_env.update(env or {})
    return subprocess.run([*launcher, *args], capture_output=True, env=full_env, timeout=60,
                          stdin=subprocess.DEVNULL)


@pytest.mark.parametrize("args, code, out, err", [
    (["--version"], 0, b"lirk 0.4.0", b""),
    ([], 0, HELP["main"].encode(), b""),
    (["path", "--help"], 0, HELP["path"].encode(), b""),
    (["v", "-h"], 0, HELP["validate_alias"].encode(), b""),
    (["nosuch"], 2, b"", b"invalid choice: 'nosuch'"),
])
def test_module_launcher(args, code, out, err):
    p = run(*args)
    assert (p.returncode, p.stdout, p.stderr) == (code, out, err)


def test_texts_pass_unchanged_whatever_the_locale():
    # Non-ASCII text reaches the streams as the engine's UTF-8 bytes, with no
    # line feed added, even where the interpreter's own encoding differs.
    word = "caf\u00e9\u20ac"
    expected = _lirk.cli_run([word])
    for env in ({}, {"PYTHONIOENCODING": "latin-1"}, {"LC_ALL": "C", "PYTHONUTF8": "1"}):
        p = run(word, env=env)
        assert (p.returncode, p.stdout.decode(), p.stderr.decode()) == expected


def test_same_result_as_cli_run_for_failing_command():
    expected = _lirk.cli_run(["measure", "--bogus"])
    p = run("measure", "--bogus")
    assert (p.returncode, p.stdout.decode(), p.stderr.decode()) == expected


def test_argument_that_is_not_utf8():
    p = subprocess.run([os.fsencode(sys.executable), b"-m", b"lirk", b"path", b"--input", b"\xff.svg"],
                       capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
    assert (p.returncode, p.stdout, p.stderr) == (2, b"", b"lirk: arguments must be valid UTF-8")


def test_main_returns_the_code(capfd):
    from lirk.__main__ import main
    assert main(["nosuch"]) == 2
    assert main(["-V"]) == 0
    assert capfd.readouterr() == ("lirk 0.4.0", "invalid choice: 'nosuch'")


def console_script():
    found = shutil.which("lirk")
    if found:
        return found
    candidate = pathlib.Path(sysconfig.get_path("scripts")) / "lirk"
    return str(candidate) if candidate.exists() else None


@pytest.mark.skipif(console_script() is None, reason="the lirk console script is installed by pip install .")
@pytest.mark.parametrize("args, code, out, err", [
    (["--version"], 0, b"lirk 0.4.0", b""),
    (["--help"], 0, HELP["main"].encode(), b""),
    (["path", "--help"], 0, HELP["path"].encode(), b""),
    (["nosuch"], 2, b"", b"invalid choice: 'nosuch'"),
])
def test_console_script(args, code, out, err):
    p = run(*args, launcher=(console_script(),))
    assert (p.returncode, p.stdout, p.stderr) == (code, out, err)
