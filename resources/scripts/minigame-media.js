// The mini-game API over native objects: the keyboard functions over the
// keyboard bar (text input kind 3), wx.createImage over the native Image with
// one download shared by every image of a source, and wx.createInnerAudioContext
// over NativeAudio. Files are found through fs.loadFileWithSrc; native events
// reach the game's listeners from zero-delay timers, in a later frame.

define("minigameMedia", function (module, exports, require) {
    var native = require("native");
    var timers = require("timers");
    var channel = require("runtimeChannel");

    var api = {};

    function isObject(value) {
        return value !== null && typeof value === "object";
    }

    function later(callback) {
        timers.setTimeout(callback, 0);
    }

    // Keyboard. Each position report of the bar answers one batch of showKeyboard calls: the
    // oldest one hideKeyboard set aside, or else the one waiting now.

    var pendingBatch = [];
    var batchQueue = [];
    var keyboardValue = 0;

    function textInput() {
        return native.textInput;
    }

    function answerBatch(batch, value) {
        batch.forEach(function (options) {
            if (value > 0)
                channel.callSuccessAsync(options, { height: value }, "showKeyboard");
            else
                channel.callFailAsync(options, { height: value }, "showKeyboard");
        });
    }

    api.showKeyboard = function (options) {
        if (keyboardValue > 0 && batchQueue.length === 0 && pendingBatch.length === 0) {
            channel.callSuccessAsync(options, { height: keyboardValue }, "showKeyboard");
            return;
        }
        pendingBatch.push(options);
        var input = textInput();
        // The bar may report while show runs: the batch is in place before.
        if (pendingBatch.length === 1 && input)
            input.show(3, -1, JSON.stringify(options));
    };

    api.hideKeyboard = function (options) {
        if (pendingBatch.length > 0) {
            batchQueue.push(pendingBatch);
            pendingBatch = [];
        }
        var input = textInput();
        if (input)
            input.hide();
        keyboardValue = 0;
        channel.callSuccessAsync(options, {}, "hideKeyboard");
    };

    api.updateKeyboard = function (options) {
        var value = isObject(options) ? options.value : undefined;
        var input = textInput();
        if (input)
            input.setText(value === undefined || value === null ? "" : String(value), 0);
        channel.callSuccessAsync(options, {}, "updateKeyboard");
    };

    function eventPair(onName, offName, type) {
        api[onName] = function (listener) { channel.onRuntimeEvent(type, listener); };
        api[offName] = function (listener) { channel.offRuntimeEvent(type, listener); };
    }

    eventPair("onKeyboardInput", "offKeyboardInput", "keyboardInput");
    eventPair("onKeyboardConfirm", "offKeyboardConfirm", "keyboardConfirm");
    eventPair("onKeyboardComplete", "offKeyboardComplete", "keyboardComplete");

    function keyboardNotify(kind, value) {
        if (kind === 1) {
            var batch;
            if (batchQueue.length > 0) {
                batch = batchQueue.shift();
            } else {
                batch = pendingBatch;
                pendingBatch = [];
            }
            keyboardValue = value;
            answerBatch(batch, value);
        } else if (kind === 2) {
            channel.emitRuntimeEvent("keyboardInput", { value: value });
        } else if (kind === 3) {
            channel.emitRuntimeEvent("keyboardConfirm", { value: value, inputId: 0 });
        } else if (kind === 4) {
            keyboardValue = 0;
            channel.emitRuntimeEvent("keyboardComplete", { value: value });
        }
    }

    if (textInput())
        textInput().wxnotify = keyboardNotify;

    // Images.

    // source text -> the download under way: the image that started it and the ones waiting.
    var sharedDownloads = new Map();

    function dispatchImageEvent(image, type) {
        var event = { type: type, target: image };
        var handler = image["on" + type];
        if (typeof handler === "function")
            handler.call(image, event);
        var emitter = image.nativeImage._emitter;
        if (emitter)
            emitter.emit(type, event);
    }

    function MiniGameImage() {
        var self = this;
        var nativeImage = new native.Image();
        nativeImage.nativeId = nativeImage.imageId;
        nativeImage._wrapper = this;
        nativeImage._src = undefined;
        nativeImage._emitter = null;
        nativeImage.onload = function () {
            self.complete = true;
            // New pixels to draw: a batched draw asks for their room again.
            nativeImage.$drawReady = false;
            dispatchImageEvent(self, "load");
        };
        nativeImage.onerror = function () {
            dispatchImageEvent(self, "error");
        };
        this.complete = false;
        this.nativeImage = nativeImage;
        this.onload = null;
        this.onerror = null;
    }

    // Whether the image still wants the file of this source: a src set meanwhile has its own.
    function stillAsking(image, source) {
        var current = image.nativeImage._src;
        return (typeof current === "string" || current instanceof String) && String(current) === source;
    }

    function shareDownload(image, source) {
        var record = sharedDownloads.get(source);
        if (record) {
            if (record.image !== image && record.waiting.indexOf(image) < 0)
                record.waiting.push(image);
            return;
        }
        record = {
            data: source,
            image: image,
            waiting: [],
            onSuccess: function (path) {
                sharedDownloads.delete(source);
                [record.image].concat(record.waiting).forEach(function (each) {
                    if (stillAsking(each, source))
                        each.nativeImage.loadByPath(path);
                });
            },
            onError: function (text) {
                channel.consoleError("Downloading " + source + " FAILED. error: " + text);
                sharedDownloads.delete(source);
                var images = [record.image].concat(record.waiting);
                later(function () {
                    images.forEach(function (each) {
                        if (stillAsking(each, source))
                            dispatchImageEvent(each, "error");
                    });
                });
            }
        };
        sharedDownloads.set(source, record);
        native.fs.loadFileWithSrc(source, record, false);
    }

    Object.defineProperty(MiniGameImage.prototype, "src", {
        get: function () { return this.nativeImage._src; },
        set: function (value) {
            this.nativeImage._src = value;
            if (!value)
                return;
            this.complete = false;
            if (typeof value !== "string" && !(value instanceof String))
                return;
            var text = String(value);
            if (text.indexOf("base64,") >= 0)
                this.nativeImage.loadByBase64(text);
            else
                shareDownload(this, text);
        },
        enumerable: true,
        configurable: true
    });

    ["width", "height"].forEach(function (name) {
        Object.defineProperty(MiniGameImage.prototype, name, {
            get: function () { return this.nativeImage[name]; },
            enumerable: true,
            configurable: true
        });
    });

    MiniGameImage.prototype.addEventListener = function (type, listener) {
        var nativeImage = this.nativeImage;
        if (!nativeImage._emitter)
            nativeImage._emitter = new channel.RuntimeEventEmitter();
        nativeImage._emitter.on(type, listener);
    };

    MiniGameImage.prototype.removeEventListener = function (type, listener) {
        var emitter = this.nativeImage._emitter;
        if (emitter)
            emitter.off(type, listener);
    };

    api.createImage = function () {
        return new MiniGameImage();
    };

    // Inner audio.

    var AUDIO_EVENTS = [
        ["onCanplay", "canplay"], ["onPlay", "play"], ["onPause", "pause"], ["onStop", "stop"], ["onEnd", "end"],
        ["onTimeUpdate", "timeupdate"], ["onWaiting", "waiting"], ["onSeeking", "seeking"], ["onSeeked", "seeked"]
    ];
    var AUDIO_ERROR = { errMsg: "未知错误", errCode: -1 };

    // Remote sounds. A URL's download is one file in the tmp area shared by every context that
    // plays it, so a sound played through ever new contexts is fetched once. A file no context
    // uses any more is kept for a later play while the kept ones stay small, and removed once
    // they would not: each download counts toward the game's file quota, which sounds nothing
    // plays must not fill.
    var KEPT_SOUND_BYTES = 32 * 1048576;
    var KEPT_SOUND_COUNT = 8;
    // URL -> {source, path: its disk path, file: its tmp path (none while it downloads), size,
    // users: the contexts whose src it is, waiting: their load tokens while it downloads}.
    var remoteSounds = new Map();
    // The records no context uses, the longest unused first.
    var keptSounds = [];

    function isRemoteSource(value) {
        return typeof value === "string" && /^https?:\/\//i.test(value);
    }

    function quietly() {
        return { onSuccess: function () {}, onError: function () {} };
    }

    // The size of a finished download; 0 when it cannot be read.
    function fileSize(file) {
        var size = 0;
        native.fs.statFile(file, false, {
            onSuccess: function (text) {
                try {
                    size = Number(JSON.parse(text).size) || 0;
                } catch (e) {
                    size = 0;
                }
            },
            onError: function () {}
        }, false);
        return size;
    }

    function fileExists(file) {
        var found = false;
        native.fs.access(file, { onSuccess: function () { found = true; }, onError: function () {} }, false);
        return found;
    }

    function removeSound(record) {
        if (remoteSounds.get(record.source) === record)
            remoteSounds.delete(record.source);
        if (record.file)
            native.fs.unlink(record.file, quietly(), true);
    }

    function unkeepSound(record) {
        var at = keptSounds.indexOf(record);
        if (at >= 0)
            keptSounds.splice(at, 1);
    }

    function keepSound(record) {
        keptSounds.push(record);
        var bytes = 0;
        keptSounds.forEach(function (each) { bytes += each.size; });
        while (keptSounds.length > KEPT_SOUND_COUNT || (keptSounds.length > 0 && bytes > KEPT_SOUND_BYTES)) {
            var oldest = keptSounds.shift();
            bytes -= oldest.size;
            removeSound(oldest);
        }
    }

    // The record's download; its answer may come before this returns (a refused URL).
    function downloadSound(record) {
        var source = record.source;
        native.fs.loadFileWithSrc(source, {
            onSuccess: function (path, file) {
                record.path = path;
                record.file = file;
                record.size = fileSize(file);
                var waiting = record.waiting;
                record.waiting = [];
                if (record.users === 0)
                    keepSound(record);
                waiting.forEach(function (token) { token.onSuccess(path); });
            },
            onError: function (text) {
                if (remoteSounds.get(source) === record)
                    remoteSounds.delete(source);
                var waiting = record.waiting;
                record.waiting = [];
                waiting.forEach(function (token) { token.onError(text); });
            }
        }, true);
    }

    function useSound(core, source, token) {
        var record = remoteSounds.get(source);
        // The game may have removed the file itself: the URL is fetched again.
        if (record && record.file && !fileExists(record.file)) {
            unkeepSound(record);
            remoteSounds.delete(source);
            record = null;
        }
        var fresh = !record;
        if (fresh) {
            record = { source: source, path: null, file: null, size: 0, users: 0, waiting: [] };
            remoteSounds.set(source, record);
        }
        unkeepSound(record);
        record.users++;
        core.sound = record;
        if (record.file)
            token.onSuccess(record.path);
        else
            record.waiting.push(token);
        if (fresh)
            downloadSound(record);
    }

    function releaseSound(record) {
        if (!record)
            return;
        record.users--;
        if (record.users === 0 && record.file)
            keepSound(record);
    }

    // Files of the tmp area are handed out for one run: what a run before left there (a sound
    // it was playing when it ended) is nobody's any more, yet would count toward the quota for good.
    function clearEarlierTemporaryFiles() {
        var names = [];
        native.fs.readDir("user://tmp", {
            onSuccess: function (text) {
                try {
                    names = JSON.parse(text);
                } catch (e) {
                    names = [];
                }
            },
            onError: function () {}
        }, false);
        if (!Array.isArray(names))
            return;
        names.forEach(function (name) {
            if (typeof name === "string" && name.indexOf("tmp_") === 0)
                native.fs.unlink("user://tmp/" + name, quietly(), true);
        });
    }

    if (native.fs)
        clearEarlierTemporaryFiles();

    function AudioCore() {
        var core = this;
        this.src = "";
        this.sound = null;
        this.emitter = new channel.RuntimeEventEmitter();
        this.token = null;
        this.audio = new native.NativeAudio();
        var callbacks = {};
        AUDIO_EVENTS.forEach(function (pair) {
            callbacks[pair[0]] = function () {
                later(function () { core.emitter.emit(pair[1]); });
            };
        });
        callbacks.onError = function () {
            later(function () { core.emitter.emit("error_", { errMsg: AUDIO_ERROR.errMsg, errCode: AUDIO_ERROR.errCode }); });
        };
        this.audio.setCallbackObject(callbacks);
    }

    // Only the answer of the latest src reaches the native object; a destroy drops every one.
    AudioCore.prototype.load = function (src) {
        var core = this;
        if (this.token)
            this.token.valid = false;
        var token = {
            valid: true,
            onSuccess: function (path) {
                if (token.valid && core.audio)
                    core.audio.load(path);
            },
            onError: function () {
                later(function () {
                    if (token.valid && core.audio)
                        core.audio.onLoadError();
                });
            }
        };
        this.token = token;
        // The file of the src before is let go of after this one is taken: the same URL again
        // keeps its file, however large.
        var previous = this.sound;
        this.sound = null;
        if (isRemoteSource(src))
            useSound(this, src, token);
        else
            native.fs.loadFileWithSrc(src, token, true);
        releaseSound(previous);
    };

    AudioCore.prototype.destroy = function () {
        if (!this.audio)
            return;
        if (this.token)
            this.token.valid = false;
        this.token = null;
        this.audio.destroy();
        this.audio = null;
        releaseSound(this.sound);
        this.sound = null;
    };

    // The native side reports time only while it counts a time-update listener: the count
    // follows the listeners the emitter really holds, so an off for a listener never added
    // cannot silence a later one.
    AudioCore.prototype.timeListenerCount = function () {
        var listeners = this.emitter._listeners("timeupdate");
        return listeners ? listeners.length : 0;
    };

    AudioCore.prototype.syncTimeListeners = function (before) {
        var after = this.timeListenerCount();
        for (; before < after; before++)
            this.audio.onSetTimeCallback(true);
        for (; before > after; before--)
            this.audio.onSetTimeCallback(false);
    };

    function InnerAudioContext() {
        Object.defineProperty(this, "_core", { value: new AudioCore() });
    }

    function defineAudioAccessor(name, get, set) {
        Object.defineProperty(InnerAudioContext.prototype, name, {
            get: get,
            set: set || function () {},
            enumerable: true,
            configurable: true
        });
    }

    // After destroy the getters answer the neutral value of their kind and writes are ignored.
    defineAudioAccessor("src",
        function () { return this._core.audio ? this._core.src : ""; },
        function (value) {
            var core = this._core;
            if (!core.audio)
                return;
            core.src = value;
            core.load(value);
        });

    [["autoplay", false], ["loop", false], ["volume", 0]].forEach(function (pair) {
        defineAudioAccessor(pair[0],
            function () { return this._core.audio ? this._core.audio[pair[0]] : pair[1]; },
            function (value) {
                if (this._core.audio)
                    this._core.audio[pair[0]] = value;
            });
    });

    defineAudioAccessor("obeyMuteSwitch", function () { return false; });

    [["duration", 0], ["currentTime", 0], ["buffered", 0], ["paused", false]].forEach(function (pair) {
        defineAudioAccessor(pair[0], function () {
            return this._core.audio ? this._core.audio[pair[0]] : pair[1];
        });
    });

    ["play", "pause", "stop"].forEach(function (name) {
        InnerAudioContext.prototype[name] = function () {
            if (this._core.audio)
                this._core.audio[name]();
        };
    });

    InnerAudioContext.prototype.seek = function (position) {
        if (this._core.audio)
            this._core.audio.currentTime = position;
    };

    InnerAudioContext.prototype.destroy = function () {
        this._core.destroy();
    };

    [["Canplay", "canplay"], ["Play", "play"], ["Pause", "pause"], ["Stop", "stop"], ["Ended", "end"],
        ["Error", "error_"], ["Waiting", "waiting"], ["Seeking", "seeking"], ["Seeked", "seeked"]].forEach(function (pair) {
        InnerAudioContext.prototype["on" + pair[0]] = function (listener) {
            if (this._core.audio)
                this._core.emitter.on(pair[1], listener);
        };
        InnerAudioContext.prototype["off" + pair[0]] = function (listener) {
            if (this._core.audio)
                this._core.emitter.off(pair[1], listener);
        };
    });

    InnerAudioContext.prototype.onTimeUpdate = function (listener) {
        var core = this._core;
        if (!core.audio)
            return;
        var before = core.timeListenerCount();
        core.emitter.on("timeupdate", listener);
        core.syncTimeListeners(before);
    };

    InnerAudioContext.prototype.offTimeUpdate = function (listener) {
        var core = this._core;
        if (!core.audio)
            return;
        var before = core.timeListenerCount();
        core.emitter.off("timeupdate", listener);
        core.syncTimeListeners(before);
    };

    api.createInnerAudioContext = function () {
        return new InnerAudioContext();
    };

    exports.api = api;
});
