// Events and listeners: the Event class, the listener record of an object
// with its emitter, and the fire functions every event-carrying object of the
// layer uses. An event reaches only the object it is fired on; there is no
// propagation through a tree.

define("events", function (module, exports, require) {
    var extend = require("extend");

    function Event(type, init) {
        this.bubbles = false;
        this.cancelBubble = false;
        this.cancelable = false;
        this.target = null;
        this.timeStamp = null;
        this.type = type;
        if (init) {
            var self = this;
            Object.keys(init).forEach(function (key) {
                self[key] = init[key];
            });
        }
    }
    Event.prototype.initEvent = function (type, bubbles, cancelable) {
        this.type = type;
        this.bubbles = bubbles;
        this.cancelable = cancelable;
        this.timeStamp = null;
    };
    Event.prototype.preventDefault = function () { };
    Event.prototype.stopPropagation = function () { };
    Event.prototype.stopImmediatePropagation = function () { };
    Event.prototype.initMouseEvent = function () { };

    function CustomEvent(type, init) {
        Event.call(this, type, init);
    }
    extend(CustomEvent, Event);
    CustomEvent.prototype.initCustomEvent = function (type) {
        if (type)
            this.type = type;
    };

    function checkListener(listener) {
        var kind = typeof listener;
        if (kind !== "function" && kind !== "object")
            throw new Error("TypeError: Type error");
    }

    // Per type: nothing, one function stored bare, or an array in the order
    // the listeners were added. A listener added twice runs twice.
    function EventEmitter() {
        this.listeners = {};
    }
    EventEmitter.prototype.add = function (type, listener) {
        if (listener === null || listener === undefined)
            return;
        checkListener(listener);
        var entry = this.listeners[type];
        if (!entry)
            this.listeners[type] = typeof listener === "function" ? listener : [listener];
        else if (Array.isArray(entry))
            entry.push(listener);
        else
            this.listeners[type] = [entry, listener];
    };
    EventEmitter.prototype.remove = function (type, listener) {
        if (listener === null || listener === undefined)
            return;
        checkListener(listener);
        var entry = this.listeners[type];
        if (Array.isArray(entry)) {
            var index = entry.indexOf(listener);
            if (index >= 0)
                entry.splice(index, 1);
            if (entry.length === 0)
                this.listeners[type] = null;
        } else if (entry === listener) {
            this.listeners[type] = null;
        }
    };
    EventEmitter.prototype.hasAny = function () {
        var listeners = this.listeners;
        return Object.keys(listeners).some(function (type) { return !!listeners[type]; });
    };
    // A listener may add or remove listeners while the event runs: it works
    // on a copy.
    EventEmitter.prototype.emit = function (target, type, event) {
        var entry = this.listeners[type];
        if (!entry)
            return false;
        var list = Array.isArray(entry) ? entry.slice() : [entry];
        for (var i = 0; i < list.length; i++) {
            var listener = list[i];
            if (typeof listener === "function")
                listener.call(target, event);
            else if (listener && typeof listener.handleEvent === "function")
                listener.handleEvent(event);
        }
        return list.length > 0;
    };
    EventEmitter.prototype.clear = function (type) {
        if (type === undefined)
            this.listeners = {};
        else
            this.listeners[type] = null;
    };

    var records = new WeakMap();

    function recordFor(object) {
        var record = records.get(object);
        if (!record) {
            record = {};
            records.set(object, record);
        }
        if (!record.emitter)
            record.emitter = new EventEmitter();
        return record;
    }

    function addEventListener(type, listener) {
        recordFor(this).emitter.add(type, listener);
    }

    function removeEventListener(type, listener) {
        var record = records.get(this);
        if (record && record.emitter)
            record.emitter.remove(type, listener);
    }

    function dispatchEvent(event) {
        fireEventObject(this, event);
        return true;
    }

    function EventTarget(record) {
        if (record)
            records.set(this, record);
    }
    EventTarget.prototype.addEventListener = addEventListener;
    EventTarget.prototype.removeEventListener = removeEventListener;
    EventTarget.prototype.dispatchEvent = dispatchEvent;

    // The global object's functions are called bare as often as through
    // window: page code is strict, so a bare call has no receiver, and the
    // listeners then belong to the object the functions were installed on.
    function makeEventTarget(object) {
        object.addEventListener = function (type, listener) {
            return addEventListener.apply(this == null ? object : this, arguments);
        };
        object.removeEventListener = function (type, listener) {
            return removeEventListener.apply(this == null ? object : this, arguments);
        };
        object.dispatchEvent = function (event) {
            return dispatchEvent.call(this == null ? object : this, event);
        };
    }

    function dispatch(target, event, skipHandler) {
        event.target = target;
        var type = event.type;
        if (!skipHandler) {
            var name = "on" + type;
            var handler = target[name];
            // Without such a property an element's attribute of that name is its handler.
            if (!(name in target) && attributeHandlerLookup)
                handler = attributeHandlerLookup(target, name);
            if (typeof handler === "function")
                handler.call(target, event);
        }
        var record = records.get(target);
        if (record && record.emitter) {
            var emitter = record.emitter;
            if (type === "error" && !emitter.listeners.error && emitter.hasAny())
                console.error("unhandled error event", event);
            emitter.emit(target, type, event);
        }
        return true;
    }

    // Set by the node layer, which knows the element classes.
    var attributeHandlerLookup = null;

    function fireEventObject(target, event) {
        return dispatch(target, event, false);
    }

    function fireEvent(target, type, init, skipHandler) {
        return dispatch(target, new Event(type, init), !!skipHandler);
    }

    function fireEventLater(target, type, init) {
        setTimeout(function () {
            fireEvent(target, type, init);
        }, 0);
    }

    exports.Event = Event;
    exports.CustomEvent = CustomEvent;
    exports.EventEmitter = EventEmitter;
    exports.EventTarget = EventTarget;
    exports.makeEventTarget = makeEventTarget;
    exports.fireEvent = fireEvent;
    exports.fireEventLater = fireEventLater;
    exports.fireEventObject = fireEventObject;
    exports.listenerRecordOf = function (object) { return records.get(object); };
    exports.hasListeners = function (object, type) {
        var record = records.get(object);
        return !!(record && record.emitter && record.emitter.listeners[type]);
    };
    exports.dropListenerRecord = function (object) { records.delete(object); };
    exports.setAttributeHandlerLookup = function (lookup) { attributeHandlerLookup = lookup; };
});
