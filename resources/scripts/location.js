// window.location. The fields are read once from the URL; a setter never
// changes the object, it builds the new URL and loads it as the page's new
// entry. Only http and https URLs are loaded: anything else would make the
// runtime fetch an entry it cannot serve, so it is refused with a log line.

define("location", function (module, exports, require) {
    var native = require("native");
    var defineAccessors = require("props").defineAccessors;

    var SCHEME = /^[A-Za-z][A-Za-z0-9+.\-]*:/;

    function cutAt(text, mark) {
        var index = text.indexOf(mark);
        return index < 0 ? [text, ""] : [text.substring(0, index), text.substring(index)];
    }

    function Location(url) {
        url = url === undefined || url === null ? "" : String(url);
        var parts = cutAt(url, "#");
        var hash = parts[1];
        parts = cutAt(parts[0], "?");
        var rest = parts[0];
        var fields = {
            href: url, protocol: "", host: "", hostname: "", port: "", origin: "",
            pathname: "", search: parts[1], hash: hash
        };
        var i = rest.indexOf("://");
        if (i >= 0) {
            fields.protocol = rest.substring(0, i + 1);
            var slash = rest.indexOf("/", i + 3);
            if (slash < 0) {
                fields.origin = rest;
                fields.pathname = "/";
            } else {
                fields.origin = rest.substring(0, slash);
                fields.pathname = rest.substring(slash);
            }
            fields.host = fields.origin.substring(i + 3);
            var colon = fields.host.indexOf(":");
            fields.hostname = colon < 0 ? fields.host : fields.host.substring(0, colon);
            fields.port = colon < 0 ? "" : fields.host.substring(colon + 1);
        } else {
            // about:, data: and relative URLs have no authority: host, port and
            // origin stay empty, and what follows the scheme is the path.
            var scheme = SCHEME.exec(rest);
            fields.protocol = scheme ? scheme[0] : "";
            fields.pathname = rest.substring(fields.protocol.length);
        }
        this._fields = fields;
    }

    function load(url) {
        if (!/^https?:\/\//i.test(url)) {
            console.error("location: only http and https URLs can be loaded, refused: " + url);
            return;
        }
        native.reload(url);
        console.log("game reload", url);
    }

    // A rebuild that answers null leaves the page where it is.
    function field(name, rebuild) {
        return {
            get: function () { return this._fields[name]; },
            set: rebuild && function (value) {
                var url = rebuild.call(this._fields, String(value));
                if (url !== null)
                    load(url);
            }
        };
    }

    defineAccessors(Location.prototype, {
        href: field("href", function (u) { return u; }),
        host: field("host", function (h) {
            return this.protocol + "//" + h + this.pathname + this.search;
        }),
        hostname: field("hostname", function (h) {
            var host = this.port ? h + ":" + this.port : h;
            return this.protocol + "//" + host + this.pathname + this.search;
        }),
        port: field("port", function (p) {
            if (p)
                p = ":" + p;
            return this.protocol + "//" + this.hostname + p + this.pathname + this.search;
        }),
        pathname: field("pathname", function (p) {
            if (p.charAt(0) !== "/")
                p = "/" + p;
            return this.origin + p + this.search;
        }),
        search: field("search", function (s) {
            if (s.charAt(0) !== "?")
                s = "?" + s;
            return this.origin + this.pathname + s;
        }),
        protocol: field("protocol", function (p) {
            var prefix = p.indexOf("https") === 0 ? "https://" : p.indexOf("http") === 0 ? "http://" : "";
            return prefix ? prefix + this.host + this.pathname + this.search : null;
        }),
        origin: field("origin"),
        hash: field("hash")
    });

    Location.prototype.reload = function () {
        native.reload("");
    };

    module.exports = Location;
});
