#!/usr/bin/env bash
# Fails on an include that points upwards in the layer order, or on a GL header outside the
# folders that draw with GL. Usage: scripts/check-layers.sh [ROOT]   (ROOT: the repository root)
#
# Order, top first; a layer includes its own and lower layers, never a higher one:
#   host, app > sdk/* > runtime/ios > runtime/nr > runtime/graphics > runtime/web
#     > runtime/script > runtime/core > platform
# The channel SDK stands on the platform alone: sdk/channel/adapter > sdk/channel/ucenter
#   > sdk/channel/core > platform, and nothing under sdk/channel includes the runtime.
# Includes are written from the repository root ("runtime/web/dom/DomParser.h"), so the
# first folders of the included path name its layer.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root" 2>/dev/null || { echo "check-layers: no folder $root" >&2; exit 2; }

dirs=()
for d in host app sdk runtime platform; do
  [[ -d "$d" ]] && dirs+=("$d")
done
[[ ${#dirs[@]} -gt 0 ]] || exit 0

# grep exits 1 when nothing matches, which is a clean tree; 2 is a tree it could not read.
status=0
includes="$(grep -rnE --include='*.h' --include='*.hpp' --include='*.c' --include='*.cc' --include='*.cpp' \
  --include='*.inc' --exclude-dir=node_modules \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "${dirs[@]}")" || status=$?
if [[ $status -gt 1 ]]; then
  echo "check-layers: cannot read the sources under $root" >&2
  exit 2
fi
[[ -n "$includes" ]] || exit 0

printf '%s\n' "$includes" | awk '
# Rank in the order above: a file may include ranks equal to or greater than its own.
# A folder of a layered root that the order does not name yet is -1, so it gets reported
# instead of silently escaping the check.
function rank(path) {
    if (path ~ /^(host|app)\//) return 0
    if (path ~ /^sdk\/channel\/adapter\//) return 1.3
    if (path ~ /^sdk\/channel\/ucenter\//) return 1.5
    if (path ~ /^sdk\/channel\/core\//) return 1.7
    if (path ~ /^sdk\/channel\//) return -1
    if (path ~ /^sdk\//) return 1
    if (path ~ /^runtime\/ios\//) return 2
    if (path ~ /^runtime\/nr\//) return 3
    if (path ~ /^runtime\/graphics\//) return 4
    if (path ~ /^runtime\/web\//) return 5
    if (path ~ /^runtime\/script\//) return 6
    if (path ~ /^runtime\/core\//) return 7
    # The host program still lives in platform/host; everything under platform/ is platform.
    if (path ~ /^platform\//) return 8
    if (path ~ /^runtime\//) return -1
    return -2
}
function layerName(path,    parts) {
    split(path, parts, "/")
    if (parts[1] == "runtime") return parts[1] "/" parts[2]
    if (parts[1] == "sdk" && parts[2] == "channel") return parts[1] "/" parts[2] "/" parts[3]
    return parts[1]
}
BEGIN { bad = 0 }
{
    # grep -n output: FILE:LINE:TEXT; the text itself may hold colons.
    file = $0; sub(/:.*/, "", file)
    rest = substr($0, length(file) + 2)
    line = rest; sub(/:.*/, "", line)
    text = substr(rest, length(line) + 2)
    if (!match(text, /#[[:space:]]*include[[:space:]]*["<][^">]*[">]/)) next
    directive = substr(text, RSTART, RLENGTH)
    target = directive; sub(/^#[[:space:]]*include[[:space:]]*["<]/, "", target); sub(/[">]$/, "", target)

    # --- GL only in the painter back end and the GL layers ---------------------------------
    # The GL headers belong to the EGL layer, the graphics folders that draw with GL (the GL
    # context, images, text, canvases, WebGL), the splash and the back-end file of the painter.
    # The core of the painter, the command batch, the native renderer and the platform classes
    # reach GL only through the wrappers of the graphics layer.
    if (target ~ /^(GLES2|GLES3|EGL|GL|KHR)\// &&
        file !~ /^(platform\/gl|runtime\/graphics\/(gl|image|text|canvas|webgl))\// &&
        file !~ /^runtime\/graphics\/(OstrelSplash|painter\/PainterGLBackend)\.(h|cpp)$/) {
        printf "%s:%s: %s: GL only in the painter back end and the GL layers (platform/gl, runtime/graphics/{gl,image,text,canvas,webgl}, the splash)\n", file, line, directive
        bad = 1
        next
    }
    # --- end of GL only in the painter back end and the GL layers --------------------------
    if (directive !~ /"/) next

    from = rank(file)
    if (from == -1) {
        printf "%s:%s: %s: %s is in no layer of scripts/check-layers.sh\n", file, line, directive, layerName(file)
        bad = 1
        next
    }
    to = rank(target)
    # A path outside the layered roots (a generated source, a file beside the includer) has no layer.
    if (to == -2) next
    if (to == -1) {
        printf "%s:%s: %s: %s is in no layer of scripts/check-layers.sh\n", file, line, directive, layerName(target)
        bad = 1
    } else if (file ~ /^sdk\/channel\// && to > 1.7 && to < 8) {
        printf "%s:%s: %s: %s may include only the channel SDK and platform\n", file, line, directive, layerName(file)
        bad = 1
    } else if (to < from) {
        printf "%s:%s: %s: %s may not include %s, which is above it\n", file, line, directive, layerName(file), layerName(target)
        bad = 1
    }
}
END { exit bad }
'
