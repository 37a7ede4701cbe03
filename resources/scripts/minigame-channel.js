// The foundation of the mini-game layer: the listener table every event passes
// through, the answer functions an API call reports with (success, fail,
// complete and errMsg), the read-only locking of API functions, and the
// channel through which page-side objects talk to their counterparts in the
// host over the bridge. The host's messages come in through invokeCallback.

define("runtimeChannel", function (module, exports, require) {
    var native = require("native");
    var timers = require("timers");
    var global = require("global");

    function consoleError() {
        var console = global.console;
        if (console && typeof console.error === "function")
            console.error.apply(console, arguments);
    }

    // type -> one listener or an array of them, in the order they were added.
    function RuntimeEventEmitter() {
        this._events = null;
    }

    RuntimeEventEmitter.prototype.on = function (type, listener) {
        if (typeof type === "function")
            throw new Error("event type undefined");
        if (typeof listener !== "function")
            throw new Error("on only accepts instances of Function");
        if (!this._events)
            this._events = Object.create(null);
        var existing = this._events[type];
        if (!existing)
            this._events[type] = listener;
        else if (typeof existing === "function")
            this._events[type] = [existing, listener];
        else
            existing.push(listener);
        return this;
    };

    RuntimeEventEmitter.prototype.off = function (type, listener) {
        if (typeof listener !== "function") {
            if (listener)
                throw new Error("off only takes instances of Function");
            this.clear(type);
            return this;
        }
        var existing = this._events ? this._events[type] : null;
        if (!existing)
            return this;
        if (typeof existing === "function") {
            if (existing === listener)
                delete this._events[type];
            return this;
        }
        var index = existing.indexOf(listener);
        if (index >= 0) {
            existing.splice(index, 1);
            if (existing.length === 0)
                delete this._events[type];
        }
        return this;
    };

    // The listeners of the type as the walk sees them: a copy, so that listeners added or
    // removed meanwhile count from the next walk on.
    RuntimeEventEmitter.prototype._listeners = function (type) {
        var existing = this._events ? this._events[type] : null;
        if (!existing)
            return null;
        if (typeof existing === "function")
            return [existing];
        return existing.length > 1 ? existing.slice() : existing;
    };

    function noListener(type) {
        if (type === "error")
            consoleError("unhandled error event", type);
        return false;
    }

    // A listener that throws ends the walk: its exception leaves emit.
    RuntimeEventEmitter.prototype.emit = function (type) {
        var listeners = this._listeners(type);
        if (!listeners || listeners.length === 0)
            return noListener(type);
        var args = Array.prototype.slice.call(arguments, 1, 3);
        for (var i = 0; i < listeners.length; i++)
            listeners[i].apply(listeners[i], args);
        return true;
    };

    RuntimeEventEmitter.prototype.forEach = function (type, visitor) {
        var listeners = this._listeners(type);
        if (!listeners || listeners.length === 0)
            return noListener(type);
        for (var i = 0; i < listeners.length; i++)
            visitor(listeners[i]);
        return true;
    };

    RuntimeEventEmitter.prototype.clear = function (type) {
        if (type === undefined)
            this._events = null;
        else if (this._events)
            this._events[type] = null;
    };

    // Answer conventions.

    function isObject(value) {
        return value !== null && typeof value === "object";
    }

    function answer(options, result, apiName, suffix, callbackName) {
        if (!isObject(options))
            return;
        if (typeof result === "string") {
            result = { errMsg: result + ":" + suffix };
        } else {
            if (!isObject(result))
                result = {};
            if (typeof result.errMsg !== "string" || result.errMsg === "")
                result.errMsg = apiName ? apiName + ":" + suffix : suffix;
        }
        if (typeof options[callbackName] === "function")
            options[callbackName](result);
        if (typeof options.complete === "function")
            options.complete(result);
    }

    function callSuccess(options, result, apiName) {
        answer(options, result, apiName, "ok", "success");
    }

    function callFail(options, result, apiName) {
        answer(options, result, apiName, "fail", "fail");
    }

    function callLater(options, callbackName, call, result, apiName) {
        if (!isObject(options))
            return;
        if (typeof options[callbackName] !== "function" && typeof options.complete !== "function")
            return;
        timers.setTimeout(function () { call(options, result, apiName); }, 0);
    }

    function callSuccessAsync(options, result, apiName) {
        callLater(options, "success", callSuccess, result, apiName);
    }

    function callFailAsync(options, result, apiName) {
        callLater(options, "fail", callFail, result, apiName);
    }

    function checkStringParam(apiName, options, key) {
        var value = isObject(options) ? options[key] : undefined;
        if (typeof value === "string")
            return true;
        callFail(options, "parameter." + key + " should be String instead of " + typeof value, apiName);
        return false;
    }

    // Read-only locking.

    function makeReadOnly(object) {
        var names = [];
        for (var name in object) {
            if (typeof object[name] === "function")
                names.push(name);
        }
        names.forEach(function (name) {
            var value = object[name];
            delete object[name];
            Object.defineProperty(object, name, {
                get: function () { return value; },
                set: function () { consoleError("try to set readonly", name); },
                enumerable: true,
                configurable: true
            });
        });
        return object;
    }

    function makePrototypeReadOnly(constructor) {
        return makeReadOnly(constructor.prototype);
    }

    function defineFixedProperty(object, name, value) {
        Object.defineProperty(object, name, {
            get: function () { return value; },
            set: function () {},
            enumerable: true,
            configurable: true
        });
    }

    // The channel.

    var lastId = 0;
    var objectsById = new Map();
    var objectsByOwner = new WeakMap();
    var globalListeners = new RuntimeEventEmitter();

    function sendToHost(functionName, payload) {
        var value = payload === undefined ? "" : JSON.stringify(payload);
        native.sendInfoToPlugin(JSON.stringify({ functionName: functionName, value: value }));
    }

    function RuntimeObject(type, owner) {
        this.type = type;
        this.id = ++lastId;
        this.listeners = new RuntimeEventEmitter();
        this.destroyed = false;
        this.owner = owner;
    }

    RuntimeObject.prototype.announce = function (data) {
        sendToHost("RTObjCreate", { type: this.type, obj: this.id, data: isObject(data) ? data : {} });
    };

    RuntimeObject.prototype.send = function (cmd, data) {
        sendToHost("RTObjMsg", { obj: this.id, cmd: cmd, data: isObject(data) ? data : {} });
    };

    RuntimeObject.prototype.deliver = function (cmd, data) {
        this.listeners.emit(cmd, data);
    };

    RuntimeObject.prototype.destroy = function () {
        if (this.destroyed)
            return;
        this.listeners.clear();
        objectsById.delete(this.id);
        if (isObject(this.owner) || typeof this.owner === "function")
            objectsByOwner.delete(this.owner);
        this.destroyed = true;
        sendToHost("RTObjDestroy", { obj: this.id });
    };

    function createRuntimeObject(type, owner) {
        var object = new RuntimeObject(type, owner);
        objectsById.set(object.id, object);
        if (isObject(owner) || typeof owner === "function")
            objectsByOwner.set(owner, object);
        return object;
    }

    function runtimeObjectOf(owner) {
        if (!isObject(owner) && typeof owner !== "function")
            return undefined;
        return objectsByOwner.get(owner);
    }

    function onRuntimeEvent(type, listener) {
        globalListeners.on(type, listener);
    }

    function offRuntimeEvent(type, listener) {
        globalListeners.off(type, listener);
    }

    function emitRuntimeEvent() {
        return globalListeners.emit.apply(globalListeners, arguments);
    }

    // A one-shot host call: the host's first "success" or "fail" answers the options and
    // ends the object; a later answer finds nothing.
    function RuntimeCall(type, options) {
        if (!isObject(options))
            options = {};
        var object = createRuntimeObject(type, this);
        object.listeners.on("success", function (data) {
            if (typeof options.success === "function")
                options.success(data);
            if (typeof options.complete === "function")
                options.complete(data);
            object.destroy();
        });
        object.listeners.on("fail", function (data) {
            if (typeof options.fail === "function")
                options.fail(data);
            if (typeof options.complete === "function")
                options.complete(data);
            object.destroy();
        });
        object.announce(options);
    }

    function answerGlobalEvent(payload) {
        var results = [];
        globalListeners.forEach(payload.cmd, function (listener) {
            var result;
            try {
                result = listener(payload.data);
            } catch (error) {
                result = undefined;
            }
            results.push(result);
        });
        sendToHost("RTGlobalCallback", { cmd: payload.cmd, id: payload.id, ret: results });
    }

    // The host-to-page entry. Both parses throw on text that is not JSON: the engine
    // reports that as an uncaught error and nothing is delivered.
    native.invokeCallback = function (text) {
        var message = JSON.parse(text);
        var payload = JSON.parse(message.value);
        if (message.functionName === "RTObjMsg") {
            var object = isObject(payload) ? objectsById.get(payload.obj) : undefined;
            if (object)
                object.deliver(payload.cmd, payload.data);
        } else if (message.functionName === "RTGlobalEvent" && isObject(payload)) {
            if (payload.id !== undefined)
                answerGlobalEvent(payload);
            else
                emitRuntimeEvent(payload.cmd, payload.data);
        }
    };

    exports.RuntimeEventEmitter = RuntimeEventEmitter;
    exports.callSuccess = callSuccess;
    exports.callFail = callFail;
    exports.callSuccessAsync = callSuccessAsync;
    exports.callFailAsync = callFailAsync;
    exports.checkStringParam = checkStringParam;
    exports.makeReadOnly = makeReadOnly;
    exports.makePrototypeReadOnly = makePrototypeReadOnly;
    exports.defineFixedProperty = defineFixedProperty;
    exports.createRuntimeObject = createRuntimeObject;
    exports.runtimeObjectOf = runtimeObjectOf;
    exports.onRuntimeEvent = onRuntimeEvent;
    exports.offRuntimeEvent = offRuntimeEvent;
    exports.emitRuntimeEvent = emitRuntimeEvent;
    exports.RuntimeCall = RuntimeCall;
    exports.sendToHost = sendToHost;
    exports.consoleError = consoleError;
});
