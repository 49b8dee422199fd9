"""Pipes and launcher processes for the tests of the command line's streams."""
import os
import subprocess
import sys


def feed_fifo(path, source):
    """Copies the file `source` into the FIFO `path` from a child process, once
    a reader opens it (the module holds the interpreter lock while it reads,
    so no thread of this process could write); the returned function ends the
    child should nobody have read it."""
    writer = subprocess.Popen(["sh", "-c", 'exec cat -- "$1" > "$2"', "sh", str(source), str(path)])

    def done():
        if writer.poll() is None:
            writer.kill()
        writer.wait(10)
    return done


def launcher(args, **popen):
    """Starts `python -m lirk` with `args` in a child that imports the same
    _lirk; `popen` goes to subprocess.Popen."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    return subprocess.Popen([sys.executable, "-m", "lirk", *args], env=env, **popen)
