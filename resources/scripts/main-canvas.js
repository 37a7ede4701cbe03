// The canvas element as the page sees it: the first canvas put into the
// document becomes the screen canvas, whose style size, position and rotation
// drive the native display, and every canvas with touch or click listeners
// receives the native touch events.

define("mainCanvas", function (module, exports, require) {
    var native = require("native");
    var events = require("events");
    var touch = require("touch");
    var extend = require("extend");
    var window = require("global");

    var HTMLCanvasElement = native.HTMLCanvasElement;
    if (!HTMLCanvasElement || typeof HTMLCanvasElement.prototype !== "object")
        return;
    var proto = HTMLCanvasElement.prototype;

    // The 2D layer keeps the record of the main canvas (markMainCanvas, createCanvas).
    if (hasModule("canvas2d"))
        require("canvas2d");

    var screenCanvas = null;

    proto.getBoundingClientRect = function () {
        var left = native.getCanvasStyleLeft();
        var top = native.getCanvasStyleTop();
        return {
            x: left, left: left, y: top, top: top,
            width: native.getCanvasStyleWidth(), height: native.getCanvasStyleHeight(),
            bottom: 0, right: 0
        };
    };

    // Only a quarter turn changes the screen; half and full turns look the same to the display.
    function onTransformChanged(text) {
        text = String(text);
        if (text === "")
            return;
        if (text.indexOf("rotate(") === 0) {
            var angle = parseInt(text.substring(7, text.indexOf("deg)")), 10);
            // An angle that does not parse turns nothing.
            if (angle !== angle)
                return;
            if (angle < 0)
                angle += 360;
            if (angle % 180 !== 0) {
                this.transformText = text;
                native.setCanvasStyleTransform(0, 1, -1, 0, 0, 0);
            }
            return;
        }
        if (text.indexOf("matrix") === 0) {
            this.transformText = text;
            // The native side converts the pieces to numbers.
            native.setCanvasStyleTransform.apply(native, text.substring(7, text.length - 1).split(","));
        }
    }

    proto.onAddToDocument = function () {
        if (screenCanvas || !native.markMainCanvas(this))
            return;
        screenCanvas = this;
        this.getStyleWidth = function () { return native.getCanvasStyleWidth(); };
        this.getStyleHeight = function () { return native.getCanvasStyleHeight(); };
        this.onWidthChanged = function (value) { native.setCanvasStyleWidth(value); };
        this.onHeightChanged = function (value) { native.setCanvasStyleHeight(value); };
        this.onTopChanged = function (value) { native.setCanvasStyleTop(value); };
        this.onLeftChanged = function (value) { native.setCanvasStyleLeft(value); };
        this.onTransformChanged = onTransformChanged;
        // Engines size and place their canvas before the page appends it.
        if (this.style && typeof this.style.tellOwnerBox === "function")
            this.style.tellOwnerBox();
        var context = this.glContext;
        if (context && typeof context.drawToDrawingBuffer === "function")
            context.drawToDrawingBuffer();
        var parent = this.parentNode;
        this.parentElement = parent;
        if (parent && typeof parent.getBoundingClientRect === "function") {
            var rect = parent.getBoundingClientRect();
            if (rect) {
                parent.clientWidth = rect.width;
                parent.clientHeight = rect.height;
            }
        }
    };

    // The CSS box, as a browser answers it: the size the style gave, else the canvas's own
    // size in CSS pixels. The screen canvas's box is the one the display holds.
    function clientSize(canvas, wide) {
        if (canvas === screenCanvas)
            return wide ? native.getCanvasStyleWidth() : native.getCanvasStyleHeight();
        var style = canvas.style;
        var given = 0;
        if (style && typeof style.givenWidth === "function")
            given = wide ? style.givenWidth() : style.givenHeight();
        return given || (wide ? canvas.width : canvas.height);
    }
    Object.defineProperty(proto, "clientWidth", {
        configurable: true, get: function () { return clientSize(this, true); }
    });
    Object.defineProperty(proto, "clientHeight", {
        configurable: true, get: function () { return clientSize(this, false); }
    });

    proto.focus = function () { };

    // The game engine's frame-statistics panel would draw over the game with
    // the engine's own text; the native board shows the figures, and the
    // panel's lines go to the board's log instead. The engine is a page script,
    // so it may arrive after the first canvas: each canvas tries until one
    // replacement is made.
    var fpsDisplayReplaced = false;

    function replaceFpsDisplay() {
        var engine = window.ostrel;
        if (fpsDisplayReplaced || !engine || !engine.FPSDisplay || typeof engine.DisplayObject !== "function")
            return;
        fpsDisplayReplaced = true;
        var DisplayObject = engine.DisplayObject;
        function FPSDisplay() {
            var self = Reflect.construct(DisplayObject, [], new.target || FPSDisplay);
            self.fpsValue = 0;
            return self;
        }
        extend(FPSDisplay, DisplayObject);
        var ignored = ["addFps", "addLog", "update", "$doAddChild", "$setParent", "$setFlags",
            "$propagateFlagsDown", "$onAddToStage", "$onRemoveFromStage", "$getRenderNode", "dispatchEventWith"];
        ignored.forEach(function (name) {
            FPSDisplay.prototype[name] = function () { };
        });
        FPSDisplay.prototype.$getFilters = function () { return null; };
        FPSDisplay.prototype.$hitTest = function () { return null; };
        FPSDisplay.prototype.$hasFlags = function () { return false; };
        FPSDisplay.prototype.updateInfo = function (text) { native.sendFpsLog(text, 0); };
        FPSDisplay.prototype.updateWarn = function (text) { native.sendFpsLog(text, 1); };
        FPSDisplay.prototype.updateError = function (text) { native.sendFpsLog(text, 2); };
        engine.FPSDisplay = FPSDisplay;
    }

    proto.nativeDomInit = function () {
        replaceFpsDisplay();
    };

    // The touch layer lists a canvas once per type while it has listeners of that type,
    // so each listener runs once per event and removing one leaves the others working.
    // Whether it has any is the event target's own listener record.
    var TOUCH_TYPES = ["touchstart", "touchend", "touchmove", "touchcancel", "click"];
    var baseAdd = proto.addEventListener;
    var baseRemove = proto.removeEventListener;
    if (typeof baseAdd !== "function" || typeof baseRemove !== "function")
        return;

    proto.addEventListener = function (type, listener) {
        var had = events.hasListeners(this, type);
        baseAdd.apply(this, arguments);
        if (!had && TOUCH_TYPES.indexOf(type) >= 0 && events.hasListeners(this, type))
            touch.addTarget(this, type);
    };

    proto.removeEventListener = function (type, listener) {
        var had = events.hasListeners(this, type);
        baseRemove.apply(this, arguments);
        if (had && TOUCH_TYPES.indexOf(type) >= 0 && !events.hasListeners(this, type))
            touch.removeTarget(this, type);
    };
});
