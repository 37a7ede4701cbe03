// Anchors: a synthetic click saves what the anchor points at (a download link);
// no listener runs.

define("anchorElement", function (module, exports, require) {
    var native = require("native");
    var HTMLAnchorElement = native.HTMLAnchorElement;
    if (!HTMLAnchorElement || !HTMLAnchorElement.prototype)
        return;

    HTMLAnchorElement.prototype.dispatchEvent = function (event) {
        if (event && event.type === "MouseEvents")
            native.saveToFile(this.download, this.href);
        return true;
    };
    HTMLAnchorElement.prototype.pathname = "";
});
