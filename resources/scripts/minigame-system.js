// The mini-game API functions that work directly on ostrel_native: system
// information, the lifecycle and error events, touches, the log manager,
// canvases and fonts, the menu rectangle and the frame rate. Loading this
// module wraps the handlers native code calls (onResume, onPause, onError,
// onUncaughtReject, onTouch, onResize).

define("minigameSystem", function (module, exports, require) {
    var native = require("native");
    var global = require("global");
    var channel = require("runtimeChannel");

    var loadedAt = Date.now();

    function parseOrEmpty(text) {
        try {
            var value = JSON.parse(text);
            return value && typeof value === "object" ? value : {};
        } catch (error) {
            return {};
        }
    }

    // Read once: the device and the host application do not change under a running game.
    var nativeInfo = parseOrEmpty(native.getSystemInfo());
    var appVersion = native.getOption("app.verName");
    if (appVersion === undefined)
        appVersion = null;

    function SystemInfo() {
        var width = native.getWindowInnerWidth();
        var height = native.getWindowInnerHeight();
        var ratio = native.getDevicePixelRatio();
        this.statusBarHeight = 0;
        this.language = nativeInfo.language;
        this.version = appVersion;
        this.fontSizeSetting = "";
        this.SDKVersion = "2.6.2";
        this.benchmarkLevel = 100;
        this.battery = 100;
        this.wifiSignal = 0;
        this.vendor = "ostrel";
        this.brand = nativeInfo.brand;
        this.model = nativeInfo.model;
        this.pixelRatio = ratio;
        this.devicePixelRatio = ratio;
        this.screenWidth = width;
        this.screenHeight = height;
        this.windowWidth = width;
        this.windowHeight = height;
        this.system = nativeInfo.system;
        this.platform = nativeInfo.platform;
    }

    var api = {};

    api.getSystemInfoSync = function () {
        return new SystemInfo();
    };

    api.getSystemInfo = function (options) {
        var info = new SystemInfo();
        info.errMsg = "getSystemInfo:ok";
        channel.callSuccess(options, info);
    };

    // A launch-options text that is not JSON must not cost the game its show events: it
    // reads as no options, with a console error.
    api.getLaunchOptionsSync = function () {
        var text = native.getOption("wx.launchOptions");
        if (text === undefined || text === null || text === "")
            return {};
        try {
            return JSON.parse(text);
        } catch (error) {
            channel.consoleError("wx.launchOptions is not JSON:", String(error));
            return {};
        }
    };

    api.exitMiniProgram = function (options) {
        setZeroTimer(function () {
            channel.callSuccess(options, { errMsg: "exitMiniProgram:ok" });
            setZeroTimer(function () { channel.sendToHost("exitRuntime"); });
        });
    };

    function setZeroTimer(callback) {
        require("timers").setTimeout(callback, 0);
    }

    api.triggerGC = function () {
        native.gc();
    };

    api.getPerformance = function () {
        return { now: function () { return 1000 * native.performanceNow(); } };
    };

    // Events on the global listeners.

    function eventPair(onName, offName, type) {
        api[onName] = function (listener) { channel.onRuntimeEvent(type, listener); };
        api[offName] = function (listener) { channel.offRuntimeEvent(type, listener); };
    }

    eventPair("onShow", "offShow", "show");
    eventPair("onHide", "offHide", "hide");
    eventPair("onAudioInterruptionBegin", "offAudioInterruptionBegin", "AudioInterruptionBegin");
    eventPair("onAudioInterruptionEnd", "offAudioInterruptionEnd", "AudioInterruptionEnd");
    eventPair("onError", "offError", "error");
    eventPair("onUnhandledRejection", "offUnhandledRejection", "unhandledRejection");
    eventPair("onTouchStart", "offTouchStart", "touchStart");
    eventPair("onTouchMove", "offTouchMove", "touchMove");
    eventPair("onTouchEnd", "offTouchEnd", "touchEnd");
    eventPair("onTouchCancel", "offTouchCancel", "touchCancel");
    eventPair("onWindowResize", "offWindowResize", "windowResize");
    api.onMemoryWarning = function () {};
    api.offMemoryWarning = function () {};

    // Handlers native code calls; each runs the one that was there before first.

    function wrapHandler(name, added) {
        var previous = native[name];
        native[name] = function () {
            var result;
            if (typeof previous === "function")
                result = previous.apply(native, arguments);
            var own = added.apply(null, arguments);
            return own === undefined ? result : own;
        };
    }

    function guarded(step) {
        try {
            step();
        } catch (error) {
            channel.consoleError(error);
        }
    }

    wrapHandler("onResume", function () {
        channel.emitRuntimeEvent("show", api.getLaunchOptionsSync());
    });
    wrapHandler("onPause", function () {
        channel.emitRuntimeEvent("hide");
    });
    wrapHandler("onResize", function (width, height) {
        channel.emitRuntimeEvent("windowResize", { windowWidth: width, windowHeight: height });
    });

    function wrapGuarded(name, emit) {
        var previous = native[name];
        native[name] = function () {
            var args = arguments;
            if (typeof previous === "function")
                guarded(function () { previous.apply(native, args); });
            guarded(function () { emit.apply(null, args); });
        };
    }

    wrapGuarded("onError", function (error) {
        var stack = error instanceof Error && error.stack ? String(error.stack) : "";
        channel.emitRuntimeEvent("error", { message: String(error), stack: stack });
    });
    wrapGuarded("onUncaughtReject", function (promise, reason) {
        channel.emitRuntimeEvent("unhandledRejection", { promise: promise, reason: reason });
    });

    // Touches: the fingers down and the last record of each, by identifier.

    var TOUCH_TYPES = ["touchStart", "touchEnd", "touchMove", "touchCancel"];
    var fingersDown = 0;
    var touchList = [];

    function copyTouch(touch) {
        return {
            identifier: touch.identifier, clientX: touch.clientX, clientY: touch.clientY,
            pageX: touch.pageX, pageY: touch.pageY
        };
    }

    var previousTouch = native.onTouch;
    native.onTouch = function (type, ids, xs, ys) {
        if (typeof previousTouch === "function" && previousTouch.apply(native, arguments))
            return true;
        if (type === 4 || TOUCH_TYPES[type] === undefined)
            return false;
        var changed = [];
        for (var k = 0; k < ids.length; k++) {
            var record = { identifier: ids[k], clientX: xs[k], clientY: ys[k], pageX: xs[k], pageY: ys[k] };
            changed.push(record);
            if (type === 0) {
                fingersDown += 1;
                touchList[ids[k]] = copyTouch(record);
            } else if (type === 2) {
                touchList[ids[k]] = copyTouch(record);
            } else {
                fingersDown -= 1;
                delete touchList[ids[k]];
            }
        }
        var touches = [];
        if (fingersDown <= 0) {
            touchList = [];
        } else {
            touchList.forEach(function (touch) {
                if (touch)
                    touches.push(copyTouch(touch));
            });
        }
        var name = TOUCH_TYPES[type];
        channel.emitRuntimeEvent(name, {
            type: name, touches: touches, changedTouches: changed, timeStamp: Date.now() - loadedAt
        });
        return false;
    };

    // The log manager: one per context.

    function LogManager() {}

    function logLine(level, args) {
        if (args.length === 0)
            return;
        var now = new Date();
        // Numbers in decimal without leading zeros: 2024-3-7 9:5:2.
        var parts = [now.getFullYear() + "-" + (now.getMonth() + 1) + "-" + now.getDate() + " "
            + now.getHours() + ":" + now.getMinutes() + ":" + now.getSeconds(), "[" + level + "]"];
        for (var i = 0; i < args.length; i++) {
            var value = args[i];
            parts.push(typeof value === "number" || typeof value === "string" ? value : JSON.stringify(value));
        }
        var console = global.console;
        if (console && typeof console[level] === "function")
            console[level](parts.join(" "));
    }

    ["info", "debug", "log", "warn"].forEach(function (level) {
        LogManager.prototype[level] = function () { logLine(level, arguments); };
    });

    var logManager = null;
    api.getLogManager = function () {
        if (!logManager)
            logManager = new LogManager();
        return logManager;
    };

    api.setEnableDebug = function (options) {
        native.enableConsole(!!(options && options.enableDebug));
        channel.callSuccessAsync(options, {}, "setEnableDebug");
    };

    // Canvases: the first is the main canvas, sized to the window; later ones are off-screen.

    var mainCanvas = null;
    api.createCanvas = function () {
        if (!mainCanvas) {
            var canvas = native.createCanvas(true);
            if (!canvas)
                return canvas;
            var width = native.getWindowInnerWidth();
            var height = native.getWindowInnerHeight();
            canvas.width = width;
            canvas.height = height;
            native.setCanvasStyleWidth(width);
            native.setCanvasStyleHeight(height);
            mainCanvas = canvas;
            return canvas;
        }
        return native.createCanvas(false);
    };

    var CanvasElement = native.HTMLCanvasElement;
    if (CanvasElement && typeof CanvasElement.prototype === "object") {
        CanvasElement.prototype.toTempFilePath = function (options) {
            var path = this.toTempFilePathSync(options);
            channel.callSuccessAsync(options, { errMsg: "canvasToTempFilePath:ok", tempFilePath: path });
        };
    }

    api.loadFont = function (path) {
        var font = parseOrEmpty(native.gameLoadFont(path));
        if (!font.name)
            return null;
        if (!native.fontMapping || typeof native.fontMapping !== "object")
            native.fontMapping = {};
        native.fontMapping[font.name] = font.path;
        return font.name;
    };

    api.getTextLineHeight = function (options) {
        if (!options || !options.text)
            return 0;
        var family = options.fontFamily || "Arial";
        var mapping = native.fontMapping;
        if (mapping && Object.prototype.hasOwnProperty.call(mapping, family))
            family = mapping[family];
        return native.getTextHeight(family, options.text, options.fontSize || 19, options.fontWeight === "bold",
            options.fontStyle === "italic");
    };

    api.setPreferredFramesPerSecond = function (fps) {
        native.setFrameRate(fps);
    };

    api.getMenuButtonBoundingClientRect = function () {
        var info = new SystemInfo();
        var width = info.screenWidth / 5;
        var height = width / 2.5;
        var margin = height / 2;
        return {
            width: width, height: height, top: margin, right: margin,
            bottom: info.screenHeight - margin - height, left: info.screenWidth - margin - width
        };
    };

    exports.api = api;
});
