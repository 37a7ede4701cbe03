// Modules without logic of their own: the native object, the global object
// and the small helpers the classes of the layer are built with.

define("native", function (module) {
    module.exports = ostrel_native;
});

define("global", function (module) {
    module.exports = ostrel_native.global;
});

define("props", function (module, exports) {
    // Accessor properties from a map of {get, set} descriptors, enumerable and
    // configurable as a browser's own are.
    exports.defineAccessors = function (target, descriptors) {
        Object.keys(descriptors).forEach(function (name) {
            var descriptor = descriptors[name];
            Object.defineProperty(target, name, {
                get: descriptor.get,
                set: descriptor.set,
                enumerable: true,
                configurable: true
            });
        });
    };

    // Chains the prototype of one constructor to another's.
    exports.inherit = function (constructor, parent) {
        Object.setPrototypeOf(constructor.prototype, parent.prototype);
    };
});

define("extend", function (module) {
    // Class extension: statics are inherited through the constructor's
    // prototype, instances through a prototype made from the parent's.
    module.exports = function (child, parent) {
        Object.setPrototypeOf(child, parent);
        child.prototype = Object.create(parent && parent.prototype, {
            constructor: { value: child, writable: true, configurable: true }
        });
    };
});
