#!/usr/bin/env bash
# Installs the Debian packages a task needs, or prints the exact command.
# Usage: scripts/deps.sh [play|test|web] [extra-package ...]
#   play: building and playing the game (./run); web: the browser build (./run web);
#   test (the default): also the tests, benchmarks and tools only contributors use (./test).
set -euo pipefail

# Building the program and its asset pack, and playing it in a window with sound.
play=(
    cmake ninja-build g++ pkg-config
    libstb-dev nlohmann-json3-dev libpng-dev zlib1g-dev
    libcairo2-dev libpixman-1-dev libsdl2-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
    espeak-ng sox lame ffmpeg
)
# Only the test suite and the benchmarks need these.
test=(
    libgtest-dev libgmock-dev libbenchmark-dev
    libxml2-dev
    openjdk-17-jdk-headless
    xvfb xauth
    clang-format
)

# The browser build (./run web), and the browser its test plays it in.
web=(emscripten)
web_test=(chromium)

task=test
case "${1:-}" in
    play | test | web) task=$1; shift ;;
esac
case "$task" in
    play) packages=("${play[@]}") ;;
    web) packages=("${play[@]}" "${web[@]}") ;;
    test) packages=("${play[@]}" "${test[@]}" "${web[@]}" "${web_test[@]}") ;;
esac
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y "${missing[@]}" || { apt-get update && apt-get install -y "${missing[@]}"; }
else
    echo "missing Debian packages; run as root:" >&2
    echo "  apt-get install -y ${missing[*]}" >&2
    exit 1
fi
