#!/usr/bin/env bash
# Formats C++ sources with the tree's .clang-format; --check only lists the files that are
# not formatted and fails if there are any.
# Usage: scripts/format.sh [--check] [FILE ...]   (no files: every tracked source)
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = --check ]; then
    check=1
    shift
fi
if ! command -v clang-format >/dev/null; then
    echo "clang-format is missing; run as root: apt-get install -y clang-format" >&2
    exit 1
fi
if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
# Paths (or path prefixes) not formatted yet; each leaves the list once it is formatted.
pending=()
while read -r line; do
    [ -n "$line" ] && [ "${line#\#}" = "$line" ] && pending+=("$line")
done < scripts/format-pending.txt

unformatted=()
for f in "${files[@]}"; do
    for p in "${pending[@]}"; do
        [ "${f#"$p"}" != "$f" ] && continue 2
    done
    if [ $check -eq 1 ]; then
        clang-format --style=file "$f" | cmp -s - "$f" || unformatted+=("$f")
    else
        clang-format --style=file -i "$f"
    fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "not formatted (scripts/format.sh FILE formats it):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
