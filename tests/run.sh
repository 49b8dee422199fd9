#!/usr/bin/env bash
# Builds and installs lirk, then runs every test: the C++ unit tests, then the
# Python suite. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

py=${PYTHON:-python3}
export PIP_ROOT_USER_ACTION=ignore PIP_DISABLE_PIP_VERSION_CHECK=1
"$py" -m pip install -q pytest cmake ninja
"$py" -m pip install -q .

build=build/cpptests
cmake -S . -B "$build" -G Ninja -DLIRK_BUILD_MODULE=OFF -DLIRK_BUILD_CPPTESTS=ON >/dev/null
cmake --build "$build" --parallel
"$build/lirk_cpptests" --gtest_brief=1

# Run the suite from the tests folder so that the installed module is the one imported.
cd tests && "$py" -m pytest -q -p no:cacheprovider .
