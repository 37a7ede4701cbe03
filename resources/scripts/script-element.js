// Script elements that a page makes and appends: they load when added, or,
// when they had nothing to load then, as soon as "src" or "innerHTML" is set.

define("scriptElement", function (module, exports, require) {
    var native = require("native");
    var events = require("events");
    var HTMLScriptElement = native.HTMLScriptElement;
    if (!HTMLScriptElement || !HTMLScriptElement.prototype)
        return;

    function fail(element, error) {
        error = error || {};
        console.error("Downloading " + error.url + " FAILED. errorCode: " + error.code);
        events.fireEvent(element, "error");
    }

    function loadElement(element) {
        var source = element.src || element.getAttribute("src");
        if (source) {
            var status = 0;
            native.loadResource(source, {
                onHeader: function (headers, code) {
                    status = code;
                },
                onSuccess: function (result) {
                    if (status !== 200) {
                        fail(element, { url: result, code: status });
                        return;
                    }
                    native.require(result);
                    events.fireEvent(element, "load");
                },
                onError: function (text) {
                    var error;
                    try {
                        error = JSON.parse(text);
                    } catch (e) {
                        error = {};
                    }
                    fail(element, error);
                }
            });
            return true;
        }
        var text = element.text || element.getAttribute("text");
        if (text) {
            native.requireSource(text, "index");
            events.fireEventLater(element, "load");
            return true;
        }
        return false;
    }

    HTMLScriptElement.prototype.onAddToDocument = function () {
        if (loadElement(this))
            return;
        var element = this;
        var source;
        Object.defineProperty(element, "src", {
            get: function () { return source; },
            set: function (value) {
                source = value;
                loadElement(element);
            },
            configurable: true
        });
        Object.defineProperty(element, "innerHTML", {
            get: function () { return element.text; },
            set: function (value) {
                element.text = value;
                loadElement(element);
            },
            configurable: true
        });
    };
});
