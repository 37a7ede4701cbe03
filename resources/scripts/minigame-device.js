// The mini-game API's storage (over the page's localStorage functions), device
// settings and sensors. A sensor event has at most one listener; the
// accelerometer and the compass keep the rate they were started with.

define("minigameDevice", function (module, exports, require) {
    var native = require("native");
    var channel = require("runtimeChannel");

    var api = {};

    function isString(value) {
        return typeof value === "string";
    }

    function logParseError(error) {
        channel.consoleError(error, error && error.stack);
    }

    // Storage.

    // A write the store did not keep answers why: "exceeded the quota" (the origin's 5 MB, as
    // for the page's localStorage), "the disk is full", "the disk is read-only", ... The store
    // keeps the value it had.
    function storageFailure(answer) {
        if (answer === false)
            return "exceeded the quota";
        return typeof answer === "string" ? answer : "";
    }

    function storageError(name, why) {
        return new Error(name + ":fail " + why);
    }

    api.setStorageSync = function (key, data) {
        var why = storageFailure(native.localStorageSetItem(key, JSON.stringify(data === undefined ? "" : data)));
        if (why)
            throw storageError("setStorageSync", why);
    };

    api.setStorage = function (options) {
        if (options && isString(options.key)) {
            var why = storageFailure(native.localStorageSetItem(options.key,
                JSON.stringify(options.data === undefined ? "" : options.data)));
            if (why)
                channel.callFailAsync(options, { errMsg: "setStorage:fail " + why });
            else
                channel.callSuccessAsync(options, { errMsg: "setStorage:ok" });
        } else {
            channel.callFail(options, { errMsg: "setStorage:fail" });
        }
    };

    api.removeStorageSync = function (key) {
        var why = storageFailure(native.localStorageRemoveItem(key));
        if (why)
            throw storageError("removeStorageSync", why);
    };

    api.removeStorage = function (options) {
        if (options && isString(options.key)) {
            var why = storageFailure(native.localStorageRemoveItem(options.key));
            if (why)
                channel.callFailAsync(options, { errMsg: "removeStorage:fail " + why });
            else
                channel.callSuccessAsync(options, { errMsg: "removeStorage:ok" });
        } else {
            channel.callFail(options, { errMsg: "removeStorage:fail" });
        }
    };

    api.getStorageSync = function (key) {
        var text = native.localStorageGetItem(key);
        if (text === null || text === undefined)
            return "";
        try {
            return JSON.parse(text);
        } catch (error) {
            logParseError(error);
            return undefined;
        }
    };

    api.getStorage = function (options) {
        if (!options || !isString(options.key)) {
            channel.callFail(options, { errMsg: "getStorage:fail" });
            return;
        }
        var text = native.localStorageGetItem(options.key);
        if (text === null || text === undefined) {
            channel.callFailAsync(options, { errMsg: "getStorage:fail data not found" });
            return;
        }
        var data;
        try {
            data = JSON.parse(text);
        } catch (error) {
            channel.callFail(options, { errMsg: "getStorage:fail " + String(error) });
            return;
        }
        channel.callSuccessAsync(options, { errMsg: "getStorage:ok", data: data });
    };

    api.clearStorageSync = function () {
        var why = storageFailure(native.localStorageClear());
        if (why)
            throw storageError("clearStorageSync", why);
    };

    api.clearStorage = function (options) {
        var why = storageFailure(native.localStorageClear());
        if (why)
            channel.callFailAsync(options, { errMsg: "clearStorage:fail " + why });
        else
            channel.callSuccessAsync(options, { errMsg: "clearStorage:ok" });
    };

    api.getStorageInfoSync = function () {
        try {
            return JSON.parse(native.localStorageGetItemKeyList());
        } catch (error) {
            logParseError(error);
            return undefined;
        }
    };

    api.getStorageInfo = function (options) {
        if (!options) {
            channel.callFail(options, { errMsg: "getStorageInfo:fail" });
            return;
        }
        var info;
        try {
            info = JSON.parse(native.localStorageGetItemKeyList());
        } catch (error) {
            channel.callFail(options, { errMsg: "getStorageInfo:fail" + String(error) });
            return;
        }
        if (info === null || typeof info !== "object") {
            channel.callFailAsync(options, { errMsg: "getStorageInfo:fail data not found" });
            return;
        }
        info.errMsg = "ok";
        channel.callSuccessAsync(options, info);
    };

    // Device.

    api.getBatteryInfo = function (options) {
        native.getBatteryInfo({
            onSuccess: function (text) {
                var report = JSON.parse(text);
                channel.callSuccessAsync(options, { isCharging: report.isCharging, level: report.level },
                    "getBatteryInfo");
            },
            onError: function () {
                channel.callFailAsync(options, {}, "getBatteryInfo");
            }
        }, true);
    };

    api.getBatteryInfoSync = function () {
        var result = null;
        native.getBatteryInfo({
            onSuccess: function (text) {
                var report = JSON.parse(text);
                result = { isCharging: report.isCharging, level: report.level, errMsg: "getBatteryInfoSync:ok" };
            }
        }, false);
        return result;
    };

    api.setClipboardData = function (options) {
        var data = (options && options.data) || "";
        if (native.setClipboardData(data)) {
            var wx = require("global").wx;
            if (wx && typeof wx.showToast === "function")
                wx.showToast({ title: "内容已复制" });
            channel.callSuccessAsync(options, {}, "setClipboardData");
        } else {
            channel.callFailAsync(options, {}, "setClipboardData");
        }
    };

    api.getClipboardData = function (options) {
        channel.callSuccessAsync(options, { data: native.getClipboardData(), errMsg: "getClipboardData:ok" });
    };

    var networkWatched = false;
    api.onNetworkStatusChange = function (listener) {
        if (!networkWatched) {
            networkWatched = true;
            native.onNetworkStatusChange({
                onChange: function (type, connected) {
                    channel.emitRuntimeEvent("networkChange", { isConnected: connected, networkType: type });
                }
            });
        }
        channel.onRuntimeEvent("networkChange", listener);
    };

    api.offNetworkStatusChange = function (listener) {
        channel.offRuntimeEvent("networkChange", listener);
    };

    api.getNetworkType = function (options) {
        channel.callSuccessAsync(options, { networkType: native.getNetworkType(), errMsg: "getNetworkType:ok" });
    };

    api.setKeepScreenOn = function (options) {
        native.setKeepScreenOn(options ? options.keepScreenOn : undefined);
        channel.callSuccessAsync(options, {}, "setKeepScreenOn");
    };

    api.setScreenBrightness = function (options) {
        native.setScreenBrightness((options && options.value) || 0);
        channel.callSuccessAsync(options, {}, "setScreenBrightness");
    };

    api.getScreenBrightness = function (options) {
        channel.callSuccessAsync(options, { value: native.getScreenBrightness(), errMsg: "getScreenBrightness:ok" });
    };

    api.vibrateShort = function (options) {
        native.vibrate(15);
        channel.callSuccessAsync(options, {}, "vibrateShort");
    };

    api.vibrateLong = function (options) {
        native.vibrate(400);
        channel.callSuccessAsync(options, {}, "vibrateLong");
    };

    // Sensors: 1 accelerometer, 2 compass, 3 device motion, 4 gyroscope; rate modes 1, 2, 3
    // are intervals of 0.02 s, 0.06 s and 0.2 s.

    function rateMode(interval) {
        if (interval === "game")
            return 1;
        if (interval === "ui")
            return 2;
        return 3;
    }

    function intervalOf(options) {
        return options ? options.interval : undefined;
    }

    function sensorListener(name, type, started) {
        api[name] = function (listener) {
            if (typeof listener !== "function")
                throw new Error(name + " should accepts a function instead of " + typeof listener);
            channel.offRuntimeEvent(type);
            channel.onRuntimeEvent(type, listener);
            if (started)
                started();
        };
        api["off" + name.slice(2)] = function (listener) {
            channel.offRuntimeEvent(type, listener);
        };
    }

    var accelerometerRunning = false;
    function startAccelerometer(mode) {
        if (accelerometerRunning)
            return;
        native.startSensor(1, mode);
        accelerometerRunning = true;
    }

    var compassRunning = false;
    function startCompass() {
        if (compassRunning)
            return;
        native.startSensor(2, 3);
        compassRunning = true;
    }

    sensorListener("onAccelerometerChange", "AccelerometerChange", function () { startAccelerometer(3); });
    sensorListener("onCompassChange", "CompassChange", startCompass);
    sensorListener("onDeviceMotionChange", "DeviceMotionChange", null);
    sensorListener("onGyroscopeChange", "GyroscopeChange", null);

    api.startAccelerometer = function (options) {
        startAccelerometer(rateMode(intervalOf(options)));
        channel.callSuccessAsync(options, {}, "startAccelerometer");
    };

    api.stopAccelerometer = function (options) {
        if (accelerometerRunning) {
            native.stopSensor(1);
            accelerometerRunning = false;
        }
        channel.callSuccessAsync(options, {}, "stopAccelerometer");
    };

    api.startCompass = function (options) {
        startCompass();
        channel.callSuccessAsync(options, {}, "startCompass");
    };

    api.stopCompass = function (options) {
        if (compassRunning) {
            native.stopSensor(2);
            compassRunning = false;
        }
        channel.callSuccessAsync(options, {}, "stopCompass");
    };

    api.startDeviceMotionListening = function (options) {
        native.startSensor(3, rateMode(intervalOf(options)));
        channel.callSuccessAsync(options, {}, "startDeviceMotionListening");
    };

    api.stopDeviceMotionListening = function (options) {
        native.stopSensor(3);
        channel.callSuccessAsync(options, {}, "stopDeviceMotionListening");
    };

    api.startGyroscope = function (options) {
        native.startSensor(4, rateMode(intervalOf(options)));
        channel.callSuccessAsync(options, {}, "startGyroscope");
    };

    api.stopGyroscope = function (options) {
        native.stopSensor(4);
        channel.callSuccessAsync(options, {}, "stopGyroscope");
    };

    exports.api = api;
});
