#pragma once

// The shapes through which the native context drives its systems. Most of the
// systems live in libraries above this one (script engine, document, network,
// audio, text input), so the context holds each through the small interface
// here and the concrete class derives from it; a null pointer means the system
// is absent and every caller checks.

#include <cstdint>
#include <memory>
#include <string>

namespace ostrel {

class IRequestCallback;
class ResourceLocator;
struct RequestInfo;

// The common shape of a context system: made, started once, updated per frame,
// deleted at stop.
class RuntimeSystem {
public:
    virtual ~RuntimeSystem() = default;
    virtual bool start() = 0;
    virtual void update(float dt) = 0;
};

// Script timers.
class ITimers : public RuntimeSystem {
public:
    // Drops every timer without running it.
    virtual void clear() = 0;
};

// Audio.
class IMediaSystem : public RuntimeSystem {
public:
    virtual void pause() = 0;
    virtual void resume() = 0;
};

// Touches; update delivers or coalesces the touches of the frame.
class ITouchSystem : public RuntimeSystem { };

// Downloads and requests.
class INetwork : public RuntimeSystem {
public:
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Cancels every running transfer without calling its callback.
    virtual void stop() = 0;
    // Takes both; the callback gets exactly one final call on the main thread and is deleted
    // after it. The task id, or -1 when the request was answered locally.
    virtual std::int32_t requestAsync(std::unique_ptr<RequestInfo> info,
                                      std::unique_ptr<IRequestCallback> callback) = 0;
    // Blocks until the final call has been made on the callback in the calling thread; -1.
    // A network without synchronous requests fails them with onError.
    virtual std::int32_t requestSync(std::unique_ptr<RequestInfo> info, std::unique_ptr<IRequestCallback> callback);
    // Ends the transfer of a running task with onAbort; unknown ids are ignored.
    virtual void abort(std::int32_t) { }
    virtual ResourceLocator* resourceLocator() = 0;
};

// The native text input box.
class ITextInput {
public:
    virtual ~ITextInput() = default;
    virtual void create() = 0;
};

// The page's document parser.
class IDomParser {
public:
    virtual ~IDomParser() = default;
    // Frees the document and the host; the parser object itself goes with its last reference.
    virtual void destroy() = 0;
    // Parses the page of `url` kept at `path`, whose bytes are in `charset` (the charset of the
    // answer that delivered it; empty for UTF-8) unless they start with a byte-order mark.
    // False, with nothing parsed, when the file cannot be read.
    virtual bool loadHtml(const std::string& url, const std::string& path, const std::string& charset) = 0;
    // The same for a page already in memory as UTF-8 text (an answer the disk did not keep).
    virtual void loadHtmlText(const std::string& url, std::string text) = 0;
    // The built-in start-up scripts have run: the page's scripts may run from now on, and one
    // that was downloaded before runs now.
    virtual void start() = 0;
};

// The script object ostrel_native, through which native code calls the page's handlers.
class ICoreObject {
public:
    virtual ~ICoreObject() = default;
    // Calls the named handler without arguments; the result is ignored.
    virtual void callMethod(const char* name) = 0;
    // Calls the named handler with one number and answers the truth of its result.
    virtual bool callBoolMethod(const char* name, double argument) = 0;
    // Calls the named handler with one string (the bridge's "invokeCallback"); the result is
    // ignored. A holder that cannot make string calls drops them.
    virtual void callStringMethod(const char* /*name*/, const std::string& /*argument*/) { }
    // Calls the named handler with two numbers (the view's size for "onResize"); the result is
    // ignored. A holder that cannot make number calls drops them.
    virtual void callNumbersMethod(const char* /*name*/, double /*first*/, double /*second*/) { }
};

// The motion sensors; a pause stops the running ones, a resume restarts the requested ones.
class ISensors {
public:
    virtual ~ISensors() = default;
    virtual void pauseAll() = 0;
    virtual void resumeAll() = 0;
};

// The JavaScript engine.
class IScriptEngine {
public:
    virtual ~IScriptEngine() = default;
    // Makes the global context, ostrel_native and every script class.
    virtual void init() = 0;
    // Unbinds every script-visible object; the engine is deleted afterwards.
    virtual void release() = 0;
    virtual void onTouch(int type, int count, const std::int64_t* ids, const float* xs, const float* ys) = 0;
    virtual void enableConsole(bool enabled) = 0;
    virtual void requireScript(const std::string& url) = 0;
    virtual void evaluateScript(const std::string& text, const std::string& url, std::int32_t line) = 0;
    virtual void tickPendingReject(bool flag) = 0;
    // A full collection, finished when the call returns; the objects it finalized are released
    // by the next drainFinalizedObjects. It marks the whole heap: with a large one it takes a
    // frame or more, so only what is short of memory calls it.
    virtual void garbageCollect() { }
    // Tells the collector that script objects now hold `bytes` more native memory (canvas
    // storage, decoded sounds, native objects) than it can see; it paces its own collections
    // by that.
    virtual void reportExtraMemory(std::uint64_t) { }
    // A collection of the objects made since the last collection only, finished (their
    // finalizers run) when the call returns; it costs about what they are, whatever the heap.
    virtual void collectYoung() { }
    // True once the page passed its script memory limit: its script was ended for good.
    virtual bool memoryLimitReached() const { return false; }
    virtual std::uint64_t memoryLimitBytes() const { return 0; }
};

} // namespace ostrel
