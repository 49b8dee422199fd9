"""Entry point of ``lirk`` and ``python -m lirk``."""

import errno
import os
import signal
import sys


def _write(stream, text):
    # A non-empty text ends with a line feed, so the shell prompt starts on a
    # line of its own.
    if text:
        if stream is None:  # the interpreter started with the descriptor closed
            raise OSError(errno.EBADF, os.strerror(errno.EBADF))
        stream.buffer.write(text.encode("utf-8"))
        if not text.endswith("\n"):
            stream.buffer.write(b"\n")
        stream.buffer.flush()


def _os_message(e):
    # Worded as the engine words a failed write of --output.
    if e.errno is None:
        return str(e)
    return f"{os.strerror(e.errno)} (os error {e.errno})"


def _drop_unwritten(stream):
    # What a stream could not write stays in its buffer, and the interpreter
    # would try it again at exit and complain: the descriptor is pointed at
    # the null device, so that last flush succeeds without a word.
    try:
        fd = stream.fileno()
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, fd)
        os.close(devnull)
    except (AttributeError, OSError, ValueError):
        pass


def _write_error(text):
    # Standard error may fail too; then nothing can be told.
    try:
        _write(sys.stderr, text)
    except OSError:
        _drop_unwritten(sys.stderr)


def _default_signal_actions():
    # Ctrl-C and SIGTERM stop a command at once, as they stop any tool: the
    # process ends by the signal (a shell shows 130 or 143). Python's own
    # handler would only raise KeyboardInterrupt once the command is done. A
    # signal that the caller ignores stays ignored. Returns what to restore.
    saved = {}
    for number in (signal.SIGINT, signal.SIGTERM):
        try:
            if signal.getsignal(number) is signal.default_int_handler:
                saved[number] = signal.signal(number, signal.SIG_DFL)
        except ValueError:  # not the main thread: the handlers stay as they are
            break
    return saved


def main(argv=None):
    """Runs one command line and returns its exit code.

    ``argv`` holds the arguments after the program name (``sys.argv[1:]`` when
    not given). Standard output and standard error get the command's two texts
    as UTF-8 bytes, each ended with a line feed when it is not empty and does
    not end with one already. When standard output cannot take its text, the
    reason is written to standard error as one line and the code is 1.
    While it runs, SIGINT and SIGTERM end the process, unless ignored.
    """
    saved = _default_signal_actions()
    try:
        return _run(sys.argv[1:] if argv is None else list(argv))
    finally:
        for number, handler in saved.items():
            signal.signal(number, handler)


def _run(args):
    try:
        import _lirk
    except MemoryError:
        _write_error("lirk: memory allocation failed")
        return 1
    except (ImportError, OSError) as e:
        # The module is missing or cannot be mapped (an address-space limit,
        # a damaged file): one line, as for every other failure.
        reason = str(e).splitlines()[0] if str(e) else type(e).__name__
        _write_error(f"lirk: cannot load the _lirk module: {reason}")
        return 1
    try:
        code, out, err = _lirk.cli_run(args)
    except UnicodeEncodeError:
        # An argument with bytes that are not UTF-8 (a file name, say) reaches
        # Python with surrogate escapes, which the engine cannot take.
        _write_error("lirk: arguments must be valid UTF-8")
        return 2
    except MemoryError:
        # The arguments or the result texts did not fit in memory.
        _write_error("lirk: memory allocation failed")
        return 1
    try:
        _write(sys.stdout, out)
    except BrokenPipeError:
        # The reader went away; that needs no word.
        _drop_unwritten(sys.stdout)
        return 1
    except OSError as e:
        # A full disk, a closed descriptor: one line, as for --output.
        _drop_unwritten(sys.stdout)
        _write_error(_os_message(e))
        return 1
    except MemoryError:
        _write_error("lirk: memory allocation failed")
        return 1
    _write_error(err)
    return code


if __name__ == "__main__":
    sys.exit(main())
