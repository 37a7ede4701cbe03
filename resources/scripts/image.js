// Images: the image element (Image and HTMLImageElement on the window) over
// the native Image of ostrel_native, and ImageData. A remote picture is
// downloaded once per URL through loadResource, however many elements wait
// for it, and then loaded by its local path; a data URL is loaded directly.

define("image", function (module, exports, require) {
    var native = require("native");
    var window = require("global");
    var events = require("events");
    var props = require("props");
    var NativeImage = native.Image;

    // URL -> {first: the element that asked first, waiting: the elements that asked since,
    // status: the HTTP status seen so far}.
    var pending = {};

    function HTMLImageElement() {
        var self = this;
        var nativeImage = new NativeImage();
        this.complete = false;
        this.style = {};
        this.nativeImage = nativeImage;
        this.$nrImageId = nativeImage.imageId;
        this._src = "";
        nativeImage.nativeId = nativeImage.imageId;
        nativeImage.element = this;
        nativeImage.onload = function () {
            self.complete = true;
            // New pixels to draw: a batched draw asks for their room again.
            nativeImage.$drawReady = false;
            events.fireEvent(self, "load");
        };
        nativeImage.onerror = function () {
            events.fireEvent(self, "error");
        };
    }
    if (native.HTMLElement && typeof native.HTMLElement.prototype === "object")
        props.inherit(HTMLImageElement, native.HTMLElement);

    // An element whose src changed while its download ran waits for that URL no longer.
    function stillWaiting(element, url) {
        return element._src === url;
    }

    function download(element, url) {
        var entry = pending[url];
        if (entry) {
            entry.waiting.push(element);
            return;
        }
        entry = { first: element, waiting: [], status: 0 };
        pending[url] = entry;

        function elements() {
            return [entry.first].concat(entry.waiting).filter(function (each) {
                return stillWaiting(each, url);
            });
        }

        function fail(text) {
            var answer = {};
            try {
                answer = JSON.parse(text) || {};
            } catch (e) {
            }
            var failedUrl = answer.url !== undefined ? answer.url : url;
            console.error("Downloading " + failedUrl + " FAILED. errorCode: " + answer.code);
            if (pending[url] === entry)
                delete pending[url];
            elements().forEach(function (each) {
                events.fireEvent(each, "error");
            });
        }

        native.loadResource(url, {
            onHeader: function (headers, status) {
                entry.status = status;
            },
            onSuccess: function (answerUrl, localPath) {
                if (entry.status !== 200) {
                    fail(JSON.stringify({ url: url, code: entry.status }));
                    return;
                }
                if (pending[url] === entry)
                    delete pending[url];
                elements().forEach(function (each) {
                    each.nativeImage.loadByPath(localPath);
                });
            },
            onError: fail,
            // A request that timed out is as failed as one that was refused; without this the
            // elements would wait for ever.
            onTimeout: fail,
            // onSuccess reads the picture at once (loadByPath takes its bytes before it
            // returns): a picture served "no-store" comes in memory and is never written to
            // the disk cache, as browsers keep it.
            readsBodyAtOnce: true
        });
    }

    function setSource(element, value) {
        if (!value)
            return;
        element.complete = false;
        element._src = value;
        element.nativeImage.src = value;
        if (typeof value === "string") {
            if (value.indexOf("base64,") < 0)
                download(element, value);
            else
                element.nativeImage.loadByBase64(value);
            return;
        }
        // Binary data with its MIME type, which the engine's own Base64 coder turns into a
        // data URL.
        var engine = window.ostrel;
        if (engine && engine.Base64Util && typeof engine.Base64Util.encode === "function") {
            var type = value.type || "image/png";
            element.nativeImage.loadByBase64("data:" + type + ";base64," + engine.Base64Util.encode(value.data));
        } else {
            console.log("!!!load base64 unimplemented!!!");
        }
    }

    props.defineAccessors(HTMLImageElement.prototype, {
        src: {
            get: function () { return this._src; },
            set: function (value) { setSource(this, value); }
        },
        // The picture's own size; a page that sets them changes nothing.
        width: {
            get: function () { return this.nativeImage.width; },
            set: function () { }
        },
        height: {
            get: function () { return this.nativeImage.height; },
            set: function () { }
        },
        // The decoded size, 0 until loaded: engines test it to know a picture can be drawn
        // (createjs draws no Bitmap whose image has none).
        naturalWidth: {
            get: function () { return this.nativeImage.width; }
        },
        naturalHeight: {
            get: function () { return this.nativeImage.height; }
        }
    });
    HTMLImageElement.prototype.setAttribute = function () { };

    function ImageData(width, height) {
        this.width = width;
        this.height = height;
        this.data = new Uint8ClampedArray(new ArrayBuffer(width * height * 4));
    }

    exports.ImageData = ImageData;
    // Without the native class there is no image to wrap.
    if (NativeImage) {
        exports.Image = HTMLImageElement;
        exports.HTMLImageElement = HTMLImageElement;
    }
});
