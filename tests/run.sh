#!/usr/bin/env bash
# Builds and installs lirk, then runs every test: the C++ unit tests and the
# Python suite, both again in a sanitizer build together with a fuzz smoke, a
# clang build, and the render check over real icon sets. Installs what is
# missing first (pip packages; Debian packages when run as root). Exits
# non-zero when anything fails. JOBS sets the build parallelism (default: all
# cores).
set -euo pipefail
cd "$(dirname "$0")/.."

py=${PYTHON:-python3}
jobs=${JOBS:-$(nproc)}
stage() { printf '\n== %s (%s)\n' "$1" "$(date -u +%T)"; }

# System packages: the compiler and libraries of the build, GoogleTest for the
# C++ unit tests, clang for the second compiler (Debian's default clang is too
# old for <expected>), the renderer and the icon sets of the render check.
debs=(g++ libexpat1-dev zlib1g-dev libgtest-dev clang-19 librsvg2-bin adwaita-icon-theme tango-icon-theme)
if command -v dpkg >/dev/null 2>&1; then
  need=()
  for pkg in "${debs[@]}"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
  done
  if [ ${#need[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
      export DEBIAN_FRONTEND=noninteractive
      apt-get update -qq
      apt-get install -y -qq "${need[@]}" >/dev/null
    else
      echo "Install these Debian packages first: sudo apt-get install ${need[*]}" >&2
      exit 1
    fi
  fi
elif ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "Install first: a C++23 compiler, libexpat, zlib, GoogleTest, rsvg-convert and the Adwaita and Tango icon themes (Debian: ${debs[*]})" >&2
  exit 1
fi

stage "pip packages and the module"
export PIP_ROOT_USER_ACTION=ignore PIP_DISABLE_PIP_VERSION_CHECK=1
"$py" -m pip install -q pytest cmake ninja numpy pillow
CMAKE_BUILD_PARALLEL_LEVEL=$jobs "$py" -m pip install -q .

stage "C++ unit tests"
build=build/cpptests
cmake -S . -B "$build" -G Ninja -DLIRK_BUILD_MODULE=OFF -DLIRK_BUILD_CPPTESTS=ON >/dev/null
cmake --build "$build" --parallel "$jobs"
"$build/lirk_cpptests" --gtest_brief=1

stage "Python suite"
# Run from the tests folder so that the installed module is the one imported.
(cd tests && "$py" -m pytest -q -p no:cacheprovider .)

stage "clang build: C++ unit tests, Python suite"
clang=$(command -v clang++-19 || command -v clang++)
cmake -S . -B build/clang -G Ninja -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_CXX_FLAGS=-Werror \
  -DLIRK_BUILD_CPPTESTS=ON -DPython_EXECUTABLE="$(command -v "$py")" >/dev/null
cmake --build build/clang --parallel "$jobs"
build/clang/lirk_cpptests --gtest_brief=1
(cd tests && PYTHONPATH="$PWD/../build/clang:$PWD/../python" "$py" -m pytest -q -p no:cacheprovider .)

stage "sanitizer build: C++ unit tests, Python suite, fuzz smoke"
# The module of this tree is imported ahead of the installed one, with the
# sanitizer runtimes preloaded into the interpreter (whose own leaks are not
# ours to report); any report ends the process and fails the stage.
san=build/sanitize
# -O1 with assertions on: half the compile time of -O3, and asserts catch more.
cmake -S . -B "$san" -G Ninja -DLIRK_SANITIZE=ON -DLIRK_BUILD_CPPTESTS=ON -DCMAKE_CXX_FLAGS_RELEASE=-O1 \
  -DPython_EXECUTABLE="$(command -v "$py")" >/dev/null
cmake --build "$san" --parallel "$jobs"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
"$san/lirk_cpptests" --gtest_brief=1
(
  export PYTHONPATH="$PWD/$san:$PWD/python" ASAN_OPTIONS=detect_leaks=0
  export LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)"
  (cd tests && "$py" -m pytest -q -p no:cacheprovider .)
  "$py" tests/fuzz.py --seed 1 --iterations "${FUZZ_ITERATIONS:-400}" --jobs "$jobs"
)

stage "render check"
# Every document tool keeps the drawing of the real icon sets.
"$py" tests/render_check.py
