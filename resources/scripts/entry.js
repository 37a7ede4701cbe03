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

    function loadLayers(names) {
        names.forEach(function (name) {
            if (!hasModule(name))
                return;
            var globals = require(name);
            Object.keys(globals || {}).forEach(function (key) {
                window[key] = globals[key];
            });
        });
    }

    loadLayers(["audio", "blob", "xmlHttpRequest", "webSocket", "storage", "image"]);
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
    loadLayers(["document", "scriptElement", "anchorElement", "inputElements", "videoElement", "mainCanvas",
        "indexedDB"]);

    window.Event = events.Event;
    window.CustomEvent = events.CustomEvent;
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
