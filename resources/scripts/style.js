// Style: the object in an element's "style". No layout happens: it keeps the
// numbers a page sets, tells its owner of the changes the owner listens for,
// and places input boxes from left/top/right/bottom and the transform.

define("style", function (module, exports, require) {
    var props = require("props");

    function parseColorString(text) {
        return require("colorParser").parseColorString(text);
    }

    function toInt(value) {
        var number = parseInt(value, 10);
        return number !== number ? 0 : number;
    }

    function callOwner(style, hook, value) {
        var owner = style._owner;
        if (owner && typeof owner[hook] === "function")
            owner[hook](value);
    }

    function Style(owner) {
        this._width = 0;
        this._height = 0;
        this._left = null;
        this._right = null;
        this._top = null;
        this._bottom = null;
        this._paddingLeft = 0;
        this._paddingTop = 0;
        this._paddingRight = 0;
        this._paddingBottom = 0;
        this._transform = "";
        this._scaleX = 1;
        this._scaleY = 1;
        this._translateX = 0;
        this._translateY = 0;
        this._verticalAlign = "top";
        this._verticalAlignType = 0;
        this._color = "";
        this._packedColor = 0;
        this._owner = owner;
        this["transform-origin"] = "";
    }

    function sizeAccessor(field, getterHook, setterHook) {
        return {
            get: function () {
                var owner = this._owner;
                if (getterHook && owner && typeof owner[getterHook] === "function")
                    return String(owner[getterHook]());
                return String(this[field]);
            },
            set: function (value) {
                var number = toInt(value);
                if (number === this[field])
                    return;
                this[field] = number;
                if (setterHook)
                    callOwner(this, setterHook, number);
            }
        };
    }

    props.defineAccessors(Style.prototype, {
        width: sizeAccessor("_width", "getStyleWidth", "onWidthChanged"),
        height: sizeAccessor("_height", "getStyleHeight", "onHeightChanged"),
        left: sizeAccessor("_left", null, "onLeftChanged"),
        top: sizeAccessor("_top", null, "onTopChanged"),
        right: sizeAccessor("_right"),
        bottom: sizeAccessor("_bottom"),
        paddingLeft: sizeAccessor("_paddingLeft"),
        paddingBottom: sizeAccessor("_paddingBottom"),
        transform: {
            get: function () { return this._transform; },
            set: function (value) {
                if (value === this._transform)
                    return;
                this._transform = value;
                callOwner(this, "onTransformChanged", value);
                this._parseTransform(String(value));
            }
        },
        color: {
            get: function () { return this._color; },
            set: function (value) {
                if (value === this._color)
                    return;
                this._color = value;
                this._packedColor = parseColorString(value);
            }
        },
        verticalAlign: {
            get: function () { return this._verticalAlign; },
            set: function (value) {
                this._verticalAlign = value;
                this._verticalAlignType = value === "middle" ? 2 : value === "bottom" ? 1 : 0;
            }
        }
    });

    Style.prototype._parseTransform = function (text) {
        var items;
        if (text.indexOf("matrix") === 0) {
            items = text.substring(7, text.length - 1).split(",");
            this._scaleX = parseFloat(items[0]);
            this._scaleY = parseFloat(items[3]);
            this._translateX = parseFloat(items[4]);
            this._translateY = parseFloat(items[5]);
        } else if (text.indexOf("scale") === 0) {
            items = text.substring(6, text.length - 1).split(",");
            this._scaleX = parseFloat(items[0]);
            this._scaleY = parseFloat(items[1]);
            this._translateX = 0;
            this._translateY = 0;
        }
    };

    // An owner that starts listening after the page set its box (a canvas styled before it
    // joins the document) hears the values set so far, as if it had listened all along.
    Style.prototype.tellOwnerBox = function () {
        if (this._width)
            callOwner(this, "onWidthChanged", this._width);
        if (this._height)
            callOwner(this, "onHeightChanged", this._height);
        if (this._left !== null)
            callOwner(this, "onLeftChanged", this._left);
        if (this._top !== null)
            callOwner(this, "onTopChanged", this._top);
        if (this._transform)
            callOwner(this, "onTransformChanged", this._transform);
    };

    // The CSS size the page gave, in CSS pixels; 0 when it gave none.
    Style.prototype.givenWidth = function () {
        return this._width;
    };
    Style.prototype.givenHeight = function () {
        return this._height;
    };

    Style.prototype.getVerticalAlignType = function () {
        return this._verticalAlignType;
    };

    function parentStyleOf(style) {
        var owner = style._owner;
        var parent = owner ? owner.parentNode : undefined;
        return parent && parent.style instanceof Style ? parent.style : null;
    }

    // Adds this box's place, and its ancestors', into `position`.
    Style.prototype.accumulate = function (position) {
        position.x *= this._scaleX;
        position.scaleX *= this._scaleX;
        position.y *= this._scaleY;
        position.scaleY *= this._scaleY;
        var parent = parentStyleOf(this);
        var parentWidth = parent ? toInt(parent.width) : 0;
        var parentHeight = parent ? toInt(parent.height) : 0;
        var dx = 0;
        var dy = 0;
        if (this._left !== null)
            dx = this._left;
        else if (this._right !== null)
            dx = parentWidth - this._width * position.scaleX - this._right;
        if (this._top !== null)
            dy = this._top;
        else if (this._bottom !== null)
            dy = parentHeight - this._height * position.scaleY - this._bottom;
        position.x += dx + this._translateX;
        position.y += dy + this._translateY;
        if (parent)
            parent.accumulate(position);
        return position;
    };

    function StylePosition() {
        this.x = 0;
        this.y = 0;
        this.scaleX = 1;
        this.scaleY = 1;
    }

    exports.Style = Style;
    exports.StylePosition = StylePosition;
    exports.parseColorString = parseColorString;
    exports.parentStyleOf = parentStyleOf;
    exports.toInt = toInt;
});
