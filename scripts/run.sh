#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: the demo game of
# resources/demo served on loopback, played for 120 frames by ostrel-player, whose
# console lines and bridge messages go to stdout; the last frame is saved as
# build/demo.png. With arguments, they go to ostrel-player instead (for example
# --version) and nothing is served.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_TESTS=OFF
player="$root/build/bin/ostrel-player"
if [ $# -gt 0 ]; then
  exec "$player" "$@"
fi

# A free port: the server binds port 0 and reports the one it got.
portfile="$(mktemp)"
python3 -u -c '
import functools, http.server, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
handler = functools.partial(Quiet, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
with open(sys.argv[2], "w") as out:
    out.write(str(server.server_address[1]))
server.serve_forever()
' "$root/resources/demo" "$portfile" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$portfile"' EXIT

for _ in $(seq 100); do
  [ -s "$portfile" ] && break
  kill -0 "$server" 2>/dev/null || { echo "run.sh: the demo server did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$portfile" ] || { echo "run.sh: the demo server did not start" >&2; exit 1; }
port="$(cat "$portfile")"
echo "run.sh: serving resources/demo on http://127.0.0.1:$port/"
# The last presented frame shows what the game drew: its stage once the runtime is running.
"$player" --frames 120 --screenshot "$root/build/demo.png" "http://127.0.0.1:$port/index.html"
