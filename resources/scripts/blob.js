// Blob: the bytes of its parts joined into one ArrayBuffer at construction.

define("blob", function (module, exports) {
    // UTF-8 of a string up to its first NUL character; a lone surrogate becomes U+FFFD.
    function utf8Bytes(text) {
        var bytes = new Uint8Array(text.length * 4);
        var length = 0;
        for (var i = 0; i < text.length; i++) {
            var code = text.charCodeAt(i);
            if (code === 0)
                break;
            if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.length) {
                var low = text.charCodeAt(i + 1);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    i++;
                }
            }
            if (code >= 0xD800 && code <= 0xDFFF)
                code = 0xFFFD;
            if (code < 0x80) {
                bytes[length++] = code;
            } else if (code < 0x800) {
                bytes[length++] = 0xC0 | (code >> 6);
                bytes[length++] = 0x80 | (code & 0x3F);
            } else if (code < 0x10000) {
                bytes[length++] = 0xE0 | (code >> 12);
                bytes[length++] = 0x80 | ((code >> 6) & 0x3F);
                bytes[length++] = 0x80 | (code & 0x3F);
            } else {
                bytes[length++] = 0xF0 | (code >> 18);
                bytes[length++] = 0x80 | ((code >> 12) & 0x3F);
                bytes[length++] = 0x80 | ((code >> 6) & 0x3F);
                bytes[length++] = 0x80 | (code & 0x3F);
            }
        }
        return bytes.subarray(0, length);
    }

    function partBytes(part) {
        if (part instanceof ArrayBuffer)
            return new Uint8Array(part);
        if (ArrayBuffer.isView(part))
            return new Uint8Array(part.buffer, part.byteOffset, part.byteLength);
        if (typeof part === "string" || part instanceof String)
            return utf8Bytes(String(part));
        if (part instanceof Blob)
            return new Uint8Array(part.data);
        return null;
    }

    function Blob(parts, options) {
        this.type = options ? options.type : "";
        var pieces = [];
        var total = 0;
        (parts || []).forEach(function (part) {
            var bytes = partBytes(part);
            if (bytes) {
                pieces.push(bytes);
                total += bytes.length;
            }
        });
        var data = new Uint8Array(total);
        var offset = 0;
        pieces.forEach(function (bytes) {
            data.set(bytes, offset);
            offset += bytes.length;
        });
        this.data = data.buffer;
        this.size = this.data.byteLength;
    }

    exports.Blob = Blob;
});
