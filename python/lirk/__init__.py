"""The lirk command line: runs ``_lirk.cli_run`` on the process's arguments."""
