// The entry module: loads the layers in order, sets the window's globals and
// defines launch, which gives the page its location once the entry page has
// been fetched.
//
// The layers of the DOM, network, storage and media parts of the runtime join
// the bundle as files of their own. Each such module exports the window
// globals it provides as the own properties of its exports; a module not (yet)
// in the bundle is skipped.

define("entry", function (module, exports, require) {
    var native = require("native");
    var window = require("global");
    require("extend");

    // The class, storage and indexedDB globals go on the window together, after the DOM
    // layers, in this order; a page that lists the window's properties sees them so.
    var LATE_GLOBALS = ["Audio", "Blob", "XMLHttpRequest", "WebSocket", "Event", "CustomEvent", "Image",
        "HTMLImageElement", "ImageData", "localStorage", "sessionStorage", "indexedDB"];
    var lateGlobals = {};

    function loadLayers(names, collect) {
        names.forEach(function (name) {
            if (!hasModule(name))
                return;
            var globals = require(name);
            Object.keys(globals || {}).forEach(function (key) {
                if (collect)
                    lateGlobals[key] = globals[key];
                else
                    window[key] = globals[key];
            });
        });
    }

    function setLateGlobals() {
        var names = LATE_GLOBALS.concat(Object.keys(lateGlobals).filter(function (key) {
            return LATE_GLOBALS.indexOf(key) < 0;
        }));
        names.forEach(function (key) {
            if (Object.prototype.hasOwnProperty.call(lateGlobals, key))
                window[key] = lateGlobals[key];
        });
    }

    loadLayers(["audio", "blob", "xmlHttpRequest", "webSocket", "storage", "image", "webgl", "canvas2d"], true);
    if (hasModule("nativeDisplay"))
        require("nativeDisplay");
    var events = require("events");
    var Location = require("location");
    var installer = require("installer");

    ["Node", "Text", "HTMLElement", "HTMLAnchorElement", "HTMLCanvasElement", "HTMLVideoElement",
        "HTMLInputElement", "HTMLTextAreaElement", "HTMLScriptElement"].forEach(function (name) {
        if (native[name] !== undefined)
            window[name] = native[name];
    });

    if (hasModule("node"))
        require("node");
    require("window");
    loadLayers(["document", "scriptElement", "anchorElement", "inputElements", "videoElement", "mainCanvas"]);
    loadLayers(["indexedDB"], true);

    lateGlobals.Event = events.Event;
    lateGlobals.CustomEvent = events.CustomEvent;
    setLateGlobals();
    installer.install(window);

    if (window.nativeRender === true && hasModule("nativeDisplay")) {
        var display = require("nativeDisplay");
        native.NativeRenderSurface = display.NativeRenderSurface;
        native.NativeDisplayObject = display.NativeDisplayObject;
        native.nrCreateArmatureDisplay = display.nrCreateArmatureDisplay;
    }

    window.window = window;
    if (window.document && typeof window.document === "object") {
        Object.defineProperty(window.document, "location", {
            get: function () { return window.location; },
            configurable: true
        });
    }

    native.launch = function (url) {
        if (url !== undefined && url !== null)
            window.location = new Location(url);
    };
});
