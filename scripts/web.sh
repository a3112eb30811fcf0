#!/usr/bin/env bash
# The browser build: `scripts/web.sh serve [PORT]` builds the `web` preset and serves it
# on 127.0.0.1 (./run web); `scripts/web.sh test` builds it, runs the WebAssembly kernel
# comparisons under Node and the browser test in Chromium (./test, after the dev preset,
# whose program and asset pack it uses).
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs

build() {
    cmake --preset web "$@" >/dev/null
    cmake --build --preset web -j "$(nproc)"
}

case "${1:-}" in
serve)
    port=${2:-8080}
    # Its own pack, made by the generator built natively beside the web build.
    build -DMOOR_WEB_ASSET_PACK=
    dir=build/web
    echo "Brindlemoor in the browser: http://127.0.0.1:$port/brindlemoor.html"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$dir"
    ;;
test)
    # The dev build's pack is the one the headless runner plays: one pack, one generator run.
    native=${BRINDLEMOOR_NATIVE_BUILD:-build/dev}
    pack=$native/assets/pack
    [ -f "$pack/.stamp" ] || { echo "web: build the dev preset first ($pack is missing)" >&2; exit 1; }
    case "$pack" in /*) ;; *) pack=$(pwd)/$pack ;; esac
    start=$(date +%s)
    build -DMOOR_WEB_ASSET_PACK="$pack"
    echo "web: built in $(($(date +%s) - start)) s"
    ctest --test-dir build/web --output-on-failure --timeout 600
    # playwright-core from the lockfile, into the build tree; it never fetches a browser.
    node_dir=build/web-node
    mkdir -p "$node_dir"
    cp tests/web/package.json tests/web/package-lock.json "$node_dir/"
    if ! command -v npm >/dev/null; then
        echo "web: npm is missing (Debian's npm, or Node.js with npm)" >&2
        exit 1
    fi
    (cd "$node_dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
    BRINDLEMOOR_WEB_DIR=build/web BRINDLEMOOR_NATIVE=$native/app/brindlemoor \
        BRINDLEMOOR_NODE_DIR="$node_dir" BRINDLEMOOR_MEASURE=build/web/measure.json \
        node --test --test-reporter=tap tests/web/browser.test.mjs
    ;;
*)
    echo "usage: scripts/web.sh serve [PORT] | test" >&2
    exit 2
    ;;
esac
