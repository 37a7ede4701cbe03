// Colour texts of the 2D canvas (fillStyle, strokeStyle, gradient stops, element
// styles) as packed RGBA numbers: red in the top byte, alpha in the low one.
// What cannot be parsed is reported on the console and gives opaque white.

define("colorParser", function (module, exports, require) {
    var console = require("global").console;

    var NAMES = {
        aqua: 0x00FFFFFF, black: 0x000000FF, blue: 0x0000FFFF, fuchsia: 0xFF00FFFF, gray: 0x808080FF,
        green: 0x008000FF, lime: 0x00FF00FF, maroon: 0x800000FF, navy: 0x000080FF, olive: 0x808000FF,
        orange: 0xFFA500FF, purple: 0x800080FF, red: 0xFF0000FF, silver: 0xC0C0C0FF, teal: 0x008080FF,
        white: 0xFFFFFFFF, yellow: 0xFFFF00FF, magenta: 0xFF00FFFF,
        // As in a browser: transparent black.
        transparent: 0x00000000
    };
    var WHITE = 0xFFFFFFFF;

    function pack(r, g, b, a) {
        return ((r & 255) * 16777216 + (g & 255) * 65536 + (b & 255) * 256 + (a & 255)) >>> 0;
    }
    function clamp(value, low, high) {
        return Math.max(low, Math.min(high, value));
    }
    function alphaByte(text) {
        return Math.floor(clamp(Number(text), 0, 1) * 255);
    }
    function parts(text) {
        return text.replace(/\s/g, "").replace(")", "").split("(")[1].split(",");
    }
    function percent(text) {
        if (text.charAt(text.length - 1) !== "%")
            throw new Error("percent expected: " + text);
        return clamp(Number(text.substring(0, text.length - 1)), 0, 100) / 100;
    }
    function hueToRgb(p, q, t) {
        if (t < 0)
            t += 1;
        if (t > 1)
            t -= 1;
        if (t < 1 / 6)
            return p + 6 * (q - p) * t;
        if (t < 1 / 2)
            return q;
        if (t < 2 / 3)
            return p + (q - p) * (2 / 3 - t) * 6;
        return p;
    }

    // The packed colour, or undefined when the text is none of the known forms.
    function parse(text) {
        var hex, digits, v, i;
        if (text.charAt(0) === "#") {
            hex = text.substring(1);
            if (/^[0-9a-f]+$/.test(hex) && [3, 4, 6, 8].indexOf(hex.length) >= 0) {
                digits = hex.length <= 4 ? hex.split("").map(function (c) { return c + c; }).join("") : hex;
                if (digits.length === 6)
                    digits += "ff";
                return parseInt(digits, 16) >>> 0;
            }
        } else if (text.indexOf("rgb(") === 0 || text.indexOf("rgba(") === 0) {
            v = parts(text);
            var channels = [];
            for (i = 0; i < 3; ++i)
                channels.push(clamp(Number(v[i]) || 0, 0, 255));
            return pack(channels[0], channels[1], channels[2], text.indexOf("rgba(") === 0 ? alphaByte(v[3]) : 255);
        } else if (text.indexOf("hsl(") === 0 || text.indexOf("hsla(") === 0) {
            v = parts(text);
            var h = clamp(Number(v[0]), 0, 360) / 360;
            var s = percent(v[1]);
            var l = percent(v[2]);
            var q = l < 0.5 ? l * (1 + s) : l + s - l * s;
            var p = 2 * l - q;
            return pack(Math.floor(255 * hueToRgb(p, q, h + 1 / 3)), Math.floor(255 * hueToRgb(p, q, h)),
                        Math.floor(255 * hueToRgb(p, q, h - 1 / 3)),
                        text.indexOf("hsla(") === 0 ? alphaByte(v[3]) : 255);
        }
        if (Object.prototype.hasOwnProperty.call(NAMES, text))
            return NAMES[text];
        return undefined;
    }

    function parseColorString(text) {
        if (typeof text !== "string")
            return WHITE;
        var result;
        try {
            result = parse(text.toLowerCase());
        } catch (e) {
            console.error("parseColorString error: ", text, " (", e && e.message, ")");
        }
        if (result === undefined) {
            console.warn("parseColorString failed: (", text, ")");
            return WHITE;
        }
        return result;
    }

    exports.parseColorString = parseColorString;
});
