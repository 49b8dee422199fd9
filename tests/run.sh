#!/usr/bin/env bash
# Builds and installs lirk, then runs every test: the C++ unit tests, the
# Python suite and the render check over real icon sets. Installs what is
# missing first (pip packages; Debian packages when run as root). Exits
# non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

py=${PYTHON:-python3}

# System packages: the compiler and libraries of the build, GoogleTest for the
# C++ unit tests, the renderer and the icon sets of the render check.
debs=(g++ libexpat1-dev zlib1g-dev libgtest-dev librsvg2-bin adwaita-icon-theme tango-icon-theme)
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

export PIP_ROOT_USER_ACTION=ignore PIP_DISABLE_PIP_VERSION_CHECK=1
"$py" -m pip install -q pytest cmake ninja numpy pillow
"$py" -m pip install -q .

build=build/cpptests
cmake -S . -B "$build" -G Ninja -DLIRK_BUILD_MODULE=OFF -DLIRK_BUILD_CPPTESTS=ON >/dev/null
cmake --build "$build" --parallel
"$build/lirk_cpptests" --gtest_brief=1

# Run the suite from the tests folder so that the installed module is the one imported.
(cd tests && "$py" -m pytest -q -p no:cacheprovider .)

# Every document tool keeps the drawing of the real icon sets.
"$py" tests/render_check.py
