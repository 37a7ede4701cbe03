// The window: the browser globals a page expects, the global object as an
// event target, and the handlers through which native code tells the page of
// resizes, errors, unhandled rejections, pauses and host calls.

define("window", function (module, exports, require) {
    var native = require("native");
    var window = require("global");
    var events = require("events");

    window.innerWidth = native.getWindowInnerWidth();
    window.innerHeight = native.getWindowInnerHeight();
    window.pageXOffset = 0;
    window.pageYOffset = 0;
    window.clientLeft = 0;
    window.clientTop = 0;
    window.screen = { availWidth: window.innerWidth, availHeight: window.innerHeight };
    window.devicePixelRatio = native.getDevicePixelRatio();
    window.URL = {
        createObjectURL: function (object) { return object; },
        revokeObjectURL: function () { }
    };

    var userAgent = String(native.getUserAgent());
    window.navigator = {
        vendor: "Ostrel Technology Inc.",
        language: "zh-CN",
        userAgent: userAgent,
        platform: native.getPlatform(),
        appVersion: userAgent.substring(userAgent.indexOf("/") + 1)
    };

    events.makeEventTarget(window);

    window.alert = function (text) {
        console.log("alert " + text);
        native.alert(text);
    };
    window.scrollTo = function () { };
    window.focus = function () { };
    window.ontouchstart = null;
    window.performance = { now: function () { return native.performanceNow(); } };
    window.history = {};
    window.btoa = function (text) { return native.btoa_atob(text, true); };
    window.atob = function (text) { return native.btoa_atob(text, false); };

    native.onResize = function (width, height) {
        window.innerWidth = width;
        window.innerHeight = height;
        events.fireEvent(window, "resize");
    };

    native.onError = function (error) {
        var isObject = error !== null && (typeof error === "object" || typeof error === "function");
        var message = isObject ? error.message : String(error);
        var sourceURL = isObject ? error.sourceURL : undefined;
        var line = isObject ? error.line : undefined;
        var column = isObject ? error.column : undefined;
        if (typeof window.onerror === "function")
            window.onerror(message, sourceURL, line, column, error);
        // window.onerror already had its call: the event goes to the listeners only.
        events.fireEvent(window, "error", {
            message: message, filename: sourceURL, lineno: line, colno: column, error: error
        }, true);
    };

    native.onUncaughtReject = function (promise, reason) {
        events.fireEvent(window, "unhandledrejection", { promise: promise, reason: reason });
    };

    native.onPause = function () {
        events.fireEvent(window, "blur");
    };

    native.onResume = function () {
        events.fireEvent(window, "focus");
    };

    if (native.mode !== 0)
        return;

    // The engine namespace of the game's own script; an undeclared name counts
    // as absent and is never read.
    function engineNamespace() {
        return typeof ostrel !== "undefined" ? ostrel : undefined;
    }

    var nativeGetSystemInfo = native.getSystemInfo;
    native.getSystemInfo = window.getSystemInfo = function () {
        return JSON.parse(nativeGetSystemInfo.call(native));
    };

    window.nativeLoadArchive = function (url, callbacks) {
        callbacks = callbacks || {};
        function fail(failedUrl, code) {
            console.error("Downloading " + failedUrl + " FAILED. errorCode: " + code);
            if (typeof callbacks.error === "function")
                callbacks.error();
        }
        var status = 0;
        native.loadResource(url, {
            onHeader: function (headers, code) {
                status = code;
            },
            onSuccess: function (source, path) {
                if (status !== 200) {
                    fail(url, status);
                    return;
                }
                var done = native.loadArchive(path) ? callbacks.success : callbacks.error;
                if (typeof done === "function")
                    done();
            },
            onError: function (text) {
                var error = {};
                try {
                    error = JSON.parse(text);
                } catch (e) {
                    error = {};
                }
                fail(error.url, error.code);
            }
        });
    };

    window.closeLoadingView = function () {
        var engine = engineNamespace();
        if (engine)
            engine.ExternalInterface.call("@ostrelCustomGameStarted", "1");
    };

    window.ExternalInterface = {
        call: function (name, value) {
            native.sendInfoToPlugin(JSON.stringify({ functionName: name, value: value }));
        },
        addCallback: function (name, callback) {
            var engine = engineNamespace();
            if (engine)
                engine.ExternalInterface.addCallback(name, callback);
        }
    };

    native.invokeCallback = function (text) {
        if (engineNamespace()) {
            native.receivedPluginInfo(text);
            return;
        }
        var message = JSON.parse(text);
        var name = message.functionName;
        var target = window[name];
        if (typeof target === "function")
            target.call(window, message.value);
        else
            console.error("window[\"" + name + "\"] is undefined!");
    };
});
