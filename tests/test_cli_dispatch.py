"""cli_run: the choice of command, help and version words, exit codes."""
import re

import pytest

import _lirk
from svgcases import HELP, VERSION_TEXT

# (word, alias, help of the word, help of the alias)
COMMANDS = [
    ("path", "p", "path", "path"),
    ("opt", "o", "opt", "opt"),
    ("trace", "t", "trace", "trace"),
    ("trace2", "t2", "trace2", "trace2"),
    ("center", "c", "center", "center"),
    ("info", "i", "info", "info"),
    ("validate", "v", "validate", "validate_alias"),
    ("measure", "m", "measure", "measure"),
    ("sanitize", "s", "sanitize", "sanitize"),
    ("viewbox", "b", "viewbox", "viewbox"),
    ("convert", "x", "convert", "convert"),
    ("plugins", "l", "plugins", "plugins"),
]
SPELLINGS = [(w, h) for w, _, h, _ in COMMANDS] + [(a, h) for _, a, _, h in COMMANDS]
HELP_WORDS = ["-h", "--help", "help"]


@pytest.mark.parametrize("args, name", [([], "main")] + [([w, "--help"], h) for w, h in SPELLINGS])
def test_help_texts_as_printed(args, name):
    # Standard output only, exit code 0, the text as written; no line feed at
    # the end, no line with trailing spaces.
    code, out, err = _lirk.cli_run(args)
    assert (code, out, err) == (0, HELP[name], "")
    assert not out.endswith("\n")
    assert all(line == line.rstrip(" ") for line in out.split("\n"))


@pytest.mark.parametrize("word, alias", [(w, a) for w, a, _, _ in COMMANDS if a != "v"])
@pytest.mark.parametrize("help_word", HELP_WORDS)
def test_alias_prints_the_help_of_its_command(word, alias, help_word):
    assert _lirk.cli_run([alias, help_word]) == _lirk.cli_run([word, help_word])


def test_main_help_lists_every_command_and_alias():
    listed = re.findall(r"^  (\S+), (\S+) ", _lirk.cli_run(["--help"])[1], re.M)
    assert listed == [(w, a) for w, a, _, _ in COMMANDS]


# The names a flag's missing value is reported under, where not its own.
REPORTED_AS = {"-i": "--input", "-o": "--output", "--clustering": "--hierarchical"}


@pytest.mark.parametrize("word", [w for w, _, _, _ in COMMANDS])
def test_every_flag_a_help_names_is_read_as_the_help_shows_it(word):
    # Given alone, a flag that the help shows with a value (<...>) lacks its
    # value; any other is taken, and the command then runs or stops for want
    # of its input. None is refused as unknown.
    text = _lirk.cli_run([word, "--help"])[1]
    flags = set(re.findall(r"(?<![\w-])(--?[a-z][a-z0-9-]*)", text)) - set(HELP_WORDS)
    assert flags or word == "plugins"
    for flag in sorted(flags):
        err = _lirk.cli_run([word, flag])[2]
        if re.search(rf"(?<![\w-]){flag}(, --[a-z]+)? \"?<", text):
            assert err == f"{REPORTED_AS.get(flag, flag)} requires a value"
        else:
            assert not err.endswith("requires a value") and not err.startswith("unknown option"), flag


@pytest.mark.parametrize("args", [[], ["-h"], ["--help"], ["help"], ["help", "path"], ["--help", "nosuch"]])
def test_main_help(args):
    assert _lirk.cli_run(args) == (0, HELP["main"], "")


@pytest.mark.parametrize("args", [
    ["--version"], ["-V"], ["-v"], ["version"], ["version", "--help"], ["-v", "nosuch"],
])
def test_version(args):
    assert _lirk.cli_run(args) == (0, VERSION_TEXT, "")


@pytest.mark.parametrize("word, help_name", SPELLINGS)
@pytest.mark.parametrize("rest", [
    ["--help"], ["-h"], ["help"],
    ["--path", "help"],                 # in the place of a flag's value
    ["--bogus", "--input", "-h"],       # later than an unknown flag
    ["--output", "x", "--decimals", "q", "help", "--more"],
])
def test_command_help(word, help_name, rest):
    assert _lirk.cli_run([word, *rest]) == (0, HELP[help_name], "")


@pytest.mark.parametrize("word", ["Help", "-H", "--HELP", "--help=1", " help", "helpx"])
def test_near_help_words_are_not_help(word):
    assert _lirk.cli_run(["path", word])[1] != HELP["path"]


@pytest.mark.parametrize("args, shown", [
    (["foo"], "foo"),
    (["foo", "--help"], "foo"),
    (["PATH"], "PATH"),
    (["Path", "-h"], "Path"),
    (["pa"], "pa"),
    (["t3"], "t3"),
    ([""], ""),
    (["-x"], "-x"),
    (["--input", "a.svg"], "--input"),
    (["it's \"quoted\" é\u20ac"], "it's \"quoted\" é\u20ac"),
])
def test_invalid_choice(args, shown):
    assert _lirk.cli_run(args) == (2, "", f"invalid choice: '{shown}'")


@pytest.mark.parametrize("word", [w for w, _ in SPELLINGS])
def test_outcome_becomes_result(word):
    # Without arguments every command either succeeds (stdout only) or fails
    # with exit code 1 and a one-line message on stderr, nothing on stdout.
    code, out, err = _lirk.cli_run([word])
    if word in ("plugins", "l"):
        assert code in (0, 1)
    if code == 0:
        assert err == ""
    else:
        assert code == 1 and out == "" and err != "" and "\n" not in err


def test_plugins_ignores_further_arguments():
    plain = _lirk.cli_run(["plugins"])
    assert _lirk.cli_run(["plugins", "--bogus", "-v", "x"]) == plain
    assert _lirk.cli_run(["l", "--output"]) == plain


def test_argument_conversion():
    assert _lirk.cli_run(("--version",)) == (0, VERSION_TEXT, "")
    assert _lirk.cli_run(args=["-V"]) == (0, VERSION_TEXT, "")
    with pytest.raises(TypeError) as e:
        _lirk.cli_run("path")
    assert e.value.__notes__ == ["while processing 'args'"]
    with pytest.raises(TypeError) as e:
        _lirk.cli_run(["path", 3])
    assert e.value.__notes__ == ["while processing 'args'"]
    with pytest.raises(UnicodeEncodeError):
        _lirk.cli_run(["\udcff"])
    with pytest.raises(TypeError):
        _lirk.cli_run()
    assert _lirk.cli_run.__text_signature__ == "(args)"
    assert _lirk.cli_run.__doc__ is None


def test_long_and_strange_argument_lists():
    strange = ["", "\x00", "-", "--", "=", "-i", "\n", "\u2028", "\U0010ffff", "x" * 100000]
    for word in [w for w, _ in SPELLINGS]:
        for args in ([word] + strange, [word] + ["--op"] * 200000, [word] + strange[::-1] * 1000):
            code, out, err = _lirk.cli_run(args)
            assert code in (0, 1)
    code, out, err = _lirk.cli_run(["\x00nosuch"] + strange * 1000)
    assert (code, out, err) == (2, "", "invalid choice: '\x00nosuch'")
