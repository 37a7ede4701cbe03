// The game's own modules, read from the mounted packages and run once each;
// the launch step that starts the game; subpackages fetched and mounted on
// request; and the custom host calls the plugin script may use before the
// launch takes them away.

define("moduleLoader", function (module, exports, require) {
    var native = require("native");
    var global = require("global");
    var channel = require("runtimeChannel");

    // Kept for the loader alone: neither the plugin script nor the game may evaluate text.
    var requireSource = native.requireSource;
    native.requireSource = undefined;
    native.require = undefined;

    var moduleCache = Object.create(null);

    // A path relative to the package root that never climbs above it.
    function normalise(path) {
        var kept = [];
        path.split("/").forEach(function (segment) {
            if (segment === "" || segment === ".")
                return;
            if (segment === "..") {
                kept.pop();
                return;
            }
            kept.push(segment);
        });
        return kept.join("/");
    }

    function ScriptModule(id) {
        this.filename = id + ".js";
        this.id = id;
        this.exports = {};
        this.state = 0;
    }

    ScriptModule.prototype.require = function (name) {
        name = String(name);
        if (name.length >= 3 && name.slice(-3) === ".js")
            name = name.slice(0, -3);
        var slash = this.id.lastIndexOf("/");
        var base = slash > 0 ? this.id.slice(0, slash + 1) : "";
        var id = normalise(name.charAt(0) === "/" ? name.slice(1) : base + name);
        var cached = moduleCache[id];
        // A module still loading answers its exports as they are: a cycle ends there.
        if (cached && cached.state !== 0)
            return cached.exports;
        var loaded = new ScriptModule(id);
        moduleCache[id] = loaded;
        loaded.load();
        return loaded.exports;
    };

    ScriptModule.prototype.load = function () {
        var filename = this.filename;
        var text = null;
        native.fs.readFile(filename, {
            onSuccess: function (content) { text = content; },
            onError: function () { throw new Error("module \"" + filename + "\" is not defined"); }
        }, 0, false);
        var source = "(function (require, module, exports) { " + text + "\n});";
        this.state = 1;
        var factory = requireSource(source, "game:///" + filename);
        if (typeof factory === "function") {
            var self = this;
            factory(function (name) { return self.require(name); }, this, this.exports);
        }
        this.state = 2;
    };

    function requireSubpackageEntry(name, entryPath) {
        return new ScriptModule("s_" + name).require(entryPath);
    }

    // Subpackages.

    function LoadSubpackageTask() {
        this._emitter = new channel.RuntimeEventEmitter();
    }

    LoadSubpackageTask.prototype.onProgressUpdate = function (listener) {
        this._emitter.on("progress", listener);
    };

    // The root is a path inside the package: one that starts at "/" or climbs with ".."
    // would run a file the subpackage does not own.
    function entryFileOf(root) {
        if (typeof root !== "string" || root === "" || root.charAt(0) === "/")
            return null;
        if (root.split("/").indexOf("..") >= 0)
            return null;
        if (root.slice(-3) === ".js")
            return root;
        return root + (root.charAt(root.length - 1) === "/" ? "" : "/") + "game.js";
    }

    function findSubpackage(text, name) {
        var config;
        try {
            config = JSON.parse(text);
        } catch (error) {
            return null;
        }
        var list = config && config.subpackages;
        if (!Array.isArray(list))
            return null;
        for (var i = 0; i < list.length; i++) {
            if (list[i] && list[i].name === name)
                return list[i];
        }
        return null;
    }

    function loadSubpackage(options) {
        var name = options ? options.name : undefined;
        if (!name)
            throw new Error("param.name is un defined");
        var task = new LoadSubpackageTask();
        var notFound = { errMsg: "subpackage(" + name + ") not found" };
        native.fs.readFile("game.json", {
            onError: function () {
                channel.callFailAsync(options, { errMsg: "game.json not found" });
            },
            onSuccess: function (text) {
                var entry = findSubpackage(text, name);
                var entryFile = entry ? entryFileOf(entry.root) : null;
                if (!entryFile) {
                    channel.callFailAsync(options, notFound);
                    return;
                }
                var extension = native.getOption("wx.packExt");
                var url = String(native.getOption("wx.packHost") || "") + name + (extension ? extension : ".zip");
                native.fs.downloadSubpack(url, {
                    onProgress: function (written, expected) {
                        task._emitter.emit("progress", {
                            totalBytesWritten: written,
                            totalBytesExpectedToWrite: expected,
                            progress: expected > 0 ? 100 * written / expected : 0
                        });
                    },
                    onSuccess: function (path) {
                        // Only an archive that mounts and holds its own entry runs.
                        if (!native.loadArchive(path, entryFile)) {
                            channel.callFailAsync(options, notFound);
                            return;
                        }
                        requireSubpackageEntry(name, entryFile);
                        channel.callSuccessAsync(options, {});
                    },
                    onError: function () {
                        channel.callFailAsync(options, { errMsg: "download subpackage failed" });
                    }
                });
            }
        }, 0, true);
        return task;
    }

    // Custom host calls.

    function customPromise(name, options) {
        new channel.RuntimeCall("custom." + name, options);
    }

    function onCustomEvent(name, listener) {
        channel.onRuntimeEvent("custom." + name, listener);
    }

    function offCustomEvent(name, listener) {
        channel.offRuntimeEvent("custom." + name, listener);
    }

    // Launch.

    function runMode() {
        return Number(native.getOption("runtime.mode")) || 0;
    }

    // `wx` is handed over by the entry once it is built; the open-data context's canvas is
    // made at launch, before any game code, so the game's first createCanvas gets the main one.
    function installLaunch(wx, makeSharedCanvas) {
        var previous = native.launch;
        native.launch = function () {
            if (typeof previous === "function")
                previous.apply(native, arguments);
            var mode = runMode();
            if (mode === 1)
                delete global.ostrel_native;
            delete wx.customPromise;
            delete wx.onCustomEvent;
            delete wx.offCustomEvent;
            channel.makeReadOnly(wx);
            global.sharedCanvas = makeSharedCanvas();
            if (mode === 1)
                new ScriptModule("launcher").require("game.js");
            if (typeof native.onResume === "function")
                native.onResume();
        };
    }

    exports.ScriptModule = ScriptModule;
    exports.requireSubpackageEntry = requireSubpackageEntry;
    exports.loadSubpackage = loadSubpackage;
    exports.customPromise = customPromise;
    exports.onCustomEvent = onCustomEvent;
    exports.offCustomEvent = offCustomEvent;
    exports.installLaunch = installLaunch;
    exports.runMode = runMode;
});
