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
    var SELECT = 4001;
    var POOL_SIZE = 50;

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

    function flush() {
        glBatch.nativeFlushCmd(buffer, wordIndex);
        wordIndex = 0;
        currentContextId = -1;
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
        }
        if (WORDS - wordIndex < words)
            flush();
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

    function batchId(placeholder) {
        return placeholder !== null && typeof placeholder === "object" && placeholder.batchId > 0
            ? placeholder.batchId : 0;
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

    function takePlaceholder() {
        if (placeholderPool.length === 0)
            placeholderPool = glBatch.nativeCreateBatchObj(POOL_SIZE);
        var id = placeholderPool.pop();
        var object = placeholderPool.pop();
        return { batchObject: object, batchId: id };
    }

    function creating(id, pending) {
        return function (type) {
            var placeholder = takePlaceholder();
            var words = id === 94 ? 3 : 2;
            var at = reserve(this, words);
            u32[at] = id;
            u32[at + 1] = placeholder.batchId;
            if (id === 94)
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
    function imageId(element) {
        var image = element !== null && typeof element === "object" ? element.nativeImage : undefined;
        return image && typeof image.nativeId === "number" ? image.nativeId : 0;
    }

    var WEBGL_COMMANDS = {
        activeTexture: [1, "u"], attachShader: [2, "bb"], bindFramebuffer: [4, "ub"], bindRenderbuffer: [5, "ub"],
        bindTexture: [6, "ub"], blendColor: [7, "ffff"], blendEquation: [8, "u"], blendEquationSeparate: [9, "uu"],
        blendFunc: [10, "uu"], blendFuncSeparate: [11, "uuuu"], clear: [12, "u"], clearColor: [13, "ffff"],
        clearDepth: [14, "f"], clearStencil: [15, "u"], colorMask: [16, "BBBB"], compileShader: [17, "b"],
        copyTexImage2D: [18, "uuuuuuuu"], copyTexSubImage2D: [19, "uuuuuuuu"], cullFace: [20, "u"],
        deleteBuffer: [21, "b"], deleteFramebuffer: [22, "b"], deleteProgram: [23, "b"],
        deleteRenderbuffer: [24, "b"], deleteShader: [25, "b"], deleteTexture: [26, "b"], depthFunc: [27, "u"],
        depthMask: [28, "B"], depthRange: [29, "ff"], detachShader: [30, "bb"], disable: [31, "u"],
        disableVertexAttribArray: [32, "u"], enable: [35, "u"], enableVertexAttribArray: [36, "u"],
        framebufferRenderbuffer: [39, "uuub"], framebufferTexture2D: [40, "uuubu"], frontFace: [41, "u"],
        generateMipmap: [42, "u"], hint: [43, "uu"], lineWidth: [44, "f"], linkProgram: [45, "b"],
        pixelStorei: [46, "uu"], polygonOffset: [47, "ff"], renderbufferStorage: [48, "uuuu"],
        sampleCoverage: [49, "fB"], scissor: [50, "uuuu"], stencilFunc: [51, "uuu"],
        stencilFuncSeparate: [52, "uuuu"], stencilMask: [53, "u"], stencilMaskSeparate: [54, "uu"],
        stencilOp: [55, "uuu"], stencilOpSeparate: [56, "uuuu"], texParameterf: [57, "uuf"],
        texParameteri: [58, "uuu"], useProgram: [78, "b"], validateProgram: [79, "b"],
        vertexAttribPointer: [88, "uuuBuu"], viewport: [89, "uuuu"],
        copyTexImage2DToCurrentTexture: [4002, "uuu"], drawToDrawingBuffer: [4003, ""],
        setCanvasWidth: [4004, "u"], setCanvasHeight: [4005, "u"]
    };

    var WEBGL_FLUSHING = ["checkFramebufferStatus", "compressedTexImage2D", "compressedTexSubImage2D", "finish",
        "flush", "getBufferParameter", "getContextAttributes", "getError", "getExtension",
        "getFramebufferAttachmentParameter", "getParameter", "getRenderbufferParameter", "getShaderPrecisionFormat",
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

        Object.keys(WEBGL_COMMANDS).forEach(function (name) {
            replace(name, queued(WEBGL_COMMANDS[name][0], WEBGL_COMMANDS[name][1]));
        });
        replace("bindBuffer", function (target, placeholder) {
            var at = reserve(this, 3);
            u32[at] = 3;
            u32[at + 1] = target;
            u32[at + 2] = batchId(placeholder);
            var bound = boundBuffers[this.nid] || (boundBuffers[this.nid] = {});
            bound[target] = batchObjectOf(placeholder) || null;
        });
        replace("bindAttribLocation", queuedText(98, "bu", [0, 1], 2));
        replace("drawArrays", function (mode, first, count) {
            var at = reserve(this, 4);
            u32[at] = 33;
            u32[at + 1] = mode;
            u32[at + 2] = first;
            u32[at + 3] = count;
            pendingDrawOrCreate = true;
        });
        replace("drawElements", function (mode, count, type, offset) {
            var at = reserve(this, 5);
            u32[at] = 34;
            u32[at + 1] = mode;
            u32[at + 2] = count;
            u32[at + 3] = type;
            u32[at + 4] = offset;
            pendingDrawOrCreate = true;
        });
        replace("createBuffer", creating(90, true));
        replace("createFramebuffer", creating(91, false));
        replace("createProgram", creating(92, false));
        replace("createRenderbuffer", creating(93, false));
        replace("createShader", creating(94, false));
        replace("createTexture", creating(95, false));
        [["1f", 59, 1, "f"], ["2f", 63, 2, "f"], ["3f", 67, 3, "f"], ["4f", 71, 4, "f"],
            ["1i", 61, 1, "u"], ["2i", 65, 2, "u"], ["3i", 69, 3, "u"], ["4i", 73, 4, "u"]].forEach(function (u) {
            replace("uniform" + u[0], uniform(u[1], u[2], u[3]));
            replace("uniform" + u[0] + "v", uniformVector(u[1] + 1, u[2], u[3], originals["uniform" + u[0] + "v"]));
        });
        replace("uniformMatrix2fv", uniformMatrix(75, 2));
        replace("uniformMatrix3fv", uniformMatrix(76, 3));
        replace("uniformMatrix4fv", uniformMatrix(77, 4));
        for (var n = 1; n <= 4; n++) {
            replace("vertexAttrib" + n + "f", vertexAttrib(78 + 2 * n, n));
            replace("vertexAttrib" + n + "fv", vertexAttribVector(79 + 2 * n, n));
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
                var at = reserve(this, 7);
                u32[at] = 96;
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
                u32[at] = 97;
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

        var commands = {
            rotate: [3001, "f"], scale: [3002, "ff"], translate: [3003, "ff"], transform: [3004, "ffffff"],
            setTransform: [3005, "ffffff"], save: [3006, ""], restore: [3007, ""],
            copyTexImage2DToCurrentTexture: [3009, "uuu"], copyTexSubImage2DToCurrentTexture: [3010, "uuuu"],
            beginPath: [3011, ""], closePath: [3012, ""], moveTo: [3013, "ff"], lineTo: [3014, "ff"],
            fill: [3015, ""], stroke: [3017, ""], bezierCurveTo: [3018, "ffffff"], quadraticCurveTo: [3019, "ffff"],
            nativeArc: [3020, "fffffB"], nativeSetGlobalAlpha: [3028, "f"], nativeSetLineWidth: [3030, "f"],
            nativeSetLineCap: [3031, "u"], nativeSetFontInfo: [3033, "fBB"], clearRect: [3034, "uuuu"],
            clip: [3035, ""], fillRect: [3036, "ffff"], rect: [3037, "ffff"], setCanvasWidth: [3041, "u"],
            setCanvasHeight: [3042, "u"]
        };
        Object.keys(commands).forEach(function (name) {
            proto[name] = queued(commands[name][0], commands[name][1]);
        });
        proto.nativeSetFontPath = queuedText(3022, "", [], 0);
        proto.nativeSetTextBaseline = queuedText(3024, "", [], 0);
        proto.nativeSetTextAlign = queuedText(3025, "", [], 0);
        proto.strokeText = queuedText(3038, "ff", [1, 2], 0);
        proto.fillText = queuedText(3039, "ff", [1, 2], 0);

        proto.nativeDrawImage = function (image) {
            var argc = arguments.length;
            if (argc !== 3 && argc !== 5 && argc !== 9)
                return;
            var at = reserve(this, argc + 2);
            u32[at] = 3027;
            u32[at + 1] = argc;
            u32[at + 2] = image !== null && typeof image === "object" && typeof image.nativeId === "number"
                ? image.nativeId : 0;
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
        proto.nativeSetFillStyle = style(3029, originals.nativeSetFillStyle);
        proto.nativeSetStrokeStyle = style(3032, originals.nativeSetStrokeStyle);

        ["nativeGetTextWidth", "nativeGetImageData", "toDataURL", "toTempFilePathSync", "putImageData",
            "nativeSetComposite", "nativeDrawCanvas", "nativePutImageData"].forEach(function (name) {
            if (originals[name])
                proto[name] = flushing(originals[name]);
        });
    };

    exports.flush = flush;

    exports.contextBatchId = function (context) {
        return glBatch.getContextBatchId(context);
    };
});
