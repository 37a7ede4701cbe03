#!/usr/bin/env bash
# Fails on an include that points upwards in the layer order, or on a GL header outside the
# folders that draw with GL. Usage: scripts/check-layers.sh [ROOT]   (ROOT: the repository root)
#
# Order, top first; a layer includes its own and lower layers, never a higher one:
#   host, app > sdk/* > runtime/ios > runtime/nr > runtime/graphics > runtime/web
#     > runtime/script > runtime/core > platform
# The channel SDK stands on the platform alone: sdk/channel/adapter > sdk/channel/ucenter
#   > sdk/channel/core > platform, and nothing under sdk/channel includes the runtime.
# Within runtime/graphics the folder's own files (the library, its bindings) stand over
#   batch/ > canvas/ > webgl/ > image/, text/, painter/ > gl/; image/, text/ and painter/ stand
#   side by side and include only their own folder and gl/.
# Within runtime/nr the folder's own files (the script wrappers, the library, its bindings)
#   stand over display/, decode/, render/ and raster/, which never include them.
# Within sdk/channel/core the entry (the folder's own files) stands over the features
#   login/, pay/, ball/ and startup/, which stand side by side over net/, state/ and ui/: a
#   feature includes its own folder, net/, state/, ui/ and the entry's block types
#   (CorvaneSDKBlocks.h), never another feature or the entry; net/, state/ and ui/ include
#   only one another and the block types.
# Includes are written from the repository root ("runtime/web/dom/DomParser.h"), so the
# first folders of the included path name its layer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/on-error.sh"
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root" 2>/dev/null || { echo "check-layers: no folder $root" >&2; exit 2; }

# --- Row: no GL in nr/decode ---
# The display command decoder only edits the scene, so it must stay testable without a GL
# context: no GL header and no GL call (glName( or a GL_ constant) under runtime/nr/decode.
# Its faults are printed here; the EXIT trap turns a passing verdict into a failure, whichever
# way the rest of the check ends.
decode_faults=0
if [[ -d runtime/nr/decode ]]; then
  decode_hits="$(grep -rnE --include='*.h' --include='*.hpp' --include='*.c' --include='*.cc' --include='*.cpp' \
    --include='*.inc' '#[[:space:]]*include[[:space:]]*[<"](GLES2|GLES3|EGL|GL|KHR)/|(^|[^A-Za-z0-9_])(gl[A-Z][A-Za-z0-9]*[[:space:]]*\(|GL_[A-Z0-9_]+)' \
    runtime/nr/decode)" || true
  if [[ -n "$decode_hits" ]]; then
    printf '%s\n' "$decode_hits" | awk '{
      file = $0; sub(/:.*/, "", file); rest = substr($0, length(file) + 2)
      line = rest; sub(/:.*/, "", line)
      printf "%s:%s: runtime/nr/decode may not use GL (headers or calls); the renderer draws\n", file, line
    }'
    decode_faults=1
  fi
fi
trap 'status=$?; if [[ $status -eq 0 && $decode_faults -ne 0 ]]; then exit 1; fi; exit $status' EXIT
# --- end of row: no GL in nr/decode ---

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

# The account SDK (sdk/account) within itself: the facade at the root over the features
# (realname/, ball/, web/, alert/), which stand on net/ and values/ (the shared state) and
# may name the facade's public types (its delegate protocol and records), never another
# feature or the facade itself; net/ stands on values/, values/ on nothing of the SDK.
# A folder missing from these rows is reported, so a new one cannot escape them.
account_status=0
printf '%s\n' "$includes" | awk '
function folder(path,    rest) {
    rest = substr(path, length("sdk/account/") + 1)
    return index(rest, "/") ? substr(rest, 1, index(rest, "/") - 1) : "."
}
function allowed(from, to, target) {
    if (from == ".") return 1
    if (from == "values") return to == "values"
    if (from == "net") return to == "net" || to == "values"
    if (to == from || to == "net" || to == "values") return 1
    return target ~ /^sdk\/account\/(VIZeriVURDelegate|VIZeriVURGameRoleInfo|VIZeriVURInitConfigure|VIZeriVURPayOrderInfo)\.h$/
}
BEGIN { bad = 0; known["."] = known["net"] = known["values"] = 1
        known["realname"] = known["ball"] = known["web"] = known["alert"] = 1 }
{
    file = $0; sub(/:.*/, "", file)
    if (file !~ /^sdk\/account\//) next
    rest = substr($0, length(file) + 2)
    line = rest; sub(/:.*/, "", line)
    text = substr(rest, length(line) + 2)
    if (!match(text, /#[[:space:]]*include[[:space:]]*"[^"]*"/)) next
    directive = substr(text, RSTART, RLENGTH)
    target = directive; sub(/^#[[:space:]]*include[[:space:]]*"/, "", target); sub(/"$/, "", target)
    from = folder(file)
    if (!(from in known)) {
        printf "%s:%s: %s: sdk/account/%s is in no row of the account SDK in scripts/check-layers.sh\n", file, line, directive, from
        bad = 1
        next
    }
    if (target !~ /^sdk\/account\//) next
    to = folder(target)
    if (!(to in known)) {
        printf "%s:%s: %s: sdk/account/%s is in no row of the account SDK in scripts/check-layers.sh\n", file, line, directive, to
        bad = 1
    } else if (!allowed(from, to, target)) {
        if (from == "values") what = "only values/"
        else if (from == "net") what = "only net/ and values/"
        else what = "only its own folder, net/, values/ and the facade'"'"'s public types"
        printf "%s:%s: %s: sdk/account/%s may include %s\n", file, line, directive, from, what
        bad = 1
    }
}
END { exit bad }
' || account_status=$?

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
# The floors of the channel core (see the order above): "entry", "feature", "base", or "" for a
# folder of the core that no row names, which is reported.
function channelCoreFloor(path,    parts) {
    split(path, parts, "/")
    if (path !~ /^sdk\/channel\/core\//) return "outside"
    if (parts[5] == "") return "entry"
    if (parts[4] ~ /^(login|pay|ball|startup)$/) return "feature"
    if (parts[4] ~ /^(net|state|ui)$/) return "base"
    return ""
}
# Why an include inside the channel core breaks its floors, or "" when it does not.
function channelCoreFault(file, target,    from, to, fromParts, toParts) {
    from = channelCoreFloor(file)
    if (from == "outside" || target !~ /^sdk\/channel\/core\//) return ""
    if (from == "") return "is in no floor of the channel core in scripts/check-layers.sh"
    to = channelCoreFloor(target)
    if (to == "") return "includes a folder of the channel core that scripts/check-layers.sh does not name"
    if (from == "entry" || target == "sdk/channel/core/CorvaneSDKBlocks.h" || to == "base") return ""
    split(file, fromParts, "/"); split(target, toParts, "/")
    if (to == "entry") return "may not include the channel SDK entry, which stands above it"
    if (from == "base") return "may include only net/, state/, ui/ and the block types of the channel core"
    if (fromParts[4] != toParts[4]) return "may not include another feature of the channel core"
    return ""
}
# The floors of runtime/graphics (see the order above), higher numbers lower; -1 for a folder
# no row names, which is reported; "" outside runtime/graphics.
function graphicsFloor(path,    parts) {
    if (path !~ /^runtime\/graphics\//) return ""
    split(path, parts, "/")
    if (parts[4] == "") return 0
    if (parts[3] == "batch") return 1
    if (parts[3] == "canvas") return 2
    if (parts[3] == "webgl") return 3
    if (parts[3] ~ /^(image|text|painter)$/) return 4
    if (parts[3] == "gl") return 5
    return -1
}
# Why an include inside runtime/graphics or runtime/nr breaks their floors, or "" when it does not.
function innerFault(file, target,    from, to, fromParts, toParts) {
    from = graphicsFloor(file)
    to = graphicsFloor(target)
    if (from != "" && to != "") {
        split(file, fromParts, "/"); split(target, toParts, "/")
        if (from == -1) return "is in no floor of runtime/graphics in scripts/check-layers.sh"
        if (to == -1) return "includes a folder of runtime/graphics that scripts/check-layers.sh does not name"
        if (fromParts[3] == toParts[3] || from == 0) return ""
        if (to < from) return "may not include runtime/graphics/" toParts[3] "/, which stands above it"
        if (to == from && from == 4) return "may not include runtime/graphics/" toParts[3] "/, which stands beside it"
        return ""
    }
    if (file ~ /^runtime\/nr\/[^\/]+\// && target ~ /^runtime\/nr\/[^\/]+$/)
        return "may not include the renderer'"'"'s script wrappers and library in runtime/nr/, which stand above it"
    return ""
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
    # context, images, text, canvases, WebGL), the splash and the back-end files of the painter
    # (the GL back end and the GL programs it shares).
    # The core of the painter, the command batch, the native renderer and the platform classes
    # reach GL only through the wrappers of the graphics layer.
    if (target ~ /^(GLES2|GLES3|EGL|GL|KHR)\// &&
        file !~ /^(platform\/gl|runtime\/graphics\/(gl|image|text|canvas|webgl))\// &&
        file !~ /^runtime\/graphics\/(OstrelSplash|painter\/PainterGLBackend|painter\/PainterPrograms)\.(h|cpp)$/) {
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
    fault = channelCoreFault(file, target)
    if (fault != "") {
        printf "%s:%s: %s: %s %s\n", file, line, directive, file, fault
        bad = 1
        next
    }
    fault = innerFault(file, target)
    if (fault != "") {
        printf "%s:%s: %s: %s %s\n", file, line, directive, file, fault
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
# The account SDK rows above report before the layer order does; either failing fails the check.
exit "$account_status"
