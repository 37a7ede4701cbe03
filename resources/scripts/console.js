// The console side of the page layer: encodeArgs turns the arguments of one
// console call into a record the host's console view can show (objects by
// reference, so cycles end), and the fallback console sends the page's lines
// to the native log on engines without the native console hook.

define("console", function (module, exports, require) {
    var native = require("native");
    var global = require("global");

    var MAX_OBJECTS = 100;
    var TYPED_ARRAYS = [
        "Int8Array", "Uint8Array", "Uint8ClampedArray", "Int16Array", "Uint16Array",
        "Int32Array", "Uint32Array", "Float32Array", "Float64Array"
    ];

    function constructorName(object) {
        try {
            var constructor = object.constructor;
            return constructor && typeof constructor.name === "string" ? constructor.name : "";
        } catch (e) {
            return "";
        }
    }

    function isA(object, name) {
        var constructor = global[name];
        return typeof constructor === "function" && object instanceof constructor;
    }

    function Encoder() {
        this.seen = new Map();
        this.records = [];
    }

    Encoder.prototype.value = function (value) {
        switch (typeof value) {
        case "undefined":
            return { t: 0 };
        case "boolean":
        case "number":
        case "string":
            return value;
        case "function":
            return { t: 4, v: value.name };
        case "bigint":
            return { t: 7, v: value.toString() };
        case "symbol":
            return { t: 8, v: Symbol.keyFor(value) };
        case "object":
            return value === null ? null : this.object(value);
        default:
            return { t: -1, v: String(value) };
        }
    };

    Encoder.prototype.object = function (object) {
        if (this.seen.has(object))
            return { t: 6, v: this.seen.get(object) };
        if (this.records.length >= MAX_OBJECTS)
            return -1;
        var record = {};
        var index = this.records.length;
        // Listed before its properties are read, so a property that leads back
        // to this object becomes a reference to it.
        this.records.push(record);
        this.seen.set(object, index);
        var onlyWritableOwn = this.describe(object, record);
        this.properties(object, record, onlyWritableOwn);
        return { t: 6, v: index };
    };

    // Fills the fields of the object's kind; answers whether only writable
    // own properties are to be listed (String objects, whose characters are
    // read-only own properties).
    Encoder.prototype.describe = function (object, record) {
        if (object instanceof String) {
            record.t = 3;
            record.v = String(object);
            return true;
        }
        if (object instanceof Number) {
            record.t = 2;
            record.v = Number(object);
        } else if (object instanceof Boolean) {
            record.t = 1;
            record.v = object.valueOf();
        } else if (object instanceof Error) {
            record.t = 20;
            record.n = constructorName(object);
            record.m = object.message;
            record.s = object.stack;
        } else if (object instanceof Date) {
            record.t = 4;
            record.v = object.getTime();
        } else if (object instanceof RegExp) {
            record.t = 5;
            record.s = object.source;
            record.f = object.flags;
        } else if (Array.isArray(object)) {
            record.t = 10;
            record.l = object.length;
        } else if (object instanceof ArrayBuffer) {
            record.t = 30;
            record.l = object.byteLength;
        } else if (typeof DataView === "function" && object instanceof DataView) {
            record.t = 40;
        } else if (isA(object, "Set")) {
            record.t = 11;
            record.s = object.size;
        } else if (isA(object, "Map")) {
            record.t = 12;
            record.s = object.size;
        } else if (isA(object, "WeakSet")) {
            record.t = 13;
        } else if (isA(object, "WeakMap")) {
            record.t = 14;
        } else {
            for (var i = 0; i < TYPED_ARRAYS.length; i++) {
                if (isA(object, TYPED_ARRAYS[i])) {
                    record.t = 31 + i;
                    record.l = object.length;
                    return false;
                }
            }
            var name = constructorName(object);
            if (name && name !== "Object")
                record.n = name;
        }
        return false;
    };

    Encoder.prototype.properties = function (object, record, onlyWritableOwn) {
        var properties = {};
        var any = false;
        for (var key in object) {
            if (onlyWritableOwn) {
                var descriptor = Object.getOwnPropertyDescriptor(object, key);
                if (!descriptor || !descriptor.writable)
                    continue;
            }
            var encoded;
            try {
                encoded = this.value(object[key]);
            } catch (error) {
                encoded = "[Exception: " + (error && error.message) + "]";
            }
            properties[key] = encoded;
            any = true;
        }
        if (any)
            record.p = properties;
    };

    exports.encodeArgs = function () {
        var encoder = new Encoder();
        var encoded = [];
        for (var i = 0; i < arguments.length; i++)
            encoded.push(encoder.value(arguments[i]));
        var result = { a: encoded };
        if (encoder.records.length > 0)
            result.o = encoder.records;
        return result;
    };

    // Levels of debug, info, log, warn and error in the native log.
    var LEVELS = { debug: 0, info: 1, log: 1, warn: 2, error: 3 };

    function lineOf(args) {
        return args.length > 1 ? Array.prototype.join.call(args, " ") : String(args[0]);
    }

    exports.installFallback = function (console) {
        if (native.nativeConsole || native.jsinspector || !console)
            return;
        Object.keys(LEVELS).forEach(function (name) {
            var replaced = console[name];
            console[name] = function () {
                native.log(LEVELS[name], lineOf(arguments));
                if (typeof replaced === "function")
                    return replaced.apply(console, arguments);
            };
        });
        var replacedAssert = console.assert;
        console.assert = function (condition) {
            if (arguments.length === 0 || !condition) {
                var text = "Assertion failed:";
                for (var i = 1; i < arguments.length; i++)
                    text += " " + arguments[i];
                native.log(3, text);
                if (typeof replacedAssert === "function")
                    return replacedAssert.apply(console, arguments);
            }
        };
    };
});
