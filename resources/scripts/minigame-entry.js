// The entry of the mini-game layer: loads the shared page modules run mode 1
// needs, the API modules, switches off code from text, and builds `wx` from
// its 155 functions in their fixed order. Functions whose layers are not in
// the bundle yet keep their places and answer fail "<name>:fail not available".

define("minigame", function (module, exports, require) {
    var native = require("native");
    var global = require("global");
    require("extend");
    var channel = require("runtimeChannel");
    var loader = require("moduleLoader");
    var mode = loader.runMode();

    // Run mode 1 has no page layer: its console, graphics, frame and timer modules come in here.
    if (mode === 1) {
        var consoleLayer = require("console");
        native.encodeArgs = consoleLayer.encodeArgs;
        consoleLayer.installFallback(typeof global.console === "object" ? global.console : undefined);
        ["webgl", "canvas2d"].forEach(function (name) {
            if (hasModule(name))
                require(name);
        });
        native.onTick = require("animationFrames").onTick;
        native.onFrameEnd = require("animationFrames").onFrameEnd;
        require("timers");
        if (native.jsengine === "jsc")
            native.tickPendingReject = require("promise").tickPendingReject;
    }

    var system = require("minigameSystem").api;

    // Neither eval nor any function constructor may compile text from here on: not in the
    // plugin script, not in the game.
    global.eval = null;
    var emptyThis = {};
    function refuseText() {
        if (arguments.length > 0 && arguments[arguments.length - 1] === "return this")
            return function () { return emptyThis; };
        return undefined;
    }
    function replaceConstructor(prototype, replacement) {
        replacement.prototype = prototype;
        Object.defineProperty(prototype, "constructor", {
            value: replacement, writable: true, enumerable: false, configurable: true
        });
    }
    if (typeof global.Function === "function") {
        var FunctionReplacement = function Function() {
            return refuseText.apply(null, arguments);
        };
        replaceConstructor(global.Function.prototype, FunctionReplacement);
        global.Function = FunctionReplacement;
    }
    [
        Object.getPrototypeOf(async function () {}),
        Object.getPrototypeOf(function* () {}),
        Object.getPrototypeOf(async function* () {})
    ].forEach(function (prototype) {
        replaceConstructor(prototype, function () { return undefined; });
    });

    var device = require("minigameDevice").api;
    var files = require("minigameFiles").api;
    var network = require("minigameNetwork").api;
    var hostApi = require("minigameHost");
    var media = require("minigameMedia").api;

    if (mode === 1) {
        var frames = require("animationFrames");
        var timers = require("timers");
        global.requestAnimationFrame = frames.requestAnimationFrame;
        global.cancelAnimationFrame = frames.cancelAnimationFrame;
        global.setTimeout = timers.setTimeout;
        global.setInterval = timers.setInterval;
        global.clearTimeout = timers.clearTimeout;
        global.clearInterval = timers.clearInterval;
        if (native.jsengine === "jsc")
            global.Promise = require("promise").Promise;
    }

    var NAMES = [
        "getSystemInfoSync", "getSystemInfo", "getUpdateManager", "onShow", "offShow", "onHide", "offHide",
        "getLaunchOptionsSync", "exitMiniProgram", "onAudioInterruptionBegin", "offAudioInterruptionBegin",
        "onAudioInterruptionEnd", "offAudioInterruptionEnd", "onError", "offError", "onUnhandledRejection",
        "offUnhandledRejection", "onTouchStart", "offTouchStart", "onTouchMove", "offTouchMove", "onTouchEnd",
        "offTouchEnd", "onTouchCancel", "offTouchCancel", "triggerGC", "getPerformance", "loadSubpackage",
        "getLogManager", "setEnableDebug", "createCanvas", "createImage", "loadFont", "getTextLineHeight",
        "setPreferredFramesPerSecond", "createBannerAd", "createRewardedVideoAd", "createInterstitialAd",
        "showToast", "hideToast", "showModal", "showLoading", "hideLoading", "showActionSheet", "showKeyboard",
        "hideKeyboard", "updateKeyboard", "onKeyboardConfirm", "offKeyboardConfirm", "onKeyboardInput",
        "offKeyboardInput", "onKeyboardComplete", "offKeyboardComplete", "onWindowResize", "offWindowResize",
        "setMenuStyle", "getMenuButtonBoundingClientRect", "connectSocket", "closeSocket", "sendSocketMessage",
        "onSocketOpen", "onSocketError", "onSocketMessage", "onSocketClose", "request", "downloadFile",
        "uploadFile", "getShareInfo", "showShareMenu", "hideShareMenu", "updateShareMenu", "shareAppMessage",
        "onShareAppMessage", "offShareAppMessage", "requestMidasPayment", "setStorageSync", "setStorage",
        "removeStorageSync", "removeStorage", "getStorageSync", "getStorage", "clearStorageSync", "clearStorage",
        "getStorageInfo", "getStorageInfoSync", "createInnerAudioContext", "getLocation", "getFileSystemManager",
        "access", "getFileInfo", "getSavedFileInfo", "getSavedFileList", "mkdir", "readdir", "readFile",
        "removeSavedFile", "rmdir", "saveFile", "stat", "unlink", "writeFile", "navigateToMiniProgram",
        "getUserInfo", "createUserInfoButton", "login", "checkSession", "authorize", "setUserCloudStorage",
        "removeUserCloudStorage", "onMessage", "postMessage", "getOpenDataContext", "checkIsUserAdvisedToRest",
        "createFeedbackButton", "openSetting", "getSetting", "createOpenSettingButton", "createGameClubButton",
        "openCustomerServiceConversation", "getWeRunData", "openCard", "addCard", "getBatteryInfo",
        "getBatteryInfoSync", "setClipboardData", "getClipboardData", "onNetworkStatusChange",
        "offNetworkStatusChange", "getNetworkType", "setKeepScreenOn", "setScreenBrightness",
        "getScreenBrightness", "vibrateShort", "vibrateLong", "onMemoryWarning", "offMemoryWarning",
        "onAccelerometerChange", "offAccelerometerChange", "startAccelerometer", "stopAccelerometer",
        "onCompassChange", "offCompassChange", "startCompass", "stopCompass", "onDeviceMotionChange",
        "offDeviceMotionChange", "startDeviceMotionListening", "stopDeviceMotionListening", "onGyroscopeChange",
        "offGyroscopeChange", "startGyroscope", "stopGyroscope", "customPromise", "onCustomEvent", "offCustomEvent"
    ];

    var own = {
        loadSubpackage: loader.loadSubpackage,
        customPromise: loader.customPromise,
        onCustomEvent: loader.onCustomEvent,
        offCustomEvent: loader.offCustomEvent
    };

    function notAvailable(name) {
        return function (options) {
            channel.callFailAsync(options, { errMsg: name + ":fail not available" });
        };
    }

    var wx = {};
    NAMES.forEach(function (name) {
        var implementation = system[name] || device[name] || files[name] || network[name] || hostApi.api[name]
            || media[name] || own[name];
        wx[name] = typeof implementation === "function" ? implementation : notAvailable(name);
    });

    var doNothing = function () {};
    wx.cloud = {};
    ["init", "callFunction", "callContainer", "uploadFile", "downloadFile", "deleteFile", "getTempFileURL",
        "Cloud", "getWXContext", "logger", "CDN", "getCloudCallSign", "openapi", "CloudID", "getOpenData",
        "getVoIPSign", "database"].forEach(function (name) {
        wx.cloud[name] = doNothing;
    });

    // The open-data context's canvas, made when the launch asks for it.
    loader.installLaunch(wx, function () { return hostApi.getOpenDataContext().canvas; });
    channel.defineFixedProperty(wx, "env", { USER_DATA_PATH: "user://user" });
    global.GameGlobal = global;
    global.wx = wx;
    module.exports = wx;
});
