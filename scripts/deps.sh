#!/usr/bin/env bash
# Installs the Debian packages the build needs, or prints the exact command.
# Usage: scripts/deps.sh [extra-package ...]
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libstb-dev nlohmann-json3-dev libpng-dev zlib1g-dev
    libcairo2-dev libpixman-1-dev libsdl2-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
    espeak-ng sox lame ffmpeg
    libxml2-dev
    openjdk-17-jdk-headless
    xvfb xauth
    "$@"
)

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
