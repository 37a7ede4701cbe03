// The 2D layer over the native CanvasRenderingContext2D class: the browser's
// property accessors with a per-context cache of the values as set (the native
// side is never asked), gradients, measureText, image data, drawImage, and on
// canvas elements getContext("2d"), toTempFilePathSync, the main-canvas record
// and ostrel.registerFontMapping.

define("canvas2d", function (module, exports, require) {
    var native = require("native");
    var window = require("global");
    var console = window.console;
    var parseColorString = require("colorParser").parseColorString;

    // Which canvas is shown on screen: the one made with the main flag, or the first marked.
    var mainCanvas = null;
    native.markMainCanvas = function (canvas) {
        if (mainCanvas)
            return false;
        mainCanvas = canvas;
        return true;
    };
    var createCanvas = native.createCanvas;
    if (typeof createCanvas === "function") {
        native.createCanvas = function (main) {
            var canvas = createCanvas.apply(native, arguments);
            if (main === true && canvas)
                mainCanvas = canvas;
            return canvas;
        };
    }

    if (!native.fontMapping || typeof native.fontMapping !== "object")
        native.fontMapping = {};
    function registerFontMapping(name, path) {
        if (native.nativeRenderActive && typeof native.nrSetCustomFont === "function")
            native.nrSetCustomFont(name, path);
        native.fontMapping[name] = path;
    }
    // The engine namespace belongs to the game's script and appears only once it runs: it gets
    // registerFontMapping when the layer loads if it is there, else on the first 2D context.
    function attachFontMapping() {
        if (native.runMode === 1 || typeof window.ostrel !== "object" || !window.ostrel)
            return;
        if (window.ostrel.registerFontMapping !== registerFontMapping)
            window.ostrel.registerFontMapping = registerFontMapping;
    }
    attachFontMapping();

    var Context = native.CanvasRenderingContext2D;
    if (!Context || typeof Context.prototype !== "object")
        return;
    var proto = Context.prototype;

    // The values as set on one context, and the records its saves keep (made once per depth
    // and written again on each save: a stage saves and restores around every object it
    // draws, and a new record each time was that much garbage every frame).
    function Cache() {
        this.fillStyle = "#fff";
        this.strokeStyle = "#000";
        this.font = "10px sans-serif";
        this.fontFamily = "";
        this.globalAlpha = 1;
        this.globalCompositeOperation = "source-over";
        this.lineCap = "butt";
        this.lineWidth = 1;
        this.textAlign = "left";
        this.textBaseline = "alphabetic";
        this.saves = null;
        this.depth = 0;
    }
    function copyCache(from, to) {
        to.fillStyle = from.fillStyle;
        to.strokeStyle = from.strokeStyle;
        to.font = from.font;
        to.fontFamily = from.fontFamily;
        to.globalAlpha = from.globalAlpha;
        to.globalCompositeOperation = from.globalCompositeOperation;
        to.lineCap = from.lineCap;
        to.lineWidth = from.lineWidth;
        to.textAlign = from.textAlign;
        to.textBaseline = from.textBaseline;
    }
    var caches = new WeakMap();
    function cacheOf(context) {
        var cache = caches.get(context);
        if (!cache) {
            cache = new Cache();
            caches.set(context, cache);
        }
        return cache;
    }

    var COMPOSITES = ["source-over", "source-in", "source-out", "source-atop", "destination-over",
        "destination-in", "destination-out", "destination-atop", "lighter", "copy", "xor"];

    function Gradient(type, geometry) {
        this.type = type;
        this.geometry = geometry;
        this.headerLength = geometry.length;
        this.stops = [];
    }
    Gradient.prototype.addColorStop = function (offset, color) {
        this.stops.push({ offset: Number(offset), color: parseColorString(color) });
    };
    // Little-endian words: the header floats, then per stop its offset (float) and colour (uint32).
    Gradient.prototype.buffer = function () {
        var buffer = new ArrayBuffer(4 * (2 * this.stops.length + this.headerLength));
        var view = new DataView(buffer);
        var at = 0;
        this.geometry.forEach(function (value) { view.setFloat32(at, value, true); at += 4; });
        this.stops.forEach(function (stop) {
            view.setFloat32(at, stop.offset, true);
            view.setUint32(at + 4, stop.color >>> 0, true);
            at += 8;
        });
        return buffer;
    };

    function styleAccessor(name, nativeName) {
        Object.defineProperty(proto, name, {
            configurable: true,
            get: function () { return cacheOf(this)[name]; },
            set: function (value) {
                if (typeof value === "string") {
                    this[nativeName](parseColorString(value));
                } else {
                    if (!value || (value.type !== 0 && value.type !== 1) || typeof value.buffer !== "function") {
                        console.error("unsupport gradient type");
                        return;
                    }
                    this[nativeName](value.type, value.buffer());
                }
                cacheOf(this)[name] = value;
            }
        });
    }
    styleAccessor("fillStyle", "nativeSetFillStyle");
    styleAccessor("strokeStyle", "nativeSetStrokeStyle");

    function accessor(name, set) {
        Object.defineProperty(proto, name, {
            configurable: true,
            get: function () { return cacheOf(this)[name]; },
            set: set
        });
    }

    accessor("lineWidth", function (value) {
        if (!value)
            return;
        var width;
        if (typeof value === "number")
            width = value;
        else if (typeof value === "string")
            width = Number(value);
        else if (Array.isArray(value))
            width = value[0];
        else
            return;
        if (typeof width !== "number" || isNaN(width) || width <= 0)
            return;
        this.nativeSetLineWidth(width);
        cacheOf(this).lineWidth = width;
    });

    accessor("lineCap", function (value) {
        this.nativeSetLineCap(value === "round" ? 1 : value === "square" ? 2 : 0);
        cacheOf(this).lineCap = value;
    });

    accessor("font", function (value) {
        var cache = cacheOf(this);
        var text = String(value);
        cache.font = value;
        var words = text.split(",")[0].split(" ");
        var sizeWord = null;
        for (var i = 0; i < words.length; ++i) {
            if (words[i].indexOf("px") >= 0) {
                sizeWord = words[i];
                break;
            }
        }
        if (sizeWord === null)
            return;
        var size = Number(sizeWord.substring(0, sizeWord.indexOf("px")));
        if (isNaN(size))
            size = 10;
        var family = text.substring(text.indexOf(sizeWord) + sizeWord.length + 1);
        if (!family)
            return;
        if (family !== cache.fontFamily) {
            cache.fontFamily = family;
            var mapped = native.fontMapping && Object.prototype.hasOwnProperty.call(native.fontMapping, family)
                ? native.fontMapping[family] : family;
            this.nativeSetFontPath(mapped);
        }
        this.nativeSetFontInfo(size, text.indexOf("bold") >= 0, text.indexOf("italic") >= 0);
    });

    function changedAccessor(name, send) {
        accessor(name, function (value) {
            var cache = cacheOf(this);
            if (value === cache[name])
                return;
            send.call(this, value);
            cache[name] = value;
        });
    }
    changedAccessor("textBaseline", function (value) { this.nativeSetTextBaseline(value); });
    changedAccessor("textAlign", function (value) { this.nativeSetTextAlign(value); });
    changedAccessor("globalAlpha", function (value) { this.nativeSetGlobalAlpha(value); });
    accessor("globalCompositeOperation", function (value) {
        var cache = cacheOf(this);
        var index = COMPOSITES.indexOf(value);
        if (value === cache.globalCompositeOperation || index < 0)
            return;
        this.nativeSetComposite(index + 1);
        cache.globalCompositeOperation = value;
    });

    proto.setLineDash = function () {};
    proto.imageSmoothingEnabled = true;
    proto.getContextAttributes = function () { return { alpha: true }; };
    proto.arc = function (x, y, r, start, end, anticlockwise) {
        this.nativeArc(x, y, r, start, end, anticlockwise === undefined ? false : anticlockwise);
    };
    proto.createLinearGradient = function (x0, y0, x1, y1) {
        return new Gradient(0, [x0, y0, x1, y1]);
    };
    proto.createRadialGradient = function (x0, y0, r0, x1, y1, r1) {
        return new Gradient(1, [x0, y0, r0, x1, y1, r1]);
    };
    proto.measureText = function (text) {
        return { width: this.nativeGetTextWidth(text) };
    };
    proto.createImageData = function (w, h) {
        if (w !== null && typeof w === "object") {
            h = w.height;
            w = w.width;
        }
        w = Number(w) || 1;
        h = Number(h) || 1;
        return { width: w, height: h, data: new Uint8ClampedArray(w * h * 4) };
    };
    proto.getImageData = function (x, y, w, h) {
        var data = new Uint8ClampedArray(w * h * 4);
        this.nativeGetImageData(x, y, w, h, data);
        return { width: w, height: h, data: data };
    };
    proto.putImageData = function (imageData, dx, dy, dirtyX, dirtyY, dirtyWidth, dirtyHeight) {
        if (!imageData || !imageData.data)
            return;
        var dirtyW = typeof dirtyWidth === "number" && dirtyWidth ? dirtyWidth : imageData.width;
        var dirtyH = typeof dirtyHeight === "number" && dirtyHeight ? dirtyHeight : imageData.height;
        this.nativePutImageData(imageData.data, imageData.width, imageData.height, dx | 0, dy | 0, dirtyX | 0,
            dirtyY | 0, dirtyW, dirtyH);
    };
    // The image forms call the native method with their own arguments: no argument list is
    // copied for the most frequent call of a 2D game.
    proto.drawImage = function (source, a1, a2, a3, a4, a5, a6, a7, a8) {
        if (!source)
            throw new Error("INVALID_STATE_ERR");
        var count = arguments.length - 1;
        if (source.nativeTypeMarker === 1) {
            if (count === 2 || count === 4 || count === 8)
                this.nativeDrawCanvas.apply(this, arguments);
            return;
        }
        var image = source.nativeImage;
        if (!image)
            return;
        if (count === 2)
            this.nativeDrawImage(image, a1, a2);
        else if (count === 4)
            this.nativeDrawImage(image, a1, a2, a3, a4);
        else if (count === 8)
            this.nativeDrawImage(image, a1, a2, a3, a4, a5, a6, a7, a8);
        else if (count === 0)
            throw new Error("INVALID_STATE_ERR");
        else
            throw new Error("ARGUMENTS_NUMBER_ERR");
    };

    // With batching on, the batch encoder takes the calls over from here.
    var batching = native.nativeGLBatch && hasModule("glBatchEncoder");
    if (batching)
        require("glBatchEncoder").install2D(proto);

    // The values as set go back with restore() as the native state does: each save keeps a
    // copy of the cache, and a restore without a save keeps everything.
    var nativeSave = proto.save, nativeRestore = proto.restore;
    proto.save = function () {
        var cache = cacheOf(this);
        var saves = cache.saves || (cache.saves = []);
        var record = saves[cache.depth];
        if (!record)
            record = saves[cache.depth] = new Cache();
        copyCache(cache, record);
        cache.depth++;
        nativeSave.call(this);
    };
    proto.restore = function () {
        var cache = cacheOf(this);
        if (cache.depth > 0) {
            cache.depth--;
            copyCache(cache.saves[cache.depth], cache);
        }
        nativeRestore.call(this);
    };

    var HTMLCanvasElement = native.HTMLCanvasElement;
    if (HTMLCanvasElement && typeof HTMLCanvasElement.prototype === "object") {
        var canvasProto = HTMLCanvasElement.prototype;
        canvasProto.nativeTypeMarker = 1;
        var contexts = new WeakMap();
        // Setting the width or height resets the context, even to the size it has: what was
        // queued for it goes first, and the values as set are the defaults again.
        canvasProto.onContextReset = function () {
            if (batching)
                require("glBatchEncoder").flush();
            var context = contexts.get(this);
            if (context)
                caches.delete(context);
        };
        // The element's picture is read natively: what is queued for its context goes first.
        canvasProto.onPictureRead = function () {
            if (batching)
                require("glBatchEncoder").flush();
        };
        var previousGetContext = canvasProto.getContext;
        canvasProto.getContext = function (type) {
            if (type !== "2d")
                return typeof previousGetContext === "function" ? previousGetContext.apply(this, arguments) : null;
            attachFontMapping();
            // A new context may need what the queued words still name (a level the game has just
            // dropped): they run first, so that a refusal can free it.
            if (!this.glContext && batching)
                require("glBatchEncoder").flush();
            var context = native.getContext(this, 0, 7);
            if (!context || !(context instanceof Context))
                return null;
            contexts.set(this, context);
            if (native.nativeGLBatch && hasModule("glBatchEncoder"))
                context.nid = require("glBatchEncoder").contextBatchId(context);
            context.canvas = this;
            this.glContext = context;
            return context;
        };
        // The canvas's own size; the page's screen canvas layer answers the CSS box instead.
        Object.defineProperty(canvasProto, "clientWidth", {
            configurable: true, get: function () { return this.width; }
        });
        Object.defineProperty(canvasProto, "clientHeight", {
            configurable: true, get: function () { return this.height; }
        });
        canvasProto.toTempFilePathSync = function (options) {
            var o = options || {};
            var context = this.getContext("2d");
            if (!context)
                return "";
            var quality = o.quality || 1;
            if (!(quality > 0 && quality <= 1))
                quality = 1;
            return context.toTempFilePathSync(o.x || 0, o.y || 0, o.width || this.width, o.height || this.height,
                o.destWidth || this.width, o.destHeight || this.height, o.fileType === "jpg", quality);
        };
    }

    exports.CanvasRenderingContext2D = Context;
});
