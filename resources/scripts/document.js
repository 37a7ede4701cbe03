// The document object over the native DomParser: element searches that give
// found elements their style, createElement, and the ready-state sequence
// that native code starts with ostrel_native.onHtmlLoaded.

define("document", function (module, exports, require) {
    var native = require("native");
    var window = require("global");
    var events = require("events");
    var Style = require("style").Style;

    function parser() {
        return native.DomParser;
    }

    function withStyle(element) {
        if (element && typeof element === "object" && !element.style)
            element.style = new Style(element);
        return element;
    }

    function elementList(array) {
        array = Array.isArray(array) ? array : [];
        array.forEach(withStyle);
        var list = Object.create(array);
        list.length = array.length;
        list.item = function (index) { return array[index]; };
        return list;
    }

    function search(name) {
        return function (text) {
            var dom = parser();
            return elementList(dom ? dom[name](text) : []);
        };
    }

    function Document() {
        this.readyState = "loading";
        this.documentElement = window;
        this.visibilityState = "visible";
        this.hidden = false;
        this.style = new Style(this);
        this.cookie = "";
        this._head = null;
        this._body = null;
    }
    if (native.Node && native.Node.prototype)
        Document.prototype = Object.create(native.Node.prototype, {
            constructor: { value: Document, writable: true, configurable: true }
        });

    function firstCached(document, field, tag) {
        if (!document[field]) {
            var found = document.getElementsByTagName(tag);
            document[field] = found.length > 0 ? found[0] : null;
        }
        return document[field];
    }

    Object.defineProperties(Document.prototype, {
        head: { get: function () { return firstCached(this, "_head", "head"); }, configurable: true },
        body: { get: function () { return firstCached(this, "_body", "body"); }, configurable: true },
        URL: { get: function () { return window.location ? window.location.href : undefined; }, configurable: true },
        scripts: { get: function () { return this.getElementsByTagName("script"); }, configurable: true }
    });

    Document.prototype.querySelector = function (text) {
        var dom = parser();
        var element = dom ? dom.querySelector(text) : undefined;
        if (!element)
            return undefined;
        withStyle(element);
        if (typeof element.getContext === "function" && !element.glContext && typeof element.nativeDomInit === "function")
            element.nativeDomInit();
        return element;
    };
    Document.prototype.querySelectorAll = search("querySelectorAll");
    Document.prototype.getElementsByTagName = search("getElementsByTagName");
    Document.prototype.getElementsByName = search("getElementsByName");
    Document.prototype.getElementsByClassName = search("getElementsByClassName");
    Document.prototype.getElementById = function (id) {
        var dom = parser();
        return withStyle(dom ? dom.getElementById(id) : undefined);
    };
    Document.prototype.write = function (text) {
        var dom = parser();
        if (dom && text)
            dom.write(text);
    };
    Document.prototype.createElement = function (name) {
        var dom = parser();
        var element = dom ? dom.createElement(String(name).toLowerCase()) : null;
        if (!element || typeof element !== "object")
            return element;
        element.style = new Style(element);
        if (typeof element.nativeDomInit === "function")
            element.nativeDomInit();
        return element;
    };
    Document.prototype.createElementNS = function (namespace, name) {
        return this.createElement(name);
    };
    Document.prototype.createEvent = function (kind) {
        if (String(kind).toLowerCase() === "customevent")
            return new events.CustomEvent("");
        return new events.Event("");
    };

    var document = new Document();

    function setReadyState(state) {
        if (document.readyState === state)
            return;
        document.readyState = state;
        events.fireEvent(document, "readystatechange");
    }

    native.onHtmlLoaded = function () {
        console.log("onHtmlLoaded");
        setReadyState("interactive");
        events.fireEvent(document, "DOMContentLoaded", {}, true);
        events.fireEvent(window, "DOMContentLoaded", {}, true);
        setReadyState("complete");
        events.fireEvent(window, "load");
    };

    exports.document = document;
});
