// The page's Promise. Callbacks run from a job queue flushed by a 1 ms timer,
// never synchronously. Every rejection nobody has taken the outcome of yet is
// kept in the pending-rejection map; tickPendingReject, which the frame loop
// calls once per frame, reports what is still there, so a rejection that gets
// a handler before the next frame is never reported.

define("promise", function (module, exports, require) {
    var native = require("native");
    var global = require("global");
    var timers = require("timers");

    var NativePromise = global.Promise;
    var PROMISE_ID = Math.random().toString(36).substring(2);
    var FULFILLED = 1;
    var REJECTED = 2;

    var promiseCounter = 0;
    var pendingRejections = new Map();

    // Pairs (callback, argument) in one flat array.
    var queue = new Array(1000);
    var queueLength = 0;

    function flush() {
        for (var i = 0; i < queueLength; i += 2) {
            var callback = queue[i];
            var argument = queue[i + 1];
            queue[i] = undefined;
            queue[i + 1] = undefined;
            callback(argument);
        }
        queueLength = 0;
    }

    function asap(callback, argument) {
        queue[queueLength] = callback;
        queue[queueLength + 1] = argument;
        queueLength += 2;
        if (queueLength === 2)
            timers.setTimeout(flush, 1);
    }

    function noop() { }

    function isObjectOrFunction(x) {
        var type = typeof x;
        return x !== null && (type === "object" || type === "function");
    }

    function makePromise(promise) {
        promise[PROMISE_ID] = promiseCounter++;
        promise._state = undefined;
        promise._result = undefined;
        promise._subscribers = [];
        promise._handled = false;
    }

    // Whoever takes a promise's outcome handles its rejection.
    function takeOutcome(promise) {
        promise._handled = true;
        if (promise._state === REJECTED)
            pendingRejections.delete(promise);
    }

    function errorFrom(reason) {
        if (reason instanceof Error)
            return reason;
        try {
            return new Error(reason);
        } catch (e) {
            return new Error("a rejection whose reason has no text");
        }
    }

    function fulfill(promise, value) {
        if (promise._state !== undefined)
            return;
        promise._result = value;
        promise._state = FULFILLED;
        if (promise._subscribers.length !== 0)
            asap(publish, promise);
    }

    function reject(promise, reason) {
        if (promise._state !== undefined)
            return;
        promise._result = reason;
        promise._state = REJECTED;
        if (!promise._handled)
            pendingRejections.set(promise, { reason: reason, stack: errorFrom(reason) });
        asap(publish, promise);
    }

    function subscribe(parent, child, onFulfillment, onRejection) {
        var subscribers = parent._subscribers;
        var length = subscribers.length;
        subscribers.push(child, onFulfillment, onRejection);
        if (length === 0 && parent._state)
            asap(publish, parent);
    }

    function publish(promise) {
        var subscribers = promise._subscribers;
        var settled = promise._state;
        if (subscribers.length === 0)
            return;
        var result = promise._result;
        for (var i = 0; i < subscribers.length; i += 3) {
            var child = subscribers[i];
            var callback = subscribers[i + settled];
            if (child)
                invokeCallback(settled, child, callback, result);
            else
                callback(result);
        }
        subscribers.length = 0;
    }

    function invokeCallback(settled, child, callback, result) {
        var hasCallback = typeof callback === "function";
        var value = result;
        var succeeded = true;
        var error;
        if (hasCallback) {
            try {
                value = callback(result);
            } catch (e) {
                succeeded = false;
                error = e;
            }
            if (child === value) {
                reject(child, new TypeError("A promises callback cannot return that same promise."));
                return;
            }
        }
        if (child._state !== undefined)
            return;
        if (hasCallback && succeeded)
            resolve(child, value);
        else if (!succeeded)
            reject(child, error);
        else if (settled === FULFILLED)
            fulfill(child, value);
        else
            reject(child, value);
    }

    function handleOwnThenable(promise, thenable) {
        takeOutcome(thenable);
        if (thenable._state === FULFILLED)
            fulfill(promise, thenable._result);
        else if (thenable._state === REJECTED)
            reject(promise, thenable._result);
        else
            subscribe(thenable, undefined,
                function (value) { resolve(promise, value); },
                function (reason) { reject(promise, reason); });
    }

    function handleForeignThenable(promise, thenable, then) {
        asap(function () {
            var sealed = false;
            try {
                then.call(thenable, function (value) {
                    if (sealed)
                        return;
                    sealed = true;
                    if (thenable !== value)
                        resolve(promise, value);
                    else
                        fulfill(promise, value);
                }, function (reason) {
                    if (sealed)
                        return;
                    sealed = true;
                    reject(promise, reason);
                });
            } catch (error) {
                if (!sealed) {
                    sealed = true;
                    reject(promise, error);
                }
            }
        });
    }

    function handleMaybeThenable(promise, value, then) {
        if (value.constructor === promise.constructor && then === Promise.prototype.then
            && value.constructor.resolve === promiseResolve)
            handleOwnThenable(promise, value);
        else if (then === undefined)
            fulfill(promise, value);
        else if (typeof then === "function")
            handleForeignThenable(promise, value, then);
        else
            fulfill(promise, value);
    }

    function resolve(promise, value) {
        if (promise === value) {
            reject(promise, new TypeError("You cannot resolve a promise with itself"));
        } else if (isObjectOrFunction(value)) {
            var then;
            try {
                then = value.then;
            } catch (error) {
                reject(promise, error);
                return;
            }
            handleMaybeThenable(promise, value, then);
        } else {
            fulfill(promise, value);
        }
    }

    function Promise(resolver) {
        if (resolver === noop) {
            makePromise(this);
            return;
        }
        if (typeof resolver !== "function")
            throw new TypeError("You must pass a resolver function as the first argument to the promise constructor");
        if (!(this instanceof Promise))
            throw new TypeError("Failed to construct 'Promise': Please use the 'new' operator, this object constructor cannot be called as a function.");
        makePromise(this);
        var promise = this;
        try {
            resolver(function (value) { resolve(promise, value); }, function (reason) { reject(promise, reason); });
        } catch (error) {
            reject(promise, error);
        }
    }

    function newChild(constructor) {
        var child = new constructor(noop);
        if (child[PROMISE_ID] === undefined)
            makePromise(child);
        return child;
    }

    Promise.prototype.then = function (onFulfillment, onRejection) {
        var parent = this;
        var child = newChild(parent.constructor);
        takeOutcome(parent);
        var state = parent._state;
        if (state) {
            var callback = state === FULFILLED ? onFulfillment : onRejection;
            asap(function () { invokeCallback(state, child, callback, parent._result); });
        } else {
            subscribe(parent, child, onFulfillment, onRejection);
        }
        return child;
    };

    Promise.prototype["catch"] = function (onRejection) {
        return this.then(null, onRejection);
    };

    Promise.prototype["finally"] = function (callback) {
        var constructor = this.constructor;
        if (typeof callback !== "function")
            return this.then(callback, callback);
        return this.then(function (value) {
            return constructor.resolve(callback()).then(function () { return value; });
        }, function (reason) {
            return constructor.resolve(callback()).then(function () { throw reason; });
        });
    };

    function promiseResolve(object) {
        var Constructor = this;
        if (object && typeof object === "object" && object.constructor === Constructor)
            return object;
        var promise = newChild(Constructor);
        resolve(promise, object);
        return promise;
    }

    Promise.resolve = promiseResolve;

    Promise.reject = function (reason) {
        var promise = newChild(this);
        reject(promise, reason);
        return promise;
    };

    Promise.race = function (entries) {
        var Constructor = this;
        if (!Array.isArray(entries)) {
            return new Constructor(function (_, rejectRace) {
                rejectRace(new TypeError("You must pass an array to race."));
            });
        }
        return new Constructor(function (resolveRace, rejectRace) {
            for (var i = 0; i < entries.length; i++)
                Constructor.resolve(entries[i]).then(resolveRace, rejectRace);
        });
    };

    Promise.all = function (entries) {
        var Constructor = this;
        var aggregate = newChild(Constructor);
        if (!Array.isArray(entries)) {
            reject(aggregate, new Error("Array Methods must be provided an Array"));
            return aggregate;
        }
        var length = entries.length;
        var remaining = length;
        var results = new Array(length);

        function settledAt(state, index, value) {
            if (aggregate._state !== undefined)
                return;
            if (state === REJECTED) {
                reject(aggregate, value);
                return;
            }
            remaining--;
            results[index] = value;
            if (remaining === 0)
                fulfill(aggregate, results);
        }

        function willSettleAt(promise, index) {
            takeOutcome(promise);
            subscribe(promise, undefined,
                function (value) { settledAt(FULFILLED, index, value); },
                function (reason) { settledAt(REJECTED, index, reason); });
        }

        function eachEntry(entry, index) {
            var constructorResolve = Constructor.resolve;
            if (constructorResolve !== promiseResolve) {
                willSettleAt(constructorResolve.call(Constructor, entry), index);
                return;
            }
            var then;
            var error;
            var failed = false;
            try {
                then = entry.then;
            } catch (e) {
                failed = true;
                error = e;
            }
            if (then === Promise.prototype.then && entry._state !== undefined) {
                takeOutcome(entry);
                settledAt(entry._state, index, entry._result);
            } else if (typeof then !== "function") {
                settledAt(FULFILLED, index, entry);
            } else if (Constructor === Promise) {
                var follower = newChild(Constructor);
                if (failed)
                    reject(follower, error);
                else
                    handleMaybeThenable(follower, entry, then);
                willSettleAt(follower, index);
            } else {
                willSettleAt(new Constructor(function (resolveEntry) { resolveEntry(entry); }), index);
            }
        }

        if (length === 0) {
            fulfill(aggregate, results);
            return aggregate;
        }
        for (var i = 0; aggregate._state === undefined && i < length; i++)
            eachEntry(entries[i], i);
        return aggregate;
    };

    // Promises of this implementation are also instances of the engine's own
    // class, for code that tests with instanceof.
    if (typeof NativePromise === "function")
        Object.setPrototypeOf(Promise.prototype, NativePromise.resolve());

    function tickPendingReject() {
        if (pendingRejections.size === 0)
            return;
        var entries = Array.from(pendingRejections.entries());
        for (var i = 0; i < entries.length; i++) {
            var promise = entries[i][0];
            var record = entries[i][1];
            if (!pendingRejections.has(promise))
                continue;
            // Out of the map before anything is called: a report that throws
            // must not bring the same rejection back every frame.
            pendingRejections.delete(promise);
            native.uncaughtPromise(promise, record.stack);
            if (typeof native.onUncaughtReject === "function")
                native.onUncaughtReject(promise, record.reason);
        }
    }

    exports.Promise = Promise;
    exports.tickPendingReject = tickPendingReject;
});
