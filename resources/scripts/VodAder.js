// VodAder.js: the page layer (window, location, timers, animation frames, DOM and the
// layers of the other subsystems). Its modules arrive with the issues that build them;
// until then the runtime evaluates this source so the launch order stays whole.
(function (global) {
    'use strict';
    global.window = global;
})(this);
