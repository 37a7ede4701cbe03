// Puts the frame, timer, console, touch and promise layers in place: the
// handlers native code calls go on ostrel_native, the page functions on the
// window.

define("installer", function (module, exports, require) {
    var native = require("native");
    var consoleLayer = require("console");
    // The graphics layers join the bundle with their own files.
    ["webgl", "canvas2d"].forEach(function (name) {
        if (hasModule(name))
            require(name);
    });
    var frames = require("animationFrames");
    var timers = require("timers");
    var touch = require("touch");

    native.encodeArgs = consoleLayer.encodeArgs;
    consoleLayer.installFallback(typeof console === "object" ? console : undefined);
    native.onTick = frames.onTick;
    native.onFrameEnd = frames.onFrameEnd;
    native.onTouch = touch.onTouch;

    exports.install = function (window) {
        window.requestAnimationFrame = frames.requestAnimationFrame;
        window.cancelAnimationFrame = frames.cancelAnimationFrame;
        window.setTimeout = timers.setTimeout;
        window.setInterval = timers.setInterval;
        window.clearTimeout = timers.clearTimeout;
        window.clearInterval = timers.clearInterval;
        if (native.jsengine === "jsc") {
            var promise = require("promise");
            window.Promise = promise.Promise;
            native.tickPendingReject = promise.tickPendingReject;
        }
    };
});
