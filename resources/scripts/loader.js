// The page layer's module table. Every file of the bundle defines its modules
// with define(); a module runs once, on its first require, with (module,
// exports, require) and its exports are kept. Nothing here reaches the global
// object: the table lives in the scope that start.js closes.
(function () {
"use strict";

var moduleFactories = {};
var moduleCache = {};

function define(name, factory) {
    moduleFactories[name] = factory;
}

function require(name) {
    var cached = moduleCache[name];
    if (cached)
        return cached.exports;
    var factory = moduleFactories[name];
    if (typeof factory !== "function")
        throw new Error("page layer: no module named " + name);
    var module = { exports: {} };
    moduleCache[name] = module;
    factory(module, module.exports, require);
    return module.exports;
}

// Layers of other parts of the runtime join the bundle as their files arrive;
// callers that can do without one ask whether it is there first.
function hasModule(name) {
    return typeof moduleFactories[name] === "function";
}
