#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: the application,
# ostrel-app, on the demo game of resources/demo served on loopback together with
# fixed replies of the account API and, over https, of the channel operator's API
# (scripts/demo-server.py, whose CA the application is told to trust), with the entry
# page, the SDKs' addresses and the network monitor's probe host on 127.0.0.1. The
# person of resources/demo/person.txt signs in at the channel's login window, pays
# with platform coins in its recharge centre, and opens the user centre from the
# helper ball: its mine page, bookings and gift list. Its log, the page's console lines,
# the bridge messages and the operator server's requests go to stdout. With
# arguments, they go to ostrel-app instead (for example --version) and nothing is
# served.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/on-error.sh"
step "installing what is missing (scripts/deps.sh)"
"$root/scripts/deps.sh"
step "building build/ (scripts/build.sh)"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_TESTS=OFF
app="$root/build/bin/ostrel-app"
if [ $# -gt 0 ]; then
  exec "$app" "$@"
fi

# A free port: the server binds port 0 and reports the one it got.
step "starting the demo server (scripts/demo-server.py)"
portfile="$(mktemp)"
python3 -u "$root/scripts/demo-server.py" "$root/resources/demo" "$portfile" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$portfile"' EXIT

# Making its two RSA keys takes a few seconds on a busy machine.
for _ in $(seq 600); do
  [ -s "$portfile" ] && break
  kill -0 "$server" 2>/dev/null || { echo "run.sh: the demo server did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$portfile" ] || { echo "run.sh: the demo server did not start" >&2; exit 1; }
# The line is read whole, whatever its last byte: a missing newline must not decide the run.
line="$(cat "$portfile")"
read -r port secure ca <<< "$line" || true
if [ -z "${port:-}" ] || [ -z "${secure:-}" ] || [ -z "${ca:-}" ]; then
  echo "run.sh: the demo server reported no ports (\"$line\")" >&2
  exit 1
fi
echo "run.sh: serving resources/demo on http://127.0.0.1:$port/, the operator's API on https://127.0.0.1:$secure/"
# The application waits for its probe host before it starts the game; the page then tells
# it that it is ready and has the loading screen hidden. The run ends after 3000 frames,
# 50 s of the person's and the servers' time at most.
step "running ostrel-app on the demo game"
"$app" --frames 3000 --screenshot "$root/build/demo.png" --set "EntryPage=http://127.0.0.1:$port/index.html" \
  --set ProbeHost=127.0.0.1 --set "AccountSettings.APIBase=http://127.0.0.1:$port" \
  --set "AccountSettings.WebBase=http://127.0.0.1:$port" --set AccountSettings.SigningKey=d3e0c0ffee5e7b1a2c4d6e8f0a1b3c59 \
  --set "ChannelAPIBase=https://127.0.0.1:$secure/sdkapicoupon2/" --set "TrustedCertificates=$ca" \
  --set "Demo.Script=$root/resources/demo/person.txt"
