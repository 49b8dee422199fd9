#!/usr/bin/env bash
# Builds lirk and runs every test: the C++ unit tests and the Python suite
# against the module that pip installs, both again in a clang build with
# warnings as errors and the address and undefined-behaviour sanitizers,
# together with a fuzz smoke, and the render check over real icon sets.
#
# What it installs goes into a virtual environment of its own, build/venv;
# the caller's Python only makes it. Missing Debian packages are installed
# when run as root. Exits non-zero when anything fails. JOBS sets the build
# parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

py=${PYTHON:-python3}
jobs=${JOBS:-$(nproc)}
root=$PWD
stage() { printf '\n== %s (%s)\n' "$1" "$(date -u +%T)"; }

# System packages: the compiler and libraries of the build, GoogleTest for the
# C++ unit tests, clang for the second compiler and its sanitizer runtime
# (Debian's default clang is too old for <expected>), clang-format for the
# check of the sources' layout, the renderer and the icon sets of the render
# check; for Debian's own Python also its headers and its virtual
# environments.
debs=(g++ libexpat1-dev zlib1g-dev libgtest-dev clang-19 clang-format-19 librsvg2-bin adwaita-icon-theme
  tango-icon-theme)
"$py" -c 'import os, sys, sysconfig; sys.exit(not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")))' ||
  debs+=(python3-dev)
"$py" -c 'import ensurepip' 2>/dev/null || debs+=(python3-venv)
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

# Jobs that run beside the next stage write their log here; `finish` waits for
# one, shows its log and stops the run when it failed.
logs=build/logs
mkdir -p "$logs"
declare -A pids
beside() {
  local name=$1
  shift
  ("$@") >"$logs/$name.log" 2>&1 &
  pids[$name]=$!
}
finish() {
  local name=$1 status=0
  wait "${pids[$name]}" || status=$?
  stage "$name"
  cat "$logs/$name.log"
  if [ "$status" -ne 0 ]; then
    echo "$name failed" >&2
    exit "$status"
  fi
}

stage "layout of the C++ sources"
# Every C++ source is as clang-format writes it (.clang-format); a file that
# is not fails the run with the lines that differ.
find src cpptests bench \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format-19 --dry-run --Werror

stage "virtual environment and the module"
venv=$root/build/venv
[ -x "$venv/bin/python" ] || "$py" -m venv "$venv"
vpy=$venv/bin/python
export PATH=$venv/bin:$PATH PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_ROOT_USER_ACTION=ignore
"$vpy" -m pip install -q pytest numpy pillow cmake ninja scikit-build-core
# One g++ tree serves the installed module and the C++ unit tests, which link
# the same core objects: the core compiles once here.
gcc_tree=build/gcc
CMAKE_BUILD_PARALLEL_LEVEL=$jobs "$vpy" -m pip install -q --no-build-isolation \
  -C build-dir="$gcc_tree" -C cmake.define.LIRK_BUILD_CPPTESTS=ON .
cmake --build "$gcc_tree" --target lirk_cpptests --parallel "$jobs"

stage "C++ unit tests"
"$gcc_tree/lirk_cpptests" --gtest_brief=1

# The Python suite (one process) runs beside the clang build. Run from the
# tests folder, so that the installed module is the one imported.
suite() { cd tests && "$vpy" -m pytest -q -p no:cacheprovider .; }
beside "Python suite" suite

stage "clang build with warnings as errors and sanitizers"
# The address and undefined-behaviour sanitizers end the process at the first
# report; -O1 keeps the build fast and the checks sharp.
clang=$(command -v clang++-19 || command -v clang++)
san=build/clang
cmake -S . -B "$san" -G Ninja -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_CXX_FLAGS=-Werror \
  -DLIRK_SANITIZE=ON -DLIRK_BUILD_CPPTESTS=ON -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DPython_EXECUTABLE="$vpy" >/dev/null
cmake --build "$san" --parallel "$jobs"
finish "Python suite"

# The render check (of the installed module) runs beside the sanitizer runs.
render_check() { "$vpy" tests/render_check.py --jobs $((jobs > 2 ? jobs - 1 : 1)); }
beside "render check" render_check

stage "sanitizer build: C++ unit tests, Python suite, fuzz smoke"
# The module of this tree is imported ahead of the installed one, with
# clang's sanitizer runtime preloaded into the interpreter (whose own leaks
# are not ours to report).
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
"$san/lirk_cpptests" --gtest_brief=1
(
  export PYTHONPATH="$root/$san:$root/python" ASAN_OPTIONS=detect_leaks=0
  export LD_PRELOAD="$("$clang" -print-file-name=libclang_rt.asan-x86_64.so)"
  (cd tests && "$vpy" -m pytest -q -p no:cacheprovider .)
  "$vpy" tests/fuzz.py --seed 1 --iterations "${FUZZ_ITERATIONS:-400}" --jobs "$jobs"
)
# Every document tool keeps the drawing of the real icon sets.
finish "render check"
