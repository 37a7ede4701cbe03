// The nr* functions of ostrel_native: argument order and conversions as the
// page's renderer script passes them, and script memory checked against its
// real length before the renderer reads or writes it.

#include "runtime/core/Log.h"
#include "runtime/nr/NativeRendererApi.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/TypedArrayArg.h"
#include "runtime/script/TypedArrayOutArg.h"

namespace ostrel {

// Each entry is a lambda that reads the script arguments by position, calls one method of `api`
// and wraps the result: undefined for void methods, makeString for points, makeNumber for
// measurements.
void registerNativeRendererFunctions(ScriptRegistry& registry, NativeRendererApi& api)
{
    // The lambdas copy this pointer and run long after this function has returned, so they hold
    // only while the object behind `api` lives.
    NativeRendererApi* r = &api;
    registry.addFunction("nrInit", [r](const NativeArgs& a) {
        r->nrInit();
        return a.makeUndefined();
    });
    registry.addFunction("nrSetRenderMode", [r](const NativeArgs& a) {
        r->nrSetRenderMode(a.i32(0));
        return a.makeUndefined();
    });
    registry.addFunction("nrResize", [r](const NativeArgs& a) {
        r->nrResize(a.f32(0), a.f32(1));
        return a.makeUndefined();
    });
    registry.addFunction("nrUpdate", [r](const NativeArgs& a) {
        TypedArrayArg bytes(a.ctx(), a.at(0));
        // byteLength is asked only of a view that is not empty; an empty one is still passed on,
        // with length 0, and the implementation decides what to do with it.
        r->nrUpdate(bytes.bytes(), bytes.empty() ? 0 : bytes.byteLength());
        return a.makeUndefined();
    });
    registry.addFunction("nrUpdateCallbackList", [r](const NativeArgs& a) {
        r->nrUpdateCallbackList(a.f32(0));
        return a.makeUndefined();
    });
    registry.addFunction("nrRender", [r](const NativeArgs& a) {
        r->nrRender();
        return a.makeUndefined();
    });
    // Script passes (id, a, flag, b, c, d, e).
    registry.addFunction("nrRenderDisplayObject", [r](const NativeArgs& a) {
        // The flag moves from third place to second: script's (7, 2, true, 10, 20, 0, 0) arrives
        // as (7, true, 2, 10, 20, 0, 0).
        r->nrRenderDisplayObject(a.i32(0), a.flag(2), a.f32(1), a.f32(3), a.f32(4), a.f32(5), a.f32(6));
        return a.makeUndefined();
    });
    // Script passes (id, x, y, flag).
    registry.addFunction("nrRenderDisplayObject2", [r](const NativeArgs& a) {
        // Here the flag comes last in script: (7, 10, 20, true) arrives as (7, true, 10, 20).
        r->nrRenderDisplayObject2(a.i32(0), a.flag(3), a.f32(1), a.f32(2));
        return a.makeUndefined();
    });
    registry.addFunction("nrSendTextFieldData", [r](const NativeArgs& a) {
        r->nrSendTextFieldData(a.i32(0), a.text(1));
        return a.makeUndefined();
    });
    registry.addFunction("nrLocalToGlobal", [r](const NativeArgs& a) {
        return a.makeString(r->nrLocalToGlobal(a.i32(0), a.f32(1), a.f32(2)));
    });
    registry.addFunction("nrGlobalToLocal", [r](const NativeArgs& a) {
        return a.makeString(r->nrGlobalToLocal(a.i32(0), a.f32(1), a.f32(2)));
    });
    registry.addFunction("nrGetPixels", [r](const NativeArgs& a) {
        std::int32_t width = a.i32(2);
        std::int32_t height = a.i32(3);
        // Four bytes a pixel, so 16 x 8 pixels need 512 bytes. A result of 0 is refused below
        // along with a target that is too short.
        std::size_t needed = rgbaByteLength(width, height);
        TypedArrayOutArg target(a.ctx(), a.at(4));
        // The target is script memory: never write past its real end.
        if (!needed || target.empty() || target.byteLength() < needed) {
            // Script sees no exception for a refused target: it gets undefined, as on success, and
            // the log line is the only sign.
            nativeLog(LogLevel::Error, "nrGetPixels: target of %zu bytes for %dx%d pixels",
                      target.empty() ? std::size_t(0) : target.byteLength(), width, height);
            return a.makeUndefined();
        }
        r->nrGetPixels(a.i32(0), a.i32(1), width, height, target.bytes());
        return a.makeUndefined();
    });
    registry.addFunction("nrActiveBuffer", [r](const NativeArgs& a) {
        r->nrActiveBuffer(a.i32(0), a.i32(1), a.i32(2));
        return a.makeUndefined();
    });
    registry.addFunction("nrSetCustomFont", [r](const NativeArgs& a) {
        r->nrSetCustomFont(a.text(0), a.text(1));
        return a.makeUndefined();
    });
    // The four measurements take just a node id and pass the number on unchanged, including the -1
    // that NativeRendererLibrary gives when the id names no text field.
    registry.addFunction("nrGetTextFieldWidth",
                         [r](const NativeArgs& a) { return a.makeNumber(r->nrGetTextFieldWidth(a.i32(0))); });
    registry.addFunction("nrGetTextFieldHeight",
                         [r](const NativeArgs& a) { return a.makeNumber(r->nrGetTextFieldHeight(a.i32(0))); });
    registry.addFunction("nrGetTextWidth",
                         [r](const NativeArgs& a) { return a.makeNumber(r->nrGetTextWidth(a.i32(0))); });
    registry.addFunction("nrGetTextHeight",
                         [r](const NativeArgs& a) { return a.makeNumber(r->nrGetTextHeight(a.i32(0))); });
}

} // namespace ostrel
