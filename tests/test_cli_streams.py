"""The command line in a shell, through the launcher in a child process:
output to descriptors that are not regular files, input from pipes, the
owner of a replaced file, Ctrl-C and SIGTERM."""
import json
import os
import signal
import socket
import subprocess
import time

import pytest

import _lirk
from streams import launcher
from trace_pngs import rgba_png

SOURCE = "<svg xmlns='http://www.w3.org/2000/svg' width='9'><rect x='1' y='1' width='5' height='5'/></svg>"


def connection(kind, folder):
    """(our end, the child's end) of a connection of `kind`: what the child
    writes into its end is read from ours."""
    if kind == "pipe":
        return os.pipe()
    if kind == "socket":
        ours, theirs = socket.socketpair()
        return ours.detach(), theirs.detach()
    # A file that has no name any more: only the descriptor leads to it.
    gone = folder / "gone"
    theirs = os.open(gone, os.O_WRONLY | os.O_CREAT, 0o644)
    ours = os.open(gone, os.O_RDONLY)
    os.unlink(gone)
    return ours, theirs


def read_all(fd):
    out = b""
    while chunk := os.read(fd, 65536):
        out += chunk
    return out


@pytest.mark.parametrize("kind", ["pipe", "socket", "deleted file"])
def test_output_to_a_descriptor_name(tmp_path, kind):
    # /dev/stdout, /dev/stderr and /proc/self/fd/N stand for an open
    # descriptor, which gets the text whatever it is connected to.
    source = tmp_path / "in.svg"
    source.write_text(SOURCE)
    expected = (_lirk.cli_run(["opt", "-i", str(source)])[1] + "\n").encode()
    for fd in (1, 2, None):
        ours, theirs = connection(kind, tmp_path)
        name = {1: "/dev/stdout", 2: "/dev/stderr", None: f"/proc/self/fd/{theirs}"}[fd]
        streams = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE}
        if fd is not None:
            streams["stdout" if fd == 1 else "stderr"] = theirs
        p = launcher(["opt", "-i", str(source), "-o", name], stdin=subprocess.DEVNULL, pass_fds=(theirs,), **streams)
        out, err = p.communicate(timeout=60)
        os.close(theirs)
        got = read_all(ours)
        os.close(ours)
        assert (p.returncode, out, err, got) == (0, None if fd == 1 else b"", None if fd == 2 else b"", expected), name
        assert sorted(f.name for f in tmp_path.iterdir()) == ["in.svg"]


@pytest.mark.parametrize("name", ["/dev/stdout", "/proc/self/fd/1"])
@pytest.mark.parametrize("redirect", [">", ">>"])
def test_output_to_a_descriptor_of_a_regular_file(tmp_path, name, redirect):
    # `{ lirk opt ... -o /dev/stdout; echo done; } >> out.txt`: the text goes
    # where the shell's descriptor stands, and what the shell writes after it
    # follows in the same file (a file renamed into its place would be one
    # the shell never sees; one opened again by name is written from its
    # start).
    source = tmp_path / "in.svg"
    source.write_text(SOURCE)
    expected = (_lirk.cli_run(["opt", "-i", str(source)])[1] + "\n").encode()
    out = tmp_path / "out.txt"
    out.write_bytes(b"log\n")
    before = b"" if redirect == ">" else b"log\n"
    with open(out, "wb" if redirect == ">" else "ab") as shell:
        p = launcher(["opt", "-i", str(source), "-o", name], stdin=subprocess.DEVNULL, stdout=shell)
        assert p.wait(60) == 0
        shell.write(b"done\n")
    assert out.read_bytes() == before + expected + b"done\n"
    assert sorted(f.name for f in tmp_path.iterdir()) == ["in.svg", "out.txt"]


@pytest.mark.skipif(os.geteuid() != 0, reason="only the superuser may give a file to another user")
def test_replaced_file_keeps_its_owner_group_and_mode(tmp_path):
    target = tmp_path / "f.svg"
    target.write_text(SOURCE)
    expected = _lirk.cli_run(["opt", "-i", str(target)])[1] + "\n"
    os.chown(target, 65534, 65534)
    target.chmod(0o4750)  # the set-ID bits too, which a change of owner clears
    p = launcher(["opt", "-i", str(target), "-o", str(target)], stdin=subprocess.DEVNULL)
    assert p.wait(60) == 0
    st = target.stat()
    assert (st.st_uid, st.st_gid, st.st_mode & 0o7777) == (65534, 65534, 0o4750)
    assert target.read_text() == expected


PNG = rgba_png([(255, 0, 0, 255)] * 4 + [(0, 0, 255, 255)] * 2, 3, 2, [0])


@pytest.mark.parametrize("args, data", [
    (["trace"], PNG),
    (["trace2"], PNG),
    (["info", "--compact"], SOURCE.encode()),
    (["validate"], SOURCE.encode()),
], ids=["trace", "trace2", "info", "validate"])
def test_input_from_a_pipe(tmp_path, args, data):
    # `cat f | lirk ... -i /dev/stdin` and `lirk ... -i <(cat f)` read the
    # pipe as the file itself is read; the report names the pipe.
    regular = tmp_path / "in"
    regular.write_bytes(data)
    code, out, err = _lirk.cli_run([*args, "-i", str(regular)])
    assert code == 0, err
    for shell_form in ("stdin", "fd"):
        r, w = os.pipe()
        os.write(w, data)  # a few hundred bytes: the pipe holds them all
        os.close(w)
        name = "/dev/stdin" if shell_form == "stdin" else f"/dev/fd/{r}"
        p = launcher([*args, "-i", name], stdin=r if shell_form == "stdin" else subprocess.DEVNULL,
                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, pass_fds=(r,))
        os.close(r)
        got, got_err = p.communicate(timeout=60)
        expected = out.replace(json.dumps(str(regular)), json.dumps(name))
        assert (p.returncode, got.decode(), got_err) == (0, expected + "\n", b""), name


OLD = b"<svg xmlns='http://www.w3.org/2000/svg'><!-- the old file --></svg>\n"
# About 20 MB, which takes the optimizer a few seconds.
BIG = ("<svg xmlns='http://www.w3.org/2000/svg'>" + "<rect x='1' y='2' width='10' height='10' fill='#ff0000'/>" * 360000
       + "</svg>").encode()


@pytest.mark.parametrize("moment", ["waiting for input", "at work"])
def test_signals_stop_the_command_at_once(tmp_path, moment):
    # Ctrl-C and SIGTERM end the process by the signal, as they end any tool
    # (a shell shows 130 and 143): no traceback, the output file as it was
    # and nothing beside it.
    target = tmp_path / "out.svg"
    target.write_bytes(OLD)
    for sig in (signal.SIGINT, signal.SIGTERM):
        p = launcher(["opt", "-i", "/dev/stdin", "-o", str(target)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                     stderr=subprocess.PIPE)
        try:
            if moment == "waiting for input":
                # The write returns once the child has read most of it: it is
                # in the command, waiting for the rest.
                p.stdin.write(BIG[:1 << 20])
                p.stdin.flush()
            else:
                p.stdin.write(BIG)
                p.stdin.close()
                time.sleep(0.2)
            p.send_signal(sig)
            p.wait(10)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            try:
                p.stdin.close()
            except BrokenPipeError:
                pass
            out, err = p.stdout.read(), p.stderr.read()
            p.stdout.close()
            p.stderr.close()
        assert (p.returncode, out, err) == (-sig, b"", b""), sig
        assert target.read_bytes() == OLD
        assert sorted(f.name for f in tmp_path.iterdir()) == ["out.svg"]
