// The engine's display objects kept natively: every change a NativeDisplayObject
// makes is written as words into one command buffer, which goes to nrUpdate when
// the engine flushes it (once a frame) or when the next command would not fit.
// Words: 0 the command count, 1 the end index, commands from word 2, each its id,
// usually its target's id, then its arguments. Strings are UTF-8 with a NUL,
// floor(L / 4) + 1 words; runs of doubles start on an even word, after one pad
// word when needed. Present only when the page runs with nativeRender on.

define("nativeDisplay", function (module, exports, require) {
    var native = require("native");
    var global = require("global");
    var utf8 = require("glBatchEncoder");

    // The command ids by name, as the native decoder's command list names them (a test holds
    // the two lists together); the decoder also knows 140 and 142, which no script writes.
    var COMMAND_IDS = {
        removeChild: 2, addChildAt: 3, swapChild: 4, setChildrenSortMode: 5, setX: 101, setY: 102, setRotation: 103,
        setScaleX: 104, setScaleY: 105, setSkewX: 106, setSkewY: 107, setAlpha: 108, setWidth: 114, setHeight: 115,
        setAnchorOffsetX: 116, setAnchorOffsetY: 117, setVisible: 118, setScale9Grid: 124, setMatrix: 125,
        setBlendMode: 126, setMaskRect: 127, setScrollRect: 128, setMask: 131, setFilters: 134,
        setCacheAsBitmap: 135, setFilterPadding: 136, setIsTyping: 137, setMeshVertices: 144, setMeshUVs: 145,
        setMeshIndices: 146, disposeGraphicData: 148, disposeTextData: 149, setBitmapFillMode: 150,
        setTextProperty: 151, setBeginFill: 152, setBeginGradientFill: 153, setEndFill: 154, setLineStyle: 155,
        setDrawRect: 156, setDrawRoundRect: 157, setDrawCircle: 158, setDrawEllipse: 159, setMoveTo: 160,
        setLineTo: 161, setCurveTo: 162, setCubicCurveTo: 163, setDrawArc: 164, setGraphicsClear: 165,
        setSourceToNativeBitmapData: 166, setValuesToNativeBitmapData: 167, setTexture: 168,
        setBitmapDataToMesh: 169, setBitmapDataToParticle: 170, setDataToBitmapNode: 171,
        disposeNativeBitmapData: 172, setFilterUniform: 173, setFilterData: 174, setFilterValues: 175,
        setZIndex: 176, sortChildren: 177, setSortableChildren: 178, setTint: 179, setSmoothing: 180,
        setParticleConfig: 901, setStopToParticle: 903, setStartToParticle: 904
    };
    // The NrNode types by name, as the native list of node types names them.
    var NODE_TYPES = {
        container: 0, bitmap: 1, textField: 7, graphics: 8, sprite: 9, particleSystem: 10, bitmapNode: 11, mesh: 12,
        stage: 13, armatureDisplay: 14
    };
    exports.commandIds = COMMAND_IDS;
    exports.nodeTypes = NODE_TYPES;

    if (global.nativeRender !== true)
        return;

    var WORDS = 800000;

    var buffer = null;
    var i32 = null;
    var f32 = null;
    var u8 = null;
    var f64 = null;
    var at = 2;
    var commands = 0;
    var initialised = false;
    var started = false;
    var lastTime = 0;
    var startCallbacks = [];
    // Custom filters whose uniforms accessor is installed.
    var customFilters = [];

    function engine() {
        return global.ostrel;
    }

    function allocate() {
        if (buffer)
            return;
        buffer = new ArrayBuffer(WORDS * 4);
        i32 = new Int32Array(buffer);
        f32 = new Float32Array(buffer);
        u8 = new Uint8Array(buffer);
        f64 = new Float64Array(buffer);
        i32[0] = commands;
        i32[1] = at;
    }

    function initialise() {
        if (initialised)
            return;
        initialised = true;
        native.nativeRenderActive = true;
        native.nrInit();
        allocate();
    }

    function flush() {
        if (!buffer || at === 2)
            return;
        i32[0] = commands;
        i32[1] = at;
        commands = 0;
        at = 2;
        native.nrUpdate(buffer);
    }

    function updateNativeRender() {
        initialise();
        flush();
    }

    // Room for `words` more words: what is written so far goes first when they would not fit.
    function reserve(words) {
        initialise();
        if (WORDS < at + words)
            updateNativeRender();
    }

    function int(value) {
        i32[at++] = value;
    }

    function float(value) {
        f32[at++] = value;
    }

    function flag(value) {
        i32[at++] = value ? 1 : 0;
    }

    function stringWords(text) {
        return ((utf8.utf8Length(text) / 4) | 0) + 1;
    }

    function string(text) {
        at = utf8.writeUtf8(u8, at * 4, text, true) / 4;
    }

    function doubles(values) {
        if (at & 1)
            i32[at++] = 0;
        for (var k = 0; k < values.length; k++)
            f64[at / 2 + k] = values[k];
        at += 2 * values.length;
    }

    // One command of fixed layout: its id, then the given words written by kind.
    function command(id, target, ints, floats) {
        var length = 2 + (ints ? ints.length : 0) + (floats ? floats.length : 0);
        reserve(length);
        int(id);
        int(target);
        var k;
        if (ints) {
            for (k = 0; k < ints.length; k++)
                int(ints[k]);
        }
        if (floats) {
            for (k = 0; k < floats.length; k++)
                float(floats[k]);
        }
        commands++;
    }

    function idOf(object) {
        if (typeof object === "number")
            return object;
        if (!object)
            return 0;
        if (typeof object.id === "number")
            return object.id;
        if (object.$nativeDisplayObject)
            return object.$nativeDisplayObject.id;
        return 0;
    }

    function reportError(text) {
        var namespace = engine();
        if (namespace && typeof namespace.$error === "function")
            namespace.$error(text);
        else
            global.console.error(text);
    }

    function bitmapDataIdOf(nativeBitmapData) {
        if (!nativeBitmapData)
            return 0;
        return nativeBitmapData.$id !== undefined ? nativeBitmapData.$id : nativeBitmapData.nativeId;
    }

    // Surfaces the engine renders into: the root (the screen) or a native render buffer.
    function NativeRenderSurface(webGLRenderBuffer, width, height, isRoot) {
        this.width = width || 1;
        this.height = height || 1;
        this.$isRoot = !!isRoot;
        this.$webGLRenderBuffer = webGLRenderBuffer;
        if (this.$isRoot) {
            this.$nrRenderTextureId = 0;
        } else {
            this.$nativeBuffer = new native.NativeRenderBuffer();
            this.$nrRenderTextureId = this.$nativeBuffer.nativeId;
        }
    }
    NativeRenderSurface.prototype.resize = function (width, height) {
        this.width = width;
        this.height = height;
    };

    function NativeDisplayObject(type) {
        // The stage needs the display list that becomes its owner.
        if (type === NODE_TYPES.stage)
            initialise();
        this.$obj = new native.NrNode(type);
        this.id = this.$obj.nativeId;
        this.$callbackMap = {};
    }

    // The record of a texture for a node: false, sending nothing, when the texture has no
    // bitmap data or that has no source.
    function setValuesToNativeBitmapData(texture, nodeId) {
        if (!texture || !texture.bitmapData || !texture.bitmapData.source)
            return false;
        reserve(13);
        int(COMMAND_IDS.setValuesToNativeBitmapData);
        int(nodeId);
        [texture.$bitmapX, texture.$bitmapY, texture.$bitmapWidth, texture.$bitmapHeight, texture.$offsetX,
            texture.$offsetY, texture.$textureWidth, texture.$textureHeight, texture.$sourceWidth,
            texture.$sourceHeight].forEach(float);
        int(texture.$rotated ? 1 : 0);
        commands++;
        return true;
    }

    // The bitmap-data id a node draws a texture from, after sending the texture's record.
    function textureId(texture, nodeId) {
        if (!setValuesToNativeBitmapData(texture, nodeId))
            return 0;
        var data = texture.bitmapData.$nativeBitmapData;
        return data ? bitmapDataIdOf(data) : 0;
    }

    function setSourceToNativeBitmapData(bitmapData, source) {
        var id = bitmapDataIdOf(bitmapData);
        if (!source) {
            command(COMMAND_IDS.setSourceToNativeBitmapData, id, [-1]);
            return;
        }
        if (source instanceof ArrayBuffer)
            return;
        if (source.$nrImageId) {
            command(COMMAND_IDS.setSourceToNativeBitmapData, id, [0, source.$nrImageId]);
        } else if (source.$nrRenderTextureId) {
            command(COMMAND_IDS.setSourceToNativeBitmapData, id, [1, source.$nrRenderTextureId]);
        } else if (source.glInternalFormat) {
            // What was written for this bitmap data (a dispose, a source) is applied first.
            updateNativeRender();
            bitmapData.addCompressTextureData(source.byteArray, source.width, source.height, source.level,
                source.glInternalFormat);
        } else if (source.$nativeBitmapData) {
            command(COMMAND_IDS.setSourceToNativeBitmapData, id, [3, bitmapDataIdOf(source.$nativeBitmapData)]);
        } else {
            reportError("-----bitmapData source error-----");
        }
    }

    var FILTER_TYPES = { custom: 4, colorTransform: 1, blur: 2, glow: 3 };

    // A uniform's value as the filter's value words: [count, values...].
    function flatten(value, out) {
        if (typeof value === "number" || typeof value === "boolean") {
            out.push(1, Number(value));
        } else if (Array.isArray(value)) {
            out.push(value.length);
            for (var k = 0; k < value.length; k++)
                out.push(Number(value[k]));
        } else if (value && typeof value === "object") {
            var parts = [];
            ["x", "y", "z", "w"].forEach(function (key) {
                if (typeof value[key] === "number")
                    parts.push(value[key]);
            });
            out.push(parts.length);
            for (var j = 0; j < parts.length; j++)
                out.push(parts[j]);
        }
    }

    function sendUniform(filter, index, values) {
        reserve(5 + 2 * values.length);
        int(COMMAND_IDS.setFilterUniform);
        int(filter.$id);
        int(index);
        int(values.length);
        doubles(values);
        commands++;
    }

    // uniforms.<key> reads the value; writing it stores the value and sends it; an array's
    // elements write through, sending the whole array when one changes.
    function installUniforms(filter) {
        var uniforms = filter.$uniforms;
        var keys = Object.keys(uniforms);
        var accessor = {};
        keys.forEach(function (key, index) {
            Object.defineProperty(accessor, key, {
                enumerable: true,
                get: function () {
                    var value = uniforms[key];
                    if (!Array.isArray(value))
                        return value;
                    var view = {};
                    value.forEach(function (element, position) {
                        Object.defineProperty(view, position, {
                            enumerable: true,
                            get: function () { return uniforms[key][position]; },
                            set: function (next) {
                                if (uniforms[key][position] === next)
                                    return;
                                uniforms[key][position] = next;
                                sendUniform(filter, index, uniforms[key].map(Number));
                            }
                        });
                    });
                    return view;
                },
                set: function (value) {
                    uniforms[key] = value;
                    sendUniform(filter, index, Array.isArray(value) ? value.map(Number) : [Number(value)]);
                }
            });
        });
        Object.defineProperty(filter, "uniforms", { configurable: true, enumerable: true, get: function () {
            return accessor;
        } });
    }

    function setDataToFilter(filter) {
        var type = FILTER_TYPES[filter.type] || 0;
        if (type === 4) {
            if (customFilters.indexOf(filter) >= 0)
                return;
            customFilters.push(filter);
        }
        var uniforms = filter.$uniforms || {};
        var keys = Object.keys(uniforms);
        var names = keys.map(function (key) { return key + " "; }).join("");
        var vertex = type === 4 ? String(filter.$vertexSrc || "") : "";
        var fragment = type === 4 ? String(filter.$fragmentSrc || "") : "";
        reserve(3 + stringWords(vertex) + stringWords(fragment) + stringWords(names));
        int(COMMAND_IDS.setFilterData);
        int(filter.$id);
        int(type);
        string(vertex);
        string(fragment);
        string(names);
        commands++;
        var values = [];
        keys.forEach(function (key) { flatten(uniforms[key], values); });
        reserve(4 + 2 * values.length);
        int(COMMAND_IDS.setFilterValues);
        int(filter.$id);
        int(values.length);
        doubles(values);
        commands++;
        if (type === 4)
            installUniforms(filter);
    }

    NativeDisplayObject.init = function () {
        allocate();
    };
    NativeDisplayObject.update = flush;
    NativeDisplayObject.createFilter = function (filter) {
        filter.$obj = new native.NativeFilter();
        filter.$id = filter.$obj.nativeId;
    };
    NativeDisplayObject.setFilterPadding = function (filterId, top, bottom, left, right) {
        command(COMMAND_IDS.setFilterPadding, filterId, null, [top, bottom, left, right]);
    };
    NativeDisplayObject.setSourceToNativeBitmapData = setSourceToNativeBitmapData;
    NativeDisplayObject.setValuesToNativeBitmapData = setValuesToNativeBitmapData;
    NativeDisplayObject.setDataToFilter = setDataToFilter;
    NativeDisplayObject.disposeNativeBitmapData = function (bitmapData) {
        command(COMMAND_IDS.disposeNativeBitmapData, bitmapDataIdOf(bitmapData));
    };
    NativeDisplayObject.disposeTextData = function (textField) {
        command(COMMAND_IDS.disposeTextData, idOf(textField));
    };
    NativeDisplayObject.disposeGraphicData = function (graphics) {
        command(COMMAND_IDS.disposeGraphicData, idOf(graphics));
    };

    var SORT_MODES = { increaseY: 1, decreaseY: 2 };
    var FILL_MODES = { repeat: 1, clip: 2 };
    var ALIGNS = { left: 0, right: 1, center: 2, justify: 3, contentJustify: 4 };
    var VERTICAL_ALIGNS = { top: 0, bottom: 1, middle: 2, justify: 3, contentJustify: 4 };
    var INPUT_TYPES = { tel: 1, password: 2 };

    var proto = NativeDisplayObject.prototype;

    // Methods of one float or one int each.
    ["setX", "setY", "setRotation", "setScaleX", "setScaleY", "setSkewX", "setSkewY", "setAlpha", "setWidth",
        "setHeight", "setAnchorOffsetX", "setAnchorOffsetY", "setZIndex"].forEach(function (name) {
        proto[name] = function (value) {
            command(COMMAND_IDS[name], this.id, null, [value]);
        };
    });
    ["setVisible", "setCacheAsBitmap", "setIsTyping", "setSortableChildren", "setSmoothing"].forEach(function (name) {
        proto[name] = function (value) {
            command(COMMAND_IDS[name], this.id, [value ? 1 : 0]);
        };
    });
    ["setBlendMode", "setMask", "setTint"].forEach(function (name) {
        proto[name] = function (value) {
            command(COMMAND_IDS[name], this.id, [value]);
        };
    });
    ["setScale9Grid", "setMaskRect", "setScrollRect", "setDrawRect", "setDrawEllipse", "setCurveTo"].forEach(
        function (name) {
            proto[name] = function (a, b, c, d) {
                command(COMMAND_IDS[name], this.id, null, [a, b, c, d]);
            };
        });
    ["setEndFill", "setGraphicsClear", "sortChildren"].forEach(function (name) {
        proto[name] = function () {
            command(COMMAND_IDS[name], this.id);
        };
    });

    proto.removeChild = function (childId) {
        command(COMMAND_IDS.removeChild, this.id, [childId]);
    };
    proto.addChildAt = function (childId, index) {
        command(COMMAND_IDS.addChildAt, this.id, [childId, index]);
    };
    proto.swapChild = function (index1, index2) {
        command(COMMAND_IDS.swapChild, this.id, [index1, index2]);
    };
    proto.setChildrenSortMode = function (mode) {
        command(COMMAND_IDS.setChildrenSortMode, this.id, [SORT_MODES[mode] || 0]);
    };
    proto.setMatrix = function (a, b, c, d, tx, ty) {
        command(COMMAND_IDS.setMatrix, this.id, null, [a, b, c, d, tx, ty]);
    };
    proto.setBitmapFillMode = function (mode) {
        command(COMMAND_IDS.setBitmapFillMode, this.id, [FILL_MODES[mode] || 0]);
    };
    proto.setFilters = function (filters) {
        var ids = [];
        (filters || []).forEach(function (filter) {
            if (filter.type === "blur") {
                if (filter.$blurX)
                    ids.push(filter.blurXFilter.$id);
                if (filter.$blurY)
                    ids.push(filter.blurYFilter.$id);
            } else {
                ids.push(filter.$id);
            }
        });
        reserve(3 + 2 * (filters ? filters.length : 0));
        command(COMMAND_IDS.setFilters, this.id, [ids.length].concat(ids));
    };
    proto.setDataToMesh = function (vertices, indices, uvs) {
        reserve(9 + vertices.length + indices.length + uvs.length);
        var id = this.id;
        [[COMMAND_IDS.setMeshVertices, vertices], [COMMAND_IDS.setMeshIndices, indices],
            [COMMAND_IDS.setMeshUVs, uvs]].forEach(function (row) {
            int(row[0]);
            int(id);
            int(row[1].length);
            for (var k = 0; k < row[1].length; k++)
                float(row[1][k]);
        });
        commands += 3;
    };
    proto.setTexture = function (texture) {
        command(COMMAND_IDS.setTexture, this.id, [textureId(texture, this.id)]);
        var grid = texture && texture.bitmapData && texture.bitmapData.source ? texture.scale9Grid : null;
        if (grid)
            this.setScale9Grid(grid.x, grid.y, grid.width, grid.height);
    };
    proto.setBitmapDataToMesh = function (texture) {
        command(COMMAND_IDS.setBitmapDataToMesh, this.id, [textureId(texture, this.id)]);
    };
    proto.setBitmapDataToParticle = function (texture) {
        command(COMMAND_IDS.setBitmapDataToParticle, this.id, [textureId(texture, this.id)]);
    };
    proto.setDataToBitmapNode = function (target, texture, data) {
        var id = textureId(texture, this.id);
        var count = (data.length / 10) | 0;
        reserve(4 + data.length);
        int(COMMAND_IDS.setDataToBitmapNode);
        int(this.id);
        int(id);
        int(count);
        for (var k = 0; k < count * 10; k++)
            float(data[k]);
        commands++;
    };

    // Graphics.
    proto.setBeginFill = function (color, alpha) {
        command(COMMAND_IDS.setBeginFill, this.id, [color], [alpha === undefined ? 1 : alpha]);
    };
    proto.setBeginGradientFill = function (type, colors, alphas, ratios, matrix) {
        var n = colors.length;
        reserve(10 + 3 * n);
        int(COMMAND_IDS.setBeginGradientFill);
        int(this.id);
        int(type === "linear" ? 0 : 1);
        int(n);
        float(matrix.a * 819.2);
        float(matrix.b * 819.2);
        float(matrix.c * 819.2);
        float(matrix.d * 819.2);
        float(matrix.tx);
        float(matrix.ty);
        for (var k = 0; k < n; k++) {
            float(ratios[k] / 255);
            int(((colors[k] & 0xFFFFFF) << 8) | ((alphas[k] * 255) & 0xFF));
        }
        commands++;
    };
    proto.setLineStyle = function (thickness, color, alpha) {
        var width = thickness > 0 ? Math.floor(thickness) : 0;
        command(COMMAND_IDS.setLineStyle, this.id, [width, color === undefined ? 0 : color], [alpha === undefined ? 1 : alpha]);
    };
    proto.setDrawRoundRect = function (x, y, w, h, ew, eh) {
        command(COMMAND_IDS.setDrawRoundRect, this.id, null, [x, y, w, h, ew, eh]);
    };
    proto.setDrawCircle = function (x, y, r) {
        command(COMMAND_IDS.setDrawCircle, this.id, null, [x, y, r]);
    };
    proto.setMoveTo = function (x, y) {
        command(COMMAND_IDS.setMoveTo, this.id, null, [x, y]);
    };
    proto.setLineTo = function (x, y) {
        command(COMMAND_IDS.setLineTo, this.id, null, [x, y]);
    };
    proto.setCubicCurveTo = function (c1x, c1y, c2x, c2y, ax, ay) {
        command(COMMAND_IDS.setCubicCurveTo, this.id, null, [c1x, c1y, c2x, c2y, ax, ay]);
    };
    proto.setDrawArc = function (x, y, r, start, end, anticlockwise) {
        reserve(8);
        int(COMMAND_IDS.setDrawArc);
        int(this.id);
        [x, y, r, start, end].forEach(float);
        int(anticlockwise ? 1 : 0);
        commands++;
    };

    // Text properties: command 151 with the property id and its value words.
    function textProperty(target, property, kind, value) {
        if (kind === "string") {
            var text = String(value);
            var words = stringWords(text);
            reserve(4 + words);
            int(COMMAND_IDS.setTextProperty);
            int(target);
            int(words);
            int(property);
            string(text);
        } else {
            reserve(5);
            int(COMMAND_IDS.setTextProperty);
            int(target);
            int(1);
            int(property);
            if (kind === "float")
                float(value);
            else
                int(value);
        }
        commands++;
    }
    [[0, "setFontSize", "float"], [1, "setLineSpacing", "int"], [2, "setTextColor", "int"],
        [11, "setBold", "int"], [12, "setItalic", "int"], [13, "setWordWrap", "int"], [15, "setMaxChars", "int"],
        [17, "setStrokeColor", "int"], [18, "setStroke", "float"], [19, "setScrollV", "int"],
        [21, "setMultiline", "int"], [22, "setBorder", "int"], [23, "setBorderColor", "int"],
        [24, "setBackground", "int"], [25, "setBackgroundColor", "int"], [10, "setText", "string"]
    ].forEach(function (row) {
        proto[row[1]] = function (value) {
            textProperty(this.id, row[0], row[2], row[2] === "int" && typeof value === "boolean" ? (value ? 1 : 0)
                : value);
        };
    });
    proto.setTextFieldWidth = function (value) {
        textProperty(this.id, 3, "float", isNaN(value) ? -1 : value);
    };
    proto.setTextFieldHeight = function (value) {
        textProperty(this.id, 4, "float", isNaN(value) ? -1 : value);
    };
    proto.setFontFamily = function (name) {
        if (name)
            textProperty(this.id, 7, "string", name);
    };
    proto.setTextAlign = function (align) {
        textProperty(this.id, 8, "int", ALIGNS[align] || 0);
    };
    proto.setVerticalAlign = function (align) {
        textProperty(this.id, 9, "int", VERTICAL_ALIGNS[align] || 0);
    };
    proto.setType = function (type) {
        textProperty(this.id, 16, "int", type === "input" ? 1 : 0);
    };
    proto.setInputType = function (type) {
        textProperty(this.id, 26, "int", INPUT_TYPES[type] || 0);
    };

    function tristate(value) {
        return value === undefined || value === null ? -1 : (value ? 1 : 0);
    }

    // A flow of runs {text, style}: the run count, then per run 0, or 1 and its style,
    // then its text.
    proto.setTextFlow = function (runs) {
        runs = runs || [];
        var n = 1;
        runs.forEach(function (run) {
            n += 1 + stringWords(String(run.text));
            if (run.style)
                n += 7 + stringWords(String(run.style.fontFamily || ""));
        });
        reserve(5 + n);
        int(COMMAND_IDS.setTextProperty);
        int(this.id);
        int(n);
        int(27);
        int(runs.length);
        runs.forEach(function (run) {
            var style = run.style;
            if (style) {
                int(1);
                int(style.textColor === undefined ? -1 : style.textColor);
                int(style.strokeColor === undefined ? -1 : style.strokeColor);
                float(style.size === undefined ? -1 : style.size);
                float(style.stroke === undefined ? -1 : style.stroke);
                int(tristate(style.bold));
                int(tristate(style.italic));
                int(style.underline ? 1 : 0);
                string(String(style.fontFamily || ""));
            } else {
                int(0);
            }
            string(String(run.text));
        });
        commands++;
    };

    // Particles.
    function particleValues(id, target, values) {
        reserve(3 + values.length);
        int(id);
        int(target);
        int(values.length);
        for (var k = 0; k < values.length; k++)
            float(values[k]);
        commands++;
    }
    proto.setParticleConfig = function (values) {
        particleValues(COMMAND_IDS.setParticleConfig, this.id, values);
    };
    proto.setStartToParticle = function (values) {
        particleValues(COMMAND_IDS.setStartToParticle, this.id, values);
    };
    proto.setStopToParticle = function (clear) {
        command(COMMAND_IDS.setStopToParticle, this.id, [clear ? 1 : 0]);
    };

    proto.addCallBack = function () {};
    proto.setCustomData = function () {
        global.console.warn("粒子库版本过低，在原生渲染加速中不能播放，请升级粒子库版本");
    };

    native.forHitTest = false;
    native.addModuleCallback = function (callback, thisObject) {
        startCallbacks.push({ callback: callback, thisObject: thisObject });
    };
    native.nrABIVersion = 5;
    native.nrMinOstrelVersion = "5.2.14";
    native.nrParticleABIVersion = 1;
    if (native.NativeBitmapData) {
        native.NativeBitmapData.prototype.$init = function () {
            this.$id = this.nativeId;
        };
    }
    native.nativeRenderActive = false;

    native.initNativeRender = function () {
        if (started)
            return;
        started = true;
        initialise();
        var namespace = engine();
        lastTime = namespace.getTimer();
        startCallbacks.forEach(function (entry) {
            if (entry && typeof entry.callback === "function")
                entry.callback.call(entry.thisObject);
        });
        namespace.startTick(function (timeStamp) {
            var now = typeof timeStamp === "number" ? timeStamp : namespace.getTimer();
            var elapsed = now - lastTime;
            lastTime = now;
            native.nrUpdateCallbackList(elapsed);
            return false;
        }, null);
    };
    native.updateNativeRender = updateNativeRender;
    native.activateBuffer = function (target) {
        if (target)
            native.nrActiveBuffer(target.surface.$nrRenderTextureId, target.width, target.height);
        else
            native.nrActiveBuffer(0, native.rootWebGLBuffer.width, native.rootWebGLBuffer.height);
    };

    exports.NativeRenderSurface = NativeRenderSurface;
    exports.NativeDisplayObject = NativeDisplayObject;
    exports.nrCreateArmatureDisplay = function () {
        return new NativeDisplayObject(NODE_TYPES.armatureDisplay);
    };
});
