// What the start-up scripts add to the native node classes: every node is an
// event target, and an element's "on" + type attribute is its handler when no
// such property is set.

define("node", function (module, exports, require) {
    var native = require("native");
    var events = require("events");

    function isNativeClass(value) {
        return !!value && typeof value.prototype === "object";
    }

    var Node = native.Node;
    var HTMLElement = native.HTMLElement;
    // The native classes are constructor objects, not functions: typeof says "object".
    if (!isNativeClass(Node))
        return;

    Object.setPrototypeOf(Node.prototype, events.EventTarget.prototype);
    Node.prototype.hasAttribute = function (name) {
        return this.getAttribute(name) !== null && this.getAttribute(name) !== undefined;
    };
    if (isNativeClass(HTMLElement)) {
        HTMLElement.prototype.scrollIntoView = function () { };
        HTMLElement.prototype.scrollIntoViewIfNeeded = function () { };
    }

    events.setAttributeHandlerLookup(function (target, name) {
        if (!isNativeClass(HTMLElement) || !(target instanceof HTMLElement))
            return undefined;
        var code = target.getAttribute(name);
        if (typeof code !== "string")
            return undefined;
        return new Function("event", code);
    });
});
