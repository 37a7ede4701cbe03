#!/usr/bin/env bash
# Runs scripts/check-layers.sh on tiny trees, one planted include each, and checks its verdict.
# Usage: check-layers-test.sh PATH/TO/check-layers.sh
set -uo pipefail
check="${1:?usage: check-layers-test.sh PATH/TO/check-layers.sh}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# verdict | file | line 3 of the file
cases=(
  'fail|runtime/core/A.h|#include "runtime/web/B.h"'
  'pass|runtime/web/B.h|#include "runtime/core/A.h"'
  'pass|runtime/web/dom/C.cpp|#include "runtime/web/loader/D.h"'
  'fail|runtime/script/S.cpp|#include "runtime/graphics/canvas/Canvas.h"'
  'fail|runtime/nr/N.cpp|#include "runtime/ios/Player.h"'
  'pass|runtime/ios/P.cpp|#include "runtime/nr/render/R.h"'
  'fail|runtime/ios/P.cpp|#include "sdk/account/Account.h"'
  'pass|sdk/account/A.cpp|#include "runtime/ios/Player.h"'
  # The channel SDK stands on the platform alone, adapter over user centre over core.
  'fail|sdk/channel/core/C.cpp|#include "sdk/account/Account.h"'
  'fail|sdk/channel/core/C.cpp|#include "runtime/core/Log.h"'
  'fail|sdk/channel/core/C.cpp|#include "sdk/channel/ucenter/U.h"'
  'fail|sdk/channel/ucenter/U.cpp|#include "sdk/channel/adapter/A.h"'
  'pass|sdk/channel/ucenter/U.cpp|#include "sdk/channel/core/C.h"'
  'pass|sdk/channel/adapter/A.cpp|#include "sdk/channel/ucenter/U.h"'
  'pass|sdk/channel/core/C.cpp|#include "platform/ui/View.h"'
  'fail|sdk/channel/misc/M.cpp|#include "platform/ui/View.h"'
  # The channel core by feature: a feature stands on net/, state/, ui/ and the block types,
  # never on another feature or the entry; the lower floors never on a feature or the entry.
  'pass|sdk/channel/core/login/L.cpp|#include "sdk/channel/core/login/CVLoginAPI.h"'
  'pass|sdk/channel/core/login/L.cpp|#include "sdk/channel/core/net/NetWorkManager.h"'
  'pass|sdk/channel/core/pay/P.cpp|#include "sdk/channel/core/state/ShareVale.h"'
  'pass|sdk/channel/core/ball/B.cpp|#include "sdk/channel/core/ui/SceneFactory.h"'
  'pass|sdk/channel/core/startup/S.cpp|#include "sdk/channel/core/CorvaneSDKBlocks.h"'
  'pass|sdk/channel/core/state/S.cpp|#include "sdk/channel/core/CorvaneSDKBlocks.h"'
  'pass|sdk/channel/core/CorvaneSDK.cpp|#include "sdk/channel/core/login/CVLoginVC.h"'
  'pass|sdk/channel/ucenter/U.cpp|#include "sdk/channel/core/pay/CVPayPlug.h"'
  'fail|sdk/channel/core/login/L.cpp|#include "sdk/channel/core/ball/KVDHelperBtn.h"'
  'fail|sdk/channel/core/ball/B.cpp|#include "sdk/channel/core/login/CVLoginAPI.h"'
  'fail|sdk/channel/core/startup/S.cpp|#include "sdk/channel/core/pay/CVPayAPI.h"'
  'fail|sdk/channel/core/pay/P.cpp|#include "sdk/channel/core/CorvaneSDK.h"'
  'fail|sdk/channel/core/ui/U.cpp|#include "sdk/channel/core/login/CVLoginVC.h"'
  'fail|sdk/channel/core/net/N.cpp|#include "sdk/channel/core/CorvaneSDK.h"'
  'fail|sdk/channel/core/api/A.cpp|#include "sdk/channel/core/state/Value.h"'
  'fail|sdk/channel/core/login/L.cpp|#include "sdk/channel/core/api/A.h"'
  'fail|sdk/account/A.cpp|#include "app/Shell.h"'
  'pass|app/Shell.cpp|#include "sdk/channel/adapter/Adapter.h"'
  'pass|host/ostrel-player/main.cpp|#include "runtime/ios/Player.h"'
  'fail|platform/loop/L.cpp|#include "runtime/core/Log.h"'
  'fail|platform/device/D.cpp|#include "runtime/ios/Player.h"'
  'pass|runtime/core/Log.cpp|#include "platform/loop/MainLoop.h"'
  'fail|runtime/core/A.h|#  include "runtime/web/B.h"'
  'pass|runtime/core/A.h|// #include "runtime/web/B.h"'
  'pass|runtime/core/A.h|#include "generated/Block.h"'
  # A runtime folder missing from the order would otherwise escape every check.
  'fail|runtime/core/A.h|#include "runtime/media/M.h"'
  'fail|runtime/media/M.cpp|#include "runtime/core/A.h"'
  'fail|runtime/web/B.h|#include <GLES2/gl2.h>'
  'fail|runtime/core/G.h|#include <KHR/khrplatform.h>'
  'fail|platform/ui/V.cpp|#include <GLES3/gl3.h>'
  'fail|platform/device/D.cpp|#include <EGL/egl.h>'
  'pass|runtime/graphics/gl/G.cpp|#include <GLES2/gl2.h>'
  'pass|platform/gl/E.cpp|#include <EGL/egl.h>'
  # No GL in nr/decode: no GL header, call or constant, even in a file with no other include.
  'fail|runtime/nr/decode/D.cpp|#include <GLES2/gl2.h>'
  'fail|runtime/nr/decode/D.cpp|    glDrawArrays(mode, 0, 3);'
  'fail|runtime/nr/decode/D.h|    int mode = GL_TRIANGLES;'
  'pass|runtime/nr/decode/D.cpp|    stages.gluedTo(KIND_GL_SIDE);'
  'pass|runtime/nr/render/R.cpp|    glDrawArrays(GL_TRIANGLES, 0, 3);'
  # GL only in the painter back end and the GL layers.
  'pass|runtime/graphics/image/I.cpp|#include <GLES2/gl2.h>'
  'pass|runtime/graphics/text/T.cpp|#include <GLES2/gl2.h>'
  'pass|runtime/graphics/canvas/C.h|#include <GLES2/gl2.h>'
  'pass|runtime/graphics/webgl/W.h|#include <GLES2/gl2ext.h>'
  'pass|runtime/graphics/OstrelSplash.h|#include <GLES2/gl2.h>'
  'pass|runtime/graphics/painter/PainterGLBackend.cpp|#include <GLES2/gl2.h>'
  'fail|runtime/graphics/painter/VectorPainter.cpp|#include <GLES2/gl2.h>'
  'fail|runtime/graphics/painter/PainterGLBackendHelper.cpp|#include <GLES2/gl2.h>'
  'fail|runtime/graphics/batch/GLBatch.cpp|#include <GLES2/gl2.h>'
  'fail|runtime/graphics/GraphicsLibrary.cpp|#include <GLES2/gl2.h>'
  'fail|runtime/nr/render/R.cpp|#include <GLES2/gl2ext.h>'
  'fail|runtime/ios/V.cpp|#include <GL/gl.h>'
  'fail|platform/ui/V.cpp|#include <EGL/egl.h>'
  # Inside runtime/graphics: batch/ over canvas/ over webgl/ over image/, text/ and painter/,
  # side by side, over gl/; the library's own files over all of them.
  'pass|runtime/graphics/GraphicsLibrary.cpp|#include "runtime/graphics/batch/GLBatch.h"'
  'pass|runtime/graphics/batch/B.cpp|#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"'
  'pass|runtime/graphics/canvas/C.cpp|#include "runtime/graphics/webgl/WebGLObjects.h"'
  'pass|runtime/graphics/webgl/W.cpp|#include "runtime/graphics/image/Image.h"'
  'pass|runtime/graphics/canvas/C.cpp|#include "runtime/graphics/painter/VectorPainter.h"'
  'pass|runtime/graphics/image/I.cpp|#include "runtime/graphics/gl/GLContext.h"'
  'fail|runtime/graphics/canvas/C.h|#include "runtime/graphics/batch/BatchContextEntry.h"'
  'fail|runtime/graphics/webgl/W.h|#include "runtime/graphics/batch/GLBatch.h"'
  'fail|runtime/graphics/image/I.cpp|#include "runtime/graphics/webgl/WebGLObjects.h"'
  'fail|runtime/graphics/webgl/W.cpp|#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"'
  'fail|runtime/graphics/text/T.cpp|#include "runtime/graphics/image/Image.h"'
  'fail|runtime/graphics/gl/G.cpp|#include "runtime/graphics/GraphicsLibrary.h"'
  'fail|runtime/graphics/media/M.cpp|#include "runtime/graphics/gl/GLContext.h"'
  'fail|runtime/graphics/gl/G.cpp|#include "runtime/graphics/media/M.h"'
  # Inside runtime/nr: the script wrappers and the library stand over the scene.
  'pass|runtime/nr/NrNode.cpp|#include "runtime/nr/display/SceneTables.h"'
  'pass|runtime/nr/render/R.cpp|#include "runtime/nr/display/DisplayObject.h"'
  'fail|runtime/nr/display/SceneTables.cpp|#include "runtime/nr/NrNode.h"'
  'fail|runtime/nr/render/R.cpp|#include "runtime/nr/NativeRendererLibrary.h"'
  # Outside the scanned source folders nothing is judged.
  'pass|tests/core/T.cpp|#include "runtime/ios/Player.h"'
  'pass|runtime/web/node_modules/x/y.h|#include "runtime/ios/Player.h"'
)

# The account SDK within itself: its features stand on net/ and values/ and may name the
# facade's public types, never another feature or the facade; net/ stands on values/ alone.
cases+=(
  'pass|sdk/account/VIZeriVUR.cpp|#include "sdk/account/web/VIZeriVURWebView.h"'
  'pass|sdk/account/ball/B.cpp|#include "sdk/account/values/AccountState.h"'
  'pass|sdk/account/ball/B.cpp|#include "sdk/account/ball/C.h"'
  'pass|sdk/account/realname/R.cpp|#include "sdk/account/net/HTTPTools.h"'
  'pass|sdk/account/web/W.cpp|#include "sdk/account/VIZeriVURDelegate.h"'
  'pass|sdk/account/alert/A.cpp|#include "sdk/account/VIZeriVURPayOrderInfo.h"'
  'pass|sdk/account/net/N.cpp|#include "sdk/account/values/AccountLog.h"'
  'fail|sdk/account/ball/B.cpp|#include "sdk/account/web/VIZeriVURWebView.h"'
  'fail|sdk/account/web/W.cpp|#  include "sdk/account/ball/SuspendBall.h"'
  'fail|sdk/account/web/W.cpp|#include "sdk/account/VIZeriVUR.h"'
  'fail|sdk/account/realname/R.cpp|#include "sdk/account/VIZeriVURInit.h"'
  'fail|sdk/account/net/N.cpp|#include "sdk/account/realname/R.h"'
  'fail|sdk/account/net/N.cpp|#include "sdk/account/VIZeriVURDelegate.h"'
  'fail|sdk/account/values/V.cpp|#include "sdk/account/net/JsonReply.h"'
  # A folder missing from the rows would otherwise escape them.
  'fail|sdk/account/login/L.cpp|#include "sdk/account/values/AccountLog.h"'
  'fail|sdk/account/VIZeriVUR.cpp|#include "sdk/account/login/L.h"'
)

failures=0
n=0
for row in "${cases[@]}"; do
  IFS='|' read -r want file line <<<"$row"
  n=$((n + 1))
  root="$work/$n"
  mkdir -p "$root/$(dirname "$file")"
  printf '#pragma once\n\n%s\n' "$line" >"$root/$file"
  out="$("$check" "$root" 2>&1)"
  status=$?
  if [[ $want == pass && $status -ne 0 ]]; then
    echo "FAIL: $file with '$line' should pass; exit $status: $out"
    failures=$((failures + 1))
  elif [[ $want == fail && ($status -ne 1 || $out != *"$file:3:"*) ]]; then
    echo "FAIL: $file with '$line' should be reported at $file:3; exit $status: $out"
    failures=$((failures + 1))
  fi
done

# Every offending include is reported, not only the first, and a clean file beside them stays quiet.
root="$work/all"
mkdir -p "$root/runtime/core" "$root/platform/app" "$root/runtime/web"
printf '#include "runtime/web/B.h"\n#include "runtime/ios/P.h"\n' >"$root/runtime/core/A.h"
printf '#include "runtime/core/A.h"\n' >"$root/platform/app/App.cpp"
printf '#include "runtime/core/A.h"\n' >"$root/runtime/web/B.h"
out="$("$check" "$root" 2>&1)"
status=$?
reported="$(grep -c ':[0-9]*: ' <<<"$out")"
if [[ $status -ne 1 || $reported -ne 3 || $out == *runtime/web/B.h:1:* ]]; then
  echo "FAIL: three offending includes in one tree; exit $status, $reported reported: $out"
  failures=$((failures + 1))
fi

# An empty tree passes; a missing one is an error, not a pass.
mkdir -p "$work/empty"
"$check" "$work/empty" >/dev/null 2>&1 || { echo "FAIL: an empty tree should pass"; failures=$((failures + 1)); }
"$check" "$work/missing" >/dev/null 2>&1
[[ $? -eq 2 ]] || { echo "FAIL: a missing tree should exit 2"; failures=$((failures + 1)); }

echo "$n cases, $failures failures"
[[ $failures -eq 0 ]]
