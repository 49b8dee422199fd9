"""Entry point of ``lirk`` and ``python -m lirk``."""

import os
import sys


def _write(stream, text):
    # A non-empty text ends with a line feed, so the shell prompt starts on a
    # line of its own.
    if text:
        stream.buffer.write(text.encode("utf-8"))
        if not text.endswith("\n"):
            stream.buffer.write(b"\n")
        stream.buffer.flush()


def main(argv=None):
    """Runs one command line and returns its exit code.

    ``argv`` holds the arguments after the program name (``sys.argv[1:]`` when
    not given). Standard output and standard error get the command's two texts
    as UTF-8 bytes, each ended with a line feed when it is not empty and does
    not end with one already.
    """
    import _lirk

    args = sys.argv[1:] if argv is None else list(argv)
    try:
        code, out, err = _lirk.cli_run(args)
    except UnicodeEncodeError:
        # An argument with bytes that are not UTF-8 (a file name, say) reaches
        # Python with surrogate escapes, which the engine cannot take.
        _write(sys.stderr, "lirk: arguments must be valid UTF-8")
        return 2
    except MemoryError:
        # The arguments or the result texts did not fit in memory.
        _write(sys.stderr, "lirk: memory allocation failed")
        return 1
    try:
        _write(sys.stdout, out)
        _write(sys.stderr, err)
    except BrokenPipeError:
        # The reader went away; keep the interpreter from complaining at exit.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        os.close(devnull)
        return 1
    except MemoryError:
        _write(sys.stderr, "lirk: memory allocation failed")
        return 1
    return code


if __name__ == "__main__":
    sys.exit(main())
