// setTimeout and setInterval over the native timer list, which fires by frame
// time: a timer is due at the first frame whose accumulated frame time reaches
// its delay.

define("timers", function (module, exports, require) {
    var native = require("native");
    var global = require("global");

    function timerCallback(args) {
        var handler = args[0];
        if ((typeof handler === "string" && typeof global.eval === "function") || handler instanceof String) {
            var text = String(handler);
            // Indirect eval: the text runs in the global scope, as a page expects.
            return function () { (0, global.eval)(text); };
        }
        if (args.length > 2 && typeof handler === "function") {
            var extra = Array.prototype.slice.call(args, 2);
            return function () { handler.apply(null, extra); };
        }
        return handler;
    }

    exports.setTimeout = function (handler, delay) {
        return native.addTimer(timerCallback(arguments), delay, false);
    };
    exports.setInterval = function (handler, delay) {
        return native.addTimer(timerCallback(arguments), delay, true);
    };
    exports.clearTimeout = function (id) {
        native.removeTimer(id);
    };
    exports.clearInterval = function (id) {
        native.removeTimer(id);
    };
});
