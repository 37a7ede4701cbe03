// Input and text-area elements over the native text input: focusing one shows
// a native edit box placed where the element's style puts it, typed text comes
// back through textInput.notify. One element is focused at a time.

define("inputElements", function (module, exports, require) {
    var native = require("native");
    var events = require("events");
    var styleModule = require("style");
    var StylePosition = styleModule.StylePosition;
    var toInt = styleModule.toInt;
    var HTMLInputElement = native.HTMLInputElement;
    var HTMLTextAreaElement = native.HTMLTextAreaElement;
    if (!HTMLInputElement || !HTMLInputElement.prototype || !HTMLTextAreaElement || !HTMLTextAreaElement.prototype)
        return;

    var textInput = native.textInput;
    if (!textInput)
        return;

    var SHOW_INPUT = 1;
    var SHOW_TEXT_AREA = 2;
    var focused = null;
    var showCounter = 0;
    var states = new WeakMap();

    function stateOf(element) {
        var state = states.get(element);
        if (!state) {
            state = { value: undefined, inputType: undefined, boxY: 0, boxScale: 1 };
            states.set(element, state);
        }
        return state;
    }

    function styleOf(element) {
        return element.style && typeof element.style.accumulate === "function" ? element.style : null;
    }

    function textColor(style) {
        return ((style ? style._packedColor : 0) >>> 8) & 0xFFFFFF;
    }

    function parentStyleHeight(element, fallback) {
        var parentStyle = styleModule.parentStyleOf(styleOf(element) || { _owner: element });
        if (parentStyle)
            return toInt(parentStyle.height);
        var own = styleOf(element);
        return fallback && own ? toInt(own.height) : null;
    }

    function alignVertically(element, kind, y, h, scaleY, withFallback) {
        var parentHeight = parentStyleHeight(element, withFallback);
        if (parentHeight === null)
            return y;
        if (kind === 2)
            return y + (parentHeight * scaleY - h) / 2;
        if (kind === 1)
            return y + parentHeight * scaleY - h;
        return y;
    }

    function extraHeight(style) {
        var padding = style && typeof style.padding === "string" ? style.padding.split(" ") : [];
        var part = padding.length >= 3 ? padding[2] : padding.length > 0 ? padding[0] : "";
        var number = Number(String(part).replace("px", ""));
        return number === number ? number : 0;
    }

    function install(prototype, showKind, verticalAlign) {
        prototype.nativeDomInit = function () {
            var state = stateOf(this);
            state.value = "";
            state.inputType = "text";
            var style = styleOf(this);
            if (style) {
                style.textAlign = "left";
                style.verticalAlign = verticalAlign;
            }
            this.maxLength = -1;
            state.boxY = 0;
            state.boxScale = 1;
        };

        Object.defineProperties(prototype, {
            value: {
                get: function () { return stateOf(this).value; },
                set: function (value) {
                    stateOf(this).value = value;
                    if (focused === this)
                        textInput.setText(value, textColor(styleOf(this)));
                },
                configurable: true
            },
            type: {
                get: function () { return stateOf(this).inputType; },
                set: function (value) { stateOf(this).inputType = value; },
                configurable: true
            },
            maxLength: {
                get: function () {
                    var text = this.getAttribute("maxlength");
                    return text === null || text === undefined ? -1 : parseInt(text, 10);
                },
                set: function (value) {
                    if (value >= 0)
                        this.setAttribute("maxlength", String(value));
                },
                configurable: true
            }
        });

        prototype.focus = function () {
            if (focused)
                focused.blur();
            focused = this;
            var state = stateOf(this);
            var style = styleOf(this);
            var position = new StylePosition();
            if (style)
                style.accumulate(position);
            var y = position.y;
            var h = ((style ? toInt(style.height) : 0) + extraHeight(style)) * position.scaleY;
            var fontSize = parseInt(String(style ? style.fontSize : "").replace("px", ""), 10) * position.scaleX;
            state.boxY = y;
            state.boxScale = position.scaleY;
            var kind = style ? style.getVerticalAlignType() : 0;
            y = alignVertically(this, kind, y, h, position.scaleY, true);
            showCounter += 1;
            textInput.show(showKind, showCounter, JSON.stringify({
                inputType: state.inputType,
                text: state.value,
                maxLength: this.maxLength,
                x: position.x,
                y: y,
                w: (style ? toInt(style.width) : 0) * position.scaleX,
                h: h,
                font_size: fontSize === fontSize ? fontSize : 0,
                font_color: textColor(style),
                textAlign: style ? style.textAlign : undefined,
                verticalAlign: style ? style.verticalAlign : undefined
            }));
            events.fireEvent(this, "focus");
        };

        prototype.blur = function () {
            if (focused !== this)
                return;
            focused = null;
            textInput.hide();
            events.fireEvent(this, "blur");
        };
    }

    install(HTMLInputElement.prototype, SHOW_INPUT, "middle");
    install(HTMLTextAreaElement.prototype, SHOW_TEXT_AREA, "top");

    HTMLTextAreaElement.prototype.onHeightChanged = function (height) {
        if (focused !== this)
            return;
        var state = stateOf(this);
        var style = styleOf(this);
        var h = height * state.boxScale;
        var kind = style ? style.getVerticalAlignType() : 0;
        var y = alignVertically(this, kind, state.boxY, h, state.boxScale, false);
        textInput.setBound(JSON.stringify({ y: y, height: h }));
    };

    textInput.notify = function (code, argument) {
        if (code === 1) {
            if (focused) {
                stateOf(focused).value = argument;
                events.fireEvent(focused, "input");
            }
        } else if (code === 2) {
            if (focused && argument === showCounter)
                focused.blur();
        }
    };
});
