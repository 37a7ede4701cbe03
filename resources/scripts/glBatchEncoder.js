// GL batching, the script half: with ostrel_native.nativeGLBatch on, most
// methods of the WebGL and 2D context classes append their call as 32-bit
// words to one command buffer instead of calling native code. The buffer goes
// to GLBatch.nativeFlushCmd when it is full, before every call that must see
// the queued calls' effects, and at the end of every frame. WebGL objects made
// while calls are queued are placeholders {batchObject, batchId} that a create
// command binds natively; uniform locations are {id: GL location}.

define("glBatchEncoder", function (module, exports, require) {
    var native = require("native");
    var console = require("global").console;

    var WORDS = 80000;
    var POOL_SIZE = 50;

    // The stream's command ids by name, in the sections of the native decoder's command list,
    // whose names are these (a test holds the two lists together).
    var WEBGL_IDS = {
        activeTexture: 1, attachShader: 2, bindBuffer: 3, bindFramebuffer: 4, bindRenderbuffer: 5, bindTexture: 6,
        blendColor: 7, blendEquation: 8, blendEquationSeparate: 9, blendFunc: 10, blendFuncSeparate: 11, clear: 12,
        clearColor: 13, clearDepth: 14, clearStencil: 15, colorMask: 16, compileShader: 17, copyTexImage2D: 18,
        copyTexSubImage2D: 19, cullFace: 20, deleteBuffer: 21, deleteFramebuffer: 22, deleteProgram: 23,
        deleteRenderbuffer: 24, deleteShader: 25, deleteTexture: 26, depthFunc: 27, depthMask: 28, depthRange: 29,
        detachShader: 30, disable: 31, disableVertexAttribArray: 32, drawArrays: 33, drawElements: 34, enable: 35,
        enableVertexAttribArray: 36, framebufferRenderbuffer: 39, framebufferTexture2D: 40, frontFace: 41,
        generateMipmap: 42, hint: 43, lineWidth: 44, linkProgram: 45, pixelStorei: 46, polygonOffset: 47,
        renderbufferStorage: 48, sampleCoverage: 49, scissor: 50, stencilFunc: 51, stencilFuncSeparate: 52,
        stencilMask: 53, stencilMaskSeparate: 54, stencilOp: 55, stencilOpSeparate: 56, texParameterf: 57,
        texParameteri: 58, uniform1f: 59, uniform1fv: 60, uniform1i: 61, uniform1iv: 62, uniform2f: 63,
        uniform2fv: 64, uniform2i: 65, uniform2iv: 66, uniform3f: 67, uniform3fv: 68, uniform3i: 69, uniform3iv: 70,
        uniform4f: 71, uniform4fv: 72, uniform4i: 73, uniform4iv: 74, uniformMatrix2fv: 75, uniformMatrix3fv: 76,
        uniformMatrix4fv: 77, useProgram: 78, validateProgram: 79, vertexAttrib1f: 80, vertexAttrib1fv: 81,
        vertexAttrib2f: 82, vertexAttrib2fv: 83, vertexAttrib3f: 84, vertexAttrib3fv: 85, vertexAttrib4f: 86,
        vertexAttrib4fv: 87, vertexAttribPointer: 88, viewport: 89, createBuffer: 90, createFramebuffer: 91,
        createProgram: 92, createRenderbuffer: 93, createShader: 94, createTexture: 95, texImage2D: 96,
        texSubImage2D: 97, bindAttribLocation: 98
    };
    var CANVAS2D_IDS = {
        rotate: 3001, scale: 3002, translate: 3003, transform: 3004, setTransform: 3005, save: 3006, restore: 3007,
        copyTexImage2DToCurrentTexture: 3009, copyTexSubImage2DToCurrentTexture: 3010, beginPath: 3011,
        closePath: 3012, moveTo: 3013, lineTo: 3014, fill: 3015, stroke: 3017, bezierCurveTo: 3018,
        quadraticCurveTo: 3019, nativeArc: 3020, nativeSetFontPath: 3022, nativeSetTextBaseline: 3024,
        nativeSetTextAlign: 3025, nativeDrawImage: 3027, nativeSetGlobalAlpha: 3028, nativeSetFillStyle: 3029,
        nativeSetLineWidth: 3030, nativeSetLineCap: 3031, nativeSetStrokeStyle: 3032, nativeSetFontInfo: 3033,
        clearRect: 3034, clip: 3035, fillRect: 3036, rect: 3037, strokeText: 3038, fillText: 3039,
        setCanvasWidth: 3041, setCanvasHeight: 3042
    };
    var CONTROL_IDS = {
        selectContext: 4001, copyTexImage2DToCurrentTexture: 4002, drawToDrawingBuffer: 4003, setCanvasWidth: 4004,
        setCanvasHeight: 4005
    };
    var SELECT = CONTROL_IDS.selectContext;
    exports.commandIds = { webgl: WEBGL_IDS, canvas2d: CANVAS2D_IDS, control: CONTROL_IDS };

    var NativeGLBatch = native.GLBatch;
    var enabled = native.nativeGLBatch === true && !!NativeGLBatch && typeof NativeGLBatch.prototype === "object";

    // UTF-8 as the native side reads it: the text ends at its first U+0000; a surrogate
    // without its partner becomes U+FFFD, as the script binding's conversion makes it.
    function utf8Length(text) {
        var length = 0;
        for (var i = 0; i < text.length; i++) {
            var c = text.charCodeAt(i);
            if (c === 0)
                break;
            if (c < 0x80) {
                length += 1;
            } else if (c < 0x800) {
                length += 2;
            } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.length) {
                var next = text.charCodeAt(i + 1);
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    length += 4;
                    i++;
                } else {
                    length += 3;
                }
            } else {
                length += 3;
            }
        }
        return length;
    }

    // Writes the text's bytes and a NUL from bytes[at] (a word boundary); answers the index of
    // the next word. With keepSurrogates an unpaired surrogate is written as its own value, as
    // the display command stream has it; otherwise as U+FFFD.
    function writeUtf8(bytes, at, text, keepSurrogates) {
        for (var i = 0; i < text.length; i++) {
            var c = text.charCodeAt(i);
            if (c === 0)
                break;
            if (c < 0x80) {
                bytes[at++] = c;
                continue;
            }
            if (c < 0x800) {
                bytes[at++] = 0xC0 | (c >> 6);
                bytes[at++] = 0x80 | (c & 0x3F);
                continue;
            }
            if (c >= 0xD800 && c <= 0xDFFF) {
                var next = i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
                if (c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
                    var code = 0x10000 + ((c & 0x3FF) << 10) + (next & 0x3FF);
                    bytes[at++] = 0xF0 | (code >> 18);
                    bytes[at++] = 0x80 | ((code >> 12) & 0x3F);
                    bytes[at++] = 0x80 | ((code >> 6) & 0x3F);
                    bytes[at++] = 0x80 | (code & 0x3F);
                    i++;
                    continue;
                }
                if (!keepSurrogates)
                    c = 0xFFFD;
            }
            bytes[at++] = 0xE0 | (c >> 12);
            bytes[at++] = 0x80 | ((c >> 6) & 0x3F);
            bytes[at++] = 0x80 | (c & 0x3F);
        }
        // The NUL, and the rest of its word, so a stream's words do not depend on older ones.
        do {
            bytes[at++] = 0;
        } while (at & 3);
        return at;
    }

    exports.utf8Length = utf8Length;
    exports.writeUtf8 = writeUtf8;

    if (!enabled) {
        exports.installWebGL = function () {};
        exports.install2D = function () {};
        exports.flush = function () {};
        exports.contextBatchId = function () { return undefined; };
        return;
    }

    var buffer = new ArrayBuffer(WORDS * 4);
    var u32 = new Uint32Array(buffer);
    var f32 = new Float32Array(buffer);
    var u8 = new Uint8Array(buffer);
    var wordIndex = 0;
    var currentContextId = -1;
    var placeholderPool = [];
    var pendingDrawOrCreate = false;
    // Per context batch id: buffer target -> the BatchObject last bound there.
    var boundBuffers = {};
    var glBatch = new NativeGLBatch();
    // Every object the queued words name by id (the contexts they select, the placeholders of
    // WebGL objects, the images they draw or upload): one script dropped stays until the words
    // that name it ran. Calls made in a load event or a timer wait for the next frame's flush,
    // and the collector may free a dropped object in between, whose id is then unknown or,
    // for a context, taken by a later one.
    var named = [];

    function flush() {
        glBatch.nativeFlushCmd(buffer, wordIndex);
        wordIndex = 0;
        currentContextId = -1;
        named.length = 0;
    }

    // Room for `words` words of a command for `context`, selected first when the stream
    // selected another; answers where the command starts.
    function reserve(context, words) {
        var nid = context.nid;
        if (currentContextId !== nid) {
            if (WORDS - wordIndex < 2)
                flush();
            u32[wordIndex] = SELECT;
            u32[wordIndex + 1] = nid;
            wordIndex += 2;
            currentContextId = nid;
            named.push(context);
        }
        if (WORDS - wordIndex < words) {
            flush();
            // The words after the flush run on the context selected before it, without a
            // select of their own: they name it all the same.
            named.push(context);
        }
        var at = wordIndex;
        wordIndex += words;
        return at;
    }

    // The synchronous GLBatch calls answer on the context the stream selected last: select
    // this one, then flush.
    function flushOn(context) {
        if (currentContextId !== context.nid) {
            if (WORDS - wordIndex < 2)
                flush();
            u32[wordIndex] = SELECT;
            u32[wordIndex + 1] = context.nid;
            wordIndex += 2;
        }
        flush();
    }

    // The id of a placeholder, kept with the queued words.
    function batchId(placeholder) {
        if (placeholder === null || typeof placeholder !== "object" || !(placeholder.batchId > 0))
            return 0;
        named.push(placeholder.batchObject);
        return placeholder.batchId;
    }
    function batchObjectOf(placeholder) {
        return placeholder !== null && typeof placeholder === "object" ? placeholder.batchObject : undefined;
    }

    // Argument kinds: u unsigned word, f float, b placeholder, B boolean (1 or 0).
    function put(at, kind, value) {
        switch (kind) {
        case "f":
            f32[at] = value;
            break;
        case "b":
            u32[at] = batchId(value);
            break;
        case "B":
            u32[at] = value ? 1 : 0;
            break;
        default:
            u32[at] = value;
        }
    }

    function queued(id, kinds) {
        var words = kinds.length + 1;
        return function () {
            var at = reserve(this, words);
            u32[at] = id;
            for (var i = 0; i < kinds.length; i++)
                put(at + 1 + i, kinds.charAt(i), arguments[i]);
        };
    }

    // A command whose last argument is a text: `kinds` are the fixed arguments, in the
    // order given by `order` (indexes into the call's arguments), then the text argument.
    function queuedText(id, kinds, order, textIndex) {
        return function () {
            var text = String(arguments[textIndex]);
            var textWords = ((utf8Length(text) + 4) / 4) | 0;
            var words = kinds.length + 1 + textWords;
            if (words > WORDS) {
                console.error("glbatch: text too long for the command buffer, call dropped");
                return;
            }
            var at = reserve(this, words);
            u32[at] = id;
            for (var i = 0; i < kinds.length; i++)
                put(at + 1 + i, kinds.charAt(i), arguments[order[i]]);
            writeUtf8(u8, 4 * (at + 1 + kinds.length), text);
        };
    }

    function flushing(original) {
        return function () {
            flush();
            return original.apply(this, arguments);
        };
    }

    // The placeholder of each BatchObject script holds, found again for the calls that answer a
    // bound object; kept only while script keeps the placeholder.
    var placeholders = new WeakMap();
    function takePlaceholder() {
        if (placeholderPool.length === 0)
            placeholderPool = glBatch.nativeCreateBatchObj(POOL_SIZE);
        var id = placeholderPool.pop();
        var object = placeholderPool.pop();
        var placeholder = { batchObject: object, batchId: id };
        placeholders.set(object, placeholder);
        return placeholder;
    }

    // ARRAY_BUFFER_BINDING, ELEMENT_ARRAY_BUFFER_BINDING, CURRENT_PROGRAM, FRAMEBUFFER_BINDING,
    // RENDERBUFFER_BINDING, TEXTURE_BINDING_2D, TEXTURE_BINDING_CUBE_MAP.
    var OBJECT_PARAMETERS = { 34964: true, 34965: true, 35725: true, 36006: true, 36007: true, 32873: true,
        34068: true };

    // Bytes of a format's pixel, as the native side counts them.
    function channels(format) {
        switch (format) {
        case 0x1906: case 0x1909: return 1; // ALPHA, LUMINANCE
        case 0x190A: return 2; // LUMINANCE_ALPHA
        case 0x1907: return 3; // RGB
        default: return 4;
        }
    }
    function pixelBytes(format, type) {
        switch (type) {
        case 0x1406: return 4 * channels(format); // FLOAT
        case 0x8D61: return 2 * channels(format); // HALF_FLOAT_OES
        case 0x8033: case 0x8034: case 0x8363: return 2; // the 16-bit packings
        default: return channels(format);
        }
    }
    // An image upload holds its level and, while it runs, the decoded pixels.
    function uploadBytes(image, format, type) {
        var pixels = (Number(image.width) || 0) * (Number(image.height) || 0);
        return pixels * (pixelBytes(format, type) + channels(format));
    }
    function renderbufferBytes(format, width, height) {
        var perPixel = format === 0x8D48 ? 1 : format === 0x81A6 || format === 0x84F9 ? 4 : 2;
        return (Number(width) || 0) * (Number(height) || 0) * perPixel;
    }

    function creating(id, pending) {
        return function (type) {
            var placeholder = takePlaceholder();
            var shader = id === WEBGL_IDS.createShader;
            var words = shader ? 3 : 2;
            var at = reserve(this, words);
            u32[at] = id;
            u32[at + 1] = batchId(placeholder);
            if (shader)
                u32[at + 2] = type;
            if (pending)
                pendingDrawOrCreate = true;
            return placeholder;
        };
    }

    function location(value) {
        return value !== null && typeof value === "object" && typeof value.id === "number" ? value.id : -1;
    }

    function uniform(id, count, kind) {
        return function (loc, a, b, c, d) {
            var at = reserve(this, 2 + count);
            u32[at] = id;
            u32[at + 1] = location(loc);
            var values = [a, b, c, d];
            for (var i = 0; i < count; i++)
                put(at + 2 + i, kind, values[i]);
        };
    }

    // The v forms send their first vector; an array too short for one sends nothing. An array
    // of more goes to the context itself after a flush, so every element is set: engines that
    // batch several textures give the whole sampler array at once.
    function uniformVector(id, count, kind, direct) {
        return function (loc, values) {
            if (!values || !(values.length >= count))
                return;
            if (values.length > count && direct) {
                flushOn(this);
                return direct.call(this, location(loc) + 1, values);
            }
            var at = reserve(this, 2 + count);
            u32[at] = id;
            u32[at + 1] = location(loc);
            for (var i = 0; i < count; i++)
                put(at + 2 + i, kind, values[i]);
        };
    }

    function uniformMatrix(id, size) {
        var count = size * size;
        return function (loc, transpose, values) {
            if (!values || !(values.length >= count))
                return;
            var at = reserve(this, 3 + count);
            u32[at] = id;
            u32[at + 1] = location(loc);
            u32[at + 2] = transpose ? 1 : 0;
            for (var i = 0; i < count; i++)
                f32[at + 3 + i] = values[i];
        };
    }

    function vertexAttrib(id, count) {
        return function (index, a, b, c, d) {
            var at = reserve(this, 2 + count);
            u32[at] = id;
            u32[at + 1] = index;
            var values = [a, b, c, d];
            for (var i = 0; i < count; i++)
                f32[at + 2 + i] = values[i];
        };
    }

    function vertexAttribVector(id, count) {
        return function (index, values) {
            if (!values || !(values.length >= count))
                return;
            var at = reserve(this, 2 + count);
            u32[at] = id;
            u32[at + 1] = index;
            for (var i = 0; i < count; i++)
                f32[at + 2 + i] = values[i];
        };
    }

    function isCanvas(value) {
        return value !== null && typeof value === "object" && value.nativeTypeMarker === 1;
    }
    // The id of an image source's native image, kept with the queued words.
    function imageId(element) {
        var image = element !== null && typeof element === "object" ? element.nativeImage : undefined;
        return nativeImageId(image);
    }
    function nativeImageId(image) {
        if (image === null || typeof image !== "object" || typeof image.nativeId !== "number")
            return 0;
        named.push(image);
        return image.nativeId;
    }

    // The arguments of the WebGL methods queued as they are, by kind.
    var WEBGL_ARGUMENTS = {
        activeTexture: "u", attachShader: "bb", bindFramebuffer: "ub", bindRenderbuffer: "ub", bindTexture: "ub",
        blendColor: "ffff", blendEquation: "u", blendEquationSeparate: "uu", blendFunc: "uu",
        blendFuncSeparate: "uuuu", clear: "u", clearColor: "ffff", clearDepth: "f", clearStencil: "u",
        colorMask: "BBBB", compileShader: "b", copyTexImage2D: "uuuuuuuu", copyTexSubImage2D: "uuuuuuuu",
        cullFace: "u", deleteBuffer: "b", deleteFramebuffer: "b", deleteProgram: "b", deleteRenderbuffer: "b",
        deleteShader: "b", deleteTexture: "b", depthFunc: "u", depthMask: "B", depthRange: "ff", detachShader: "bb",
        disable: "u", disableVertexAttribArray: "u", enable: "u", enableVertexAttribArray: "u",
        framebufferRenderbuffer: "uuub", framebufferTexture2D: "uuubu", frontFace: "u", generateMipmap: "u",
        hint: "uu", lineWidth: "f", linkProgram: "b", pixelStorei: "uu", polygonOffset: "ff",
        renderbufferStorage: "uuuu", sampleCoverage: "fB", scissor: "uuuu", stencilFunc: "uuu",
        stencilFuncSeparate: "uuuu", stencilMask: "u", stencilMaskSeparate: "uu", stencilOp: "uuu",
        stencilOpSeparate: "uuuu", texParameterf: "uuf", texParameteri: "uuu", useProgram: "b", validateProgram: "b",
        vertexAttribPointer: "uuuBuu", viewport: "uuuu"
    };
    var CONTROL_ARGUMENTS = {
        copyTexImage2DToCurrentTexture: "uuu", drawToDrawingBuffer: "", setCanvasWidth: "u", setCanvasHeight: "u"
    };

    var WEBGL_FLUSHING = ["checkFramebufferStatus", "compressedTexImage2D", "compressedTexSubImage2D", "finish",
        "flush", "getBufferParameter", "getContextAttributes", "getError", "getExtension",
        "getFramebufferAttachmentParameter", "getRenderbufferParameter", "getShaderPrecisionFormat",
        "getSupportedExtensions", "getTexParameter", "getVertexAttrib", "getVertexAttribOffset", "isContextLost",
        "isEnabled", "readPixels", "toDataURL", "toTempFilePathSync"];

    exports.installWebGL = function (proto) {
        var replaced = {};
        function replace(name, fn) {
            replaced[name] = true;
            proto[name] = fn;
        }
        var originals = {};
        Object.getOwnPropertyNames(proto).forEach(function (name) {
            var descriptor = Object.getOwnPropertyDescriptor(proto, name);
            if (descriptor && typeof descriptor.value === "function")
                originals[name] = descriptor.value;
        });

        Object.keys(WEBGL_ARGUMENTS).forEach(function (name) {
            replace(name, queued(WEBGL_IDS[name], WEBGL_ARGUMENTS[name]));
        });
        Object.keys(CONTROL_ARGUMENTS).forEach(function (name) {
            replace(name, queued(CONTROL_IDS[name], CONTROL_ARGUMENTS[name]));
        });
        replace("bindBuffer", function (target, placeholder) {
            var at = reserve(this, 3);
            u32[at] = WEBGL_IDS.bindBuffer;
            u32[at + 1] = target;
            u32[at + 2] = batchId(placeholder);
            var bound = boundBuffers[this.nid] || (boundBuffers[this.nid] = {});
            bound[target] = batchObjectOf(placeholder) || null;
        });
        replace("bindAttribLocation", queuedText(WEBGL_IDS.bindAttribLocation, "bu", [0, 1], 2));
        replace("drawArrays", function (mode, first, count) {
            var at = reserve(this, 4);
            u32[at] = WEBGL_IDS.drawArrays;
            u32[at + 1] = mode;
            u32[at + 2] = first;
            u32[at + 3] = count;
            pendingDrawOrCreate = true;
        });
        replace("drawElements", function (mode, count, type, offset) {
            var at = reserve(this, 5);
            u32[at] = WEBGL_IDS.drawElements;
            u32[at + 1] = mode;
            u32[at + 2] = count;
            u32[at + 3] = type;
            u32[at + 4] = offset;
            pendingDrawOrCreate = true;
        });
        ["createBuffer", "createFramebuffer", "createProgram", "createRenderbuffer", "createShader",
            "createTexture"].forEach(function (name) {
            replace(name, creating(WEBGL_IDS[name], name === "createBuffer"));
        });
        [["1f", 1, "f"], ["2f", 2, "f"], ["3f", 3, "f"], ["4f", 4, "f"],
            ["1i", 1, "u"], ["2i", 2, "u"], ["3i", 3, "u"], ["4i", 4, "u"]].forEach(function (u) {
            var name = "uniform" + u[0];
            replace(name, uniform(WEBGL_IDS[name], u[1], u[2]));
            replace(name + "v", uniformVector(WEBGL_IDS[name + "v"], u[1], u[2], originals[name + "v"]));
        });
        [2, 3, 4].forEach(function (size) {
            var name = "uniformMatrix" + size + "fv";
            replace(name, uniformMatrix(WEBGL_IDS[name], size));
        });
        for (var n = 1; n <= 4; n++) {
            replace("vertexAttrib" + n + "f", vertexAttrib(WEBGL_IDS["vertexAttrib" + n + "f"], n));
            replace("vertexAttrib" + n + "fv", vertexAttribVector(WEBGL_IDS["vertexAttrib" + n + "fv"], n));
        }

        var nativeTexImage2D = originals.texImage2D;
        var nativeTexSubImage2D = originals.texSubImage2D;
        replace("texImage2D", function () {
            var a = arguments;
            if (a.length === 6) {
                if (isCanvas(a[5])) {
                    flush();
                    return this.texImage2D_canvas(a[0], a[1], a[2], a[3], a[4], a[5]);
                }
                // The pixels decode when the queue runs. An upload the budget has no room for now
                // is made at once instead, after the queue (which may delete the textures it
                // replaces), where the call can free what the game dropped first.
                var source = a[5] !== null && typeof a[5] === "object" ? a[5].nativeImage : undefined;
                if (source && !glBatch.fits(uploadBytes(source, a[3], a[4]))) {
                    flush();
                    return nativeTexImage2D.call(this, a[0], a[1], a[2], a[3], a[4], source);
                }
                var at = reserve(this, 7);
                u32[at] = WEBGL_IDS.texImage2D;
                for (var i = 0; i < 5; i++)
                    u32[at + 1 + i] = a[i];
                u32[at + 6] = imageId(a[5]);
                return;
            }
            if (a.length === 9) {
                flush();
                return nativeTexImage2D.apply(this, a);
            }
            console.error("texImage2D numargs = " + a.length);
        });
        replace("texSubImage2D", function () {
            var a = arguments;
            if (a.length === 7) {
                if (isCanvas(a[6])) {
                    flush();
                    return this.texSubImage2D_canvas(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
                }
                var at = reserve(this, 8);
                u32[at] = WEBGL_IDS.texSubImage2D;
                for (var i = 0; i < 6; i++)
                    u32[at + 1 + i] = a[i];
                u32[at + 7] = imageId(a[6]);
                return;
            }
            if (a.length === 9) {
                flush();
                return nativeTexSubImage2D.apply(this, a);
            }
            console.error("texSubImage2D numargs = " + a.length);
        });

        // Uploads from script memory bind the buffer the stream last bound for this context
        // at once, unless a queued draw could still read the old contents or the buffer is not
        // made yet; then, or when another context is selected, the queue goes first.
        function upload(original) {
            return function (target) {
                var nid = this.nid;
                if (pendingDrawOrCreate || currentContextId !== nid) {
                    flush();
                    pendingDrawOrCreate = false;
                } else {
                    var bound = boundBuffers[nid];
                    glBatch.bindBuffer(nid, target, bound && bound[target] ? bound[target] : null);
                }
                return original.apply(this, arguments);
            };
        }
        // Storage the budget has no room for now is asked for at once, after the queue.
        var nativeRenderbufferStorage = originals.renderbufferStorage;
        replace("renderbufferStorage", function (target, internalformat, width, height) {
            if (nativeRenderbufferStorage && !glBatch.fits(renderbufferBytes(internalformat, width, height))) {
                flush();
                return nativeRenderbufferStorage.call(this, target, internalformat, width, height);
            }
            var at = reserve(this, 5);
            u32[at] = WEBGL_IDS.renderbufferStorage;
            u32[at + 1] = target;
            u32[at + 2] = internalformat;
            u32[at + 3] = width;
            u32[at + 4] = height;
        });

        // A binding getParameter answers is the placeholder script was given for it.
        var nativeGetParameter = originals.getParameter;
        if (nativeGetParameter) {
            replace("getParameter", function (pname) {
                flush();
                var answer = nativeGetParameter.call(this, pname);
                if (answer !== null && typeof answer === "object" && OBJECT_PARAMETERS[pname]) {
                    var placeholder = placeholders.get(glBatch.placeholderOf(answer));
                    if (placeholder)
                        return placeholder;
                }
                return answer;
            });
        }

        replace("bufferData", upload(originals.bufferData));
        replace("bufferSubData", upload(originals.bufferSubData));

        // The calls GLBatch answers for placeholders.
        function nullAfterFlush(name) {
            replace(name, function (placeholder, value) {
                flushOn(this);
                if (placeholder === null || placeholder === undefined)
                    return null;
                return glBatch[name](batchObjectOf(placeholder), value);
            });
        }
        ["getActiveAttrib", "getActiveUniform", "getAttachedShaders", "getAttribLocation", "getProgramInfoLog",
            "getProgramParameter"].forEach(nullAfterFlush);
        ["getShaderInfoLog", "getShaderParameter", "getShaderSource", "getUniform"].forEach(function (name) {
            replace(name, function (object, value) {
                if (object === null || object === undefined)
                    return null;
                flushOn(this);
                return glBatch[name](batchObjectOf(object), value);
            });
        });
        ["isBuffer", "isFramebuffer", "isProgram", "isRenderbuffer", "isShader", "isTexture"].forEach(function (name) {
            replace(name, function (object) {
                if (object === null || object === undefined)
                    return false;
                flushOn(this);
                return glBatch[name](batchObjectOf(object)) === true;
            });
        });
        replace("getUniformLocation", function (program, name) {
            if (program === null || program === undefined)
                return null;
            flushOn(this);
            var found = glBatch.getUniformLocation(batchObjectOf(program), name);
            return typeof found === "number" && found !== -1 ? { id: found } : null;
        });
        replace("shaderSource", function (shader, source) {
            flushOn(this);
            if (shader !== null && shader !== undefined)
                glBatch.shaderSource(batchObjectOf(shader), source);
        });

        WEBGL_FLUSHING.forEach(function (name) {
            if (originals[name])
                replace(name, flushing(originals[name]));
        });
        // Whatever else the class calls natively sees the queue run first.
        Object.keys(originals).forEach(function (name) {
            if (!replaced[name] && name !== "constructor")
                replace(name, flushing(originals[name]));
        });
    };

    exports.install2D = function (proto) {
        var originals = {};
        ["nativeSetFillStyle", "nativeSetStrokeStyle", "nativeGetTextWidth", "nativeGetImageData", "toDataURL",
            "toTempFilePathSync", "putImageData", "nativeSetComposite", "nativeDrawCanvas", "nativePutImageData"]
            .forEach(function (name) {
                if (typeof proto[name] === "function")
                    originals[name] = proto[name];
            });

        // The arguments of the methods queued as they are, by kind.
        var queuedArguments = {
            rotate: "f", scale: "ff", translate: "ff", transform: "ffffff", setTransform: "ffffff", save: "",
            restore: "", copyTexImage2DToCurrentTexture: "uuu", copyTexSubImage2DToCurrentTexture: "uuuu",
            beginPath: "", closePath: "", moveTo: "ff", lineTo: "ff", fill: "", stroke: "", bezierCurveTo: "ffffff",
            quadraticCurveTo: "ffff", nativeArc: "fffffB", nativeSetGlobalAlpha: "f", nativeSetLineWidth: "f",
            nativeSetLineCap: "u", nativeSetFontInfo: "fBB", clearRect: "uuuu", clip: "", fillRect: "ffff",
            rect: "ffff", setCanvasWidth: "u", setCanvasHeight: "u"
        };
        Object.keys(queuedArguments).forEach(function (name) {
            proto[name] = queued(CANVAS2D_IDS[name], queuedArguments[name]);
        });
        proto.nativeSetFontPath = queuedText(CANVAS2D_IDS.nativeSetFontPath, "", [], 0);
        proto.nativeSetTextBaseline = queuedText(CANVAS2D_IDS.nativeSetTextBaseline, "", [], 0);
        proto.nativeSetTextAlign = queuedText(CANVAS2D_IDS.nativeSetTextAlign, "", [], 0);
        proto.strokeText = queuedText(CANVAS2D_IDS.strokeText, "ff", [1, 2], 0);
        proto.fillText = queuedText(CANVAS2D_IDS.fillText, "ff", [1, 2], 0);

        proto.nativeDrawImage = function (image) {
            var argc = arguments.length;
            if (argc !== 3 && argc !== 5 && argc !== 9)
                return;
            // The picture decodes when the queue runs: room for it is asked here, where the
            // call holds it, until it has its pixels.
            if (image !== null && typeof image === "object" && image.$drawReady !== true)
                image.$drawReady = glBatch.makeRoomToDraw(image, this) === true;
            var at = reserve(this, argc + 2);
            u32[at] = CANVAS2D_IDS.nativeDrawImage;
            u32[at + 1] = argc;
            u32[at + 2] = nativeImageId(image);
            for (var i = 1; i < argc; i++)
                f32[at + 2 + i] = arguments[i];
        };

        // A colour is queued; a gradient carries a buffer, so it goes natively after the queue.
        function style(id, original) {
            return function (value) {
                if (arguments.length === 1) {
                    var at = reserve(this, 2);
                    u32[at] = id;
                    u32[at + 1] = value;
                    return;
                }
                flush();
                return original.apply(this, arguments);
            };
        }
        proto.nativeSetFillStyle = style(CANVAS2D_IDS.nativeSetFillStyle, originals.nativeSetFillStyle);
        proto.nativeSetStrokeStyle = style(CANVAS2D_IDS.nativeSetStrokeStyle, originals.nativeSetStrokeStyle);

        ["nativeGetTextWidth", "nativeGetImageData", "toDataURL", "toTempFilePathSync", "putImageData",
            "nativeSetComposite", "nativeDrawCanvas", "nativePutImageData"].forEach(function (name) {
            if (originals[name])
                proto[name] = flushing(originals[name]);
        });
    };

    exports.flush = flush;

    // An id may be one a collected context had: what the encoder remembers under it starts
    // afresh for a context it has not seen.
    var registeredContexts = new WeakMap();
    exports.contextBatchId = function (context) {
        var id = glBatch.getContextBatchId(context);
        if (!registeredContexts.has(context)) {
            registeredContexts.set(context, true);
            delete boundBuffers[id];
        }
        return id;
    };
});
