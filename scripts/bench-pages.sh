#!/usr/bin/env bash
# Runs the benchmark pages of bench/pages/ (Canvas 2D, 2,000 atlas sprites with their own alpha
# in a rectangular and in a rotated clip, in a circle inside the rectangle with lighter, and under
# a clip kept from the first frame, a ranking list of 1, 10, 30 and 100 round-clipped portraits a
# frame, a viewport clipped every frame without a restore (timed from frame 300 and from frame
# 3,000; the player's cost per frame late / early is printed too), WebGL, pixi.js at 1,000 and
# 5,000 sprites, a createjs 1.0.1 stage of 300 bitmaps, 100 shapes and 40 texts
# on its own Ticker, a still game whose canvas was drawn once, a game saving 20 localStorage items a
# frame, three.js timed to its first frame, and frames that cover the screen: 300 long lines stroked
# one by one and in one path, a 2048 x 2048 world canvas redrawn (or drawn once) and drawn scaled,
# 2,000 upright sprites at fractional places, 1,500 lighter glows scaled, a parallax of four
# stretched layers, 500 and 2,000 turned sprites; all 750 x 1334) in the optimized
# ostrel-player and, when the Debian package chromium is installed,
# in headless Chromium (software GL on both sides: Mesa llvmpipe, SwiftShader),
# interleaved, and prints CPU per frame of all threads of each program's process tree, the ratio
# player / Chromium, and the largest gap between two frames after the first. Before it times a
# page it checks that the player's screen shows what the page draws: not black, and, when
# Chromium is installed, the same as Chromium's screenshot of the same frame (the golden
# pictures' rule); a page that fails is not timed and the run exits 1.
# The three.js page is timed to its first frame instead (from the page's first script: loading
# three.js, building the scene, compiling its shaders), on a first start (a new player home, a new
# Chromium profile) and on a second start with the same home or profile, where the GL driver's
# shader cache kept under the player's home serves.
#
#   scripts/bench-pages.sh [--install] [--rounds N] [--warmup N] [--frames N] [--only TEXT]
#                          [--player-option KEY=VALUE]... [--baseline-player PATH] [--no-build]
#
# --install installs chromium when it is missing (nothing is installed without it).
# --player-option passes --option KEY=VALUE to the player (for example nativeGLBatch=true).
# --baseline-player times another ostrel-player (an earlier build) interleaved with this one.
# The player is built in build-release (RelWithDebInfo) unless --no-build is given.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/on-error.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"

install=0
build=1
pass=()
while [ $# -gt 0 ]; do
  case "$1" in
    --install) install=1 ;;
    --no-build) build=0 ;;
    --rounds | --warmup | --frames | --only | --player-option | --timeout | --baseline-player)
      [ $# -ge 2 ] || { echo "bench-pages.sh: $1 needs a value" >&2; exit 2; }
      pass+=("$1" "$2")
      shift
      ;;
    *) echo "bench-pages.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done

if [ "$install" = 1 ] && ! command -v chromium >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends chromium
fi

# pixi.js and three come from the pinned npm packages (dev dependencies).
"$root/scripts/deps.sh"
if [ "$build" = 1 ]; then
  if [ -f "$root/build-release/CMakeCache.txt" ]; then
    cmake --build "$root/build-release" -j"${OSTREL_JOBS:-3}" --target ostrel-player
  else
    "$root/scripts/build.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
fi
player="$root/build-release/bin/ostrel-player"
[ -x "$player" ] || { echo "bench-pages.sh: $player is missing" >&2; exit 1; }

chromium=""
if command -v chromium >/dev/null 2>&1; then
  chromium="$(command -v chromium)"
else
  echo "bench-pages.sh: chromium is not installed (--install installs it): the player's figures only"
fi

log="$(mktemp "${TMPDIR:-/tmp}/bench-pages.XXXXXX.log")"
echo "bench-pages.sh: program output in $log"
exec python3 -u "$root/bench/pages/run.py" --root "$root" --player "$player" --chromium "$chromium" --log "$log" \
  "${pass[@]}"
