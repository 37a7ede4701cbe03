// The video element: HTMLVideoElement of the DOM played through the native
// NativeVideo, full screen. The source is downloaded through loadResource by
// load; play, pause and the listeners of the four native event names
// ("canplay", "ended", "error", "waiting") go to the native object.

define("videoElement", function (module, exports, require) {
    var native = require("native");
    var global = require("global");
    var HTMLVideoElement = native.HTMLVideoElement;
    if (!HTMLVideoElement || !HTMLVideoElement.prototype || !native.NativeVideo)
        return;
    var proto = HTMLVideoElement.prototype;

    // Element -> {video: its NativeVideo, path: its source, status: the last download's}.
    var states = new WeakMap();

    function stateOf(element) {
        var state = states.get(element);
        if (!state) {
            state = { video: new native.NativeVideo(), path: undefined, status: 0 };
            states.set(element, state);
        }
        return state;
    }

    proto.nativeDomInit = function () {
        var style = this.style;
        if (style) {
            style.position = "absolute";
            style.top = "0px";
            style.zIndex = "-88888";
            style.left = "0px";
        }
        states.set(this, { video: new native.NativeVideo(), path: undefined, status: 0 });
    };

    function forward(name, readOnly, nativeName) {
        var key = nativeName || name;
        return {
            get: function () { return stateOf(this).video[key]; },
            set: readOnly ? undefined : function (value) { stateOf(this).video[key] = value; },
            enumerable: true,
            configurable: true
        };
    }

    function noValue() {
        return { get: function () { return undefined; }, enumerable: true, configurable: true };
    }

    Object.defineProperties(proto, {
        currentTime: forward("currentTime"),
        volume: forward("volume"),
        width: forward("width"),
        height: forward("height"),
        duration: forward("duration", true),
        videoWidth: forward("videoWidth", true, "width"),
        videoHeight: forward("videoHeight", true, "height"),
        src: {
            get: function () { return stateOf(this).path; },
            set: function (value) { stateOf(this).path = value; },
            enumerable: true,
            configurable: true
        },
        controls: noValue(),
        loop: noValue()
    });

    proto.load = function () {
        var state = stateOf(this);
        var path = state.path;
        native.loadResource(path, {
            onHeader: function (headers, status) {
                state.status = status;
            },
            onSuccess: function (url, localPath) {
                if (state.status !== 200) {
                    console.error("Downloading " + url + " FAILED. errorCode: " + state.status);
                    return;
                }
                state.video.src = localPath;
                state.video.load();
            },
            onError: function (text) {
                var answer = {};
                try {
                    answer = JSON.parse(text) || {};
                } catch (e) {
                }
                console.error("Downloading " + answer.url + " FAILED. errorCode: " + answer.code);
            }
        });
    };
    proto.play = function () {
        stateOf(this).video.play();
    };
    proto.pause = function () {
        stateOf(this).video.pause();
    };
    proto.addEventListener = function (type, listener) {
        stateOf(this).video.addEventListener(type, listener);
    };
    proto.removeEventListener = function (type, listener) {
        stateOf(this).video.removeEventListener(type, listener);
    };
    proto.setAttribute = function (name, value) {
        this[name] = value;
    };
    proto.removeAttribute = function (name) {
        this[name] = undefined;
    };
    proto.canPlayType = function () {
        return false;
    };
    proto.cloneNode = function () {
        var document = global.document;
        return document && typeof document.createElement === "function" ? document.createElement("video") : null;
    };
});
