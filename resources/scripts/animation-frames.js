// requestAnimationFrame and the handler onTick that the frame loop calls once
// per frame with the performance time. Callbacks requested while a tick runs
// wait for the next tick.

define("animationFrames", function (module, exports, require) {
    var native = require("native");

    var callbacks = [];
    var ids = [];
    var lastId = 0;

    exports.requestAnimationFrame = function (callback) {
        lastId += 1;
        callbacks.push(callback);
        ids.push(lastId);
        return lastId;
    };

    exports.cancelAnimationFrame = function (id) {
        var index = ids.indexOf(id);
        if (index < 0)
            return;
        ids.splice(index, 1);
        callbacks.splice(index, 1);
    };

    // One failing callback must not cost the frame its other callbacks or the
    // GL batch it already recorded. Its exception is thrown again from a timer
    // of the same frame, so it takes the runtime's one report path (native
    // log, window.onerror, the host) with its own stack.
    function reportLater(error) {
        native.addTimer(function () { throw error; }, 0, false);
    }

    function flushGLBatch() {
        if (native.nativeGLBatch === true && hasModule("glBatchEncoder")) {
            try {
                require("glBatchEncoder").flush();
            } catch (error) {
                reportLater(error);
            }
        }
    }

    // After the frame's timers, before the canvas is shown: drawing a timer queued (a game
    // that ticks on setTimeout, as EaselJS's Ticker does by default) goes out with its frame.
    // Without this a scene split by a flush in its middle (a measure, a canvas drawn) would
    // show only what came before that flush.
    exports.onFrameEnd = flushGLBatch;

    exports.onTick = function (time) {
        var ran = callbacks.length > 0;
        if (ran) {
            var taken = callbacks;
            callbacks = [];
            ids = [];
            for (var i = 0; i < taken.length; i++) {
                try {
                    taken[i](time);
                } catch (error) {
                    reportLater(error);
                }
            }
        }
        flushGLBatch();
        return ran;
    };
});
