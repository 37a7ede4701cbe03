// localStorage and sessionStorage: two thin objects over the storage functions of ostrel_native.
// Each method passes its arguments on unchanged and returns the native answer (a localStorage
// write past the quota throws instead); there is no
// length, no key(index), no item properties and no storage event. The module exports the two
// window globals.

define("storage", function (module, exports, require) {
    var native = require("native");

    function LocalStorage() {}
    LocalStorage.prototype.getItem = function (key) { return native.localStorageGetItem(key); };
    // The native answer of a write the store could not keep (a full or read-only disk, a file
    // another program holds) is why, as a text: the write throws, naming it, and the store keeps
    // what it had.
    function unstored(method, what, why) {
        var failure = new Error("Failed to execute '" + method + "' on 'Storage': " + what
            + " could not be stored: " + why + ".");
        failure.name = "UnknownError";
        return failure;
    }

    // A write past the origin's quota is refused whole, as a browser refuses it.
    LocalStorage.prototype.setItem = function (key, value) {
        var answer = native.localStorageSetItem(key, value);
        if (answer === false) {
            var error = new Error("Failed to execute 'setItem' on 'Storage': Setting the value of '" + key
                + "' exceeded the quota.");
            error.name = "QuotaExceededError";
            error.code = 22;
            throw error;
        }
        if (typeof answer === "string")
            throw unstored("setItem", "The value of '" + key + "'", answer);
    };
    LocalStorage.prototype.removeItem = function (key) {
        var answer = native.localStorageRemoveItem(key);
        if (typeof answer === "string")
            throw unstored("removeItem", "The removal of '" + key + "'", answer);
    };
    LocalStorage.prototype.clear = function () {
        var answer = native.localStorageClear();
        if (typeof answer === "string")
            throw unstored("clear", "The clearing", answer);
    };

    function SessionStorage() {}
    SessionStorage.prototype.getItem = function (key) { return native.sessionStorageGetItem(key); };
    SessionStorage.prototype.setItem = function (key, value) { return native.sessionStorageSetItem(key, value); };
    SessionStorage.prototype.removeItem = function (key) { return native.sessionStorageRemoveItem(key); };
    SessionStorage.prototype.clear = function () { return native.sessionStorageClear(); };

    exports.localStorage = new LocalStorage();
    exports.sessionStorage = new SessionStorage();
});
