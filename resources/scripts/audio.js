// The page's Audio element over the native NativeAudio of ostrel_native. The
// source is downloaded once through loadResource and the local file handed to
// the native load; the native event names become the element's events, each
// fired from a zero-delay timer, never inside the native call.

define("audio", function (module, exports, require) {
    var native = require("native");
    var global = require("global");
    var events = require("events");
    var extend = require("extend");
    var props = require("props");
    var EventTarget = events.EventTarget;

    var EVENT_TYPES = {
        onCanplay: "canplaythrough",
        onPlay: "play",
        onPause: "pause",
        onStop: "stop",
        onEnd: "ended",
        onTimeUpdate: "timeupdate",
        onError: "error",
        onWaiting: "waiting",
        onSeeking: "seeking",
        onSeeked: "seeked"
    };

    var IDLE = 0;
    var DOWNLOADING = 1;
    var DOWNLOADED = 2;

    // Element -> {src, path, state, status, audio}; kept out of the page's sight.
    var holders = new WeakMap();

    function holderOf(element) {
        return holders.get(element);
    }

    function downloadFailed(element, holder, url, code) {
        holder.state = IDLE;
        console.error("Downloading " + url + " FAILED. errorCode: " + code);
        holder.audio.onLoadError();
    }

    function download(element, holder) {
        holder.state = DOWNLOADING;
        var src = holder.src;
        function fail(text) {
            var answer = {};
            try {
                answer = JSON.parse(text) || {};
            } catch (e) {
            }
            downloadFailed(element, holder, answer.url !== undefined ? answer.url : src, answer.code);
        }
        native.loadResource(src, {
            onHeader: function (headers, status) {
                holder.status = status;
            },
            onSuccess: function (url, localPath) {
                if (holder.status !== 200) {
                    downloadFailed(element, holder, url, holder.status);
                    return;
                }
                holder.state = DOWNLOADED;
                holder.path = localPath;
                holder.audio.load(localPath);
            },
            onError: fail,
            // A request that timed out failed as much as a refused one; the element would
            // otherwise wait for ever.
            onTimeout: fail
        });
    }

    // Only the first source counts, as the native side keeps one sound per element.
    function setSource(element, holder, src) {
        if (holder.src)
            return;
        holder.src = src;
        holder.path = src;
        if (holder.state === IDLE)
            download(element, holder);
    }

    function Audio(src) {
        EventTarget.call(this);
        var self = this;
        var holder = { src: "", path: "", state: IDLE, status: 0, audio: new native.NativeAudio() };
        holders.set(this, holder);
        var callbacks = {};
        Object.keys(EVENT_TYPES).forEach(function (name) {
            var type = EVENT_TYPES[name];
            callbacks[name] = function () {
                events.fireEventLater(self, type);
            };
        });
        holder.audio.setCallbackObject(callbacks);
        if (src !== undefined && src !== null && src !== "")
            setSource(this, holder, String(src));
    }
    extend(Audio, EventTarget);

    function forward(name, readOnly) {
        var accessor = {
            get: function () {
                var holder = holderOf(this);
                return holder ? holder.audio[name] : undefined;
            }
        };
        accessor.set = readOnly ? function () { } : function (value) {
            var holder = holderOf(this);
            if (holder)
                holder.audio[name] = value;
        };
        return accessor;
    }

    props.defineAccessors(Audio.prototype, {
        src: {
            get: function () {
                var holder = holderOf(this);
                return holder ? holder.src : "";
            },
            set: function (value) {
                var holder = holderOf(this);
                if (holder && value !== undefined && value !== null && value !== "")
                    setSource(this, holder, String(value));
            }
        },
        duration: forward("duration", true),
        currentTime: forward("currentTime"),
        volume: forward("volume"),
        loop: forward("loop")
    });

    // Resolved at once, so a page's audio.play().catch(...) and .then(...) work.
    Audio.prototype.play = function () {
        var holder = holderOf(this);
        if (holder)
            holder.audio.play();
        return global.Promise.resolve();
    };
    Audio.prototype.pause = function () {
        var holder = holderOf(this);
        if (holder)
            holder.audio.pause();
    };
    Audio.prototype.load = function () { };
    Audio.prototype.cloneNode = function () {
        var holder = holderOf(this);
        var clone = new Audio();
        if (!holder)
            return clone;
        var cloneHolder = holderOf(clone);
        if (holder.state === DOWNLOADED)
            cloneHolder.state = DOWNLOADED;
        if (holder.src)
            setSource(clone, cloneHolder, holder.src);
        if (holder.state === DOWNLOADED) {
            cloneHolder.path = holder.path;
            cloneHolder.audio.load(holder.path);
        }
        return clone;
    };

    exports.Audio = Audio;
});
