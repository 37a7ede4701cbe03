// Native touch batches become DOM touch events and clicks. The targets of
// each event type are registered by the layers that listen (the canvas); the
// table of active touches is keyed by identifier.

define("touch", function (module, exports, require) {
    var events = require("events");

    var TYPES = ["touchstart", "touchend", "touchmove", "touchcancel"];
    var BEGIN = 0;
    var END = 1;
    var MOVE = 2;
    var CANCEL = 3;
    var TAP = 4;

    var targets = { touchstart: [], touchend: [], touchmove: [], touchcancel: [], click: [] };
    var active = {};

    exports.addTarget = function (target, type) {
        var list = targets[type];
        if (list)
            list.push(target);
    };

    exports.removeTarget = function (target, type) {
        var list = targets[type];
        if (!list)
            return;
        for (var i = list.length - 1; i >= 0; i--) {
            if (list[i] === target)
                list.splice(i, 1);
        }
    };

    // One event for the batch: every target gets the same object, with itself as its target.
    function dispatch(type, init) {
        var event = new events.Event(type, init);
        var list = targets[type].slice();
        for (var i = 0; i < list.length; i++)
            events.fireEventObject(list[i], event);
        return list.length;
    }

    function touchRecord(id, x, y) {
        return {
            identifier: id,
            screenX: x, clientX: x, pageX: x,
            screenY: y, clientY: y, pageY: y,
            radiusX: 2, radiusY: 2, rotationAngle: 0, force: 1
        };
    }

    function copy(record) {
        return Object.assign({}, record);
    }

    // The touches still down, in identifier order; derived from the table, so
    // an end without its begin cannot drive a count below zero.
    function activeTouches() {
        return Object.keys(active)
            .map(Number)
            .sort(function (a, b) { return a - b; })
            .map(function (id) { return copy(active[id]); });
    }

    exports.onTouch = function (type, ids, xs, ys) {
        if (type === TAP) {
            var x = xs[0];
            var y = ys[0];
            return dispatch("click", { x: x, clientX: x, pageX: x, y: y, clientY: y, pageY: y });
        }
        var eventType = TYPES[type];
        if (!eventType)
            return 0;
        var changed = [];
        for (var i = 0; i < ids.length; i++) {
            var record = touchRecord(ids[i], xs[i], ys[i]);
            changed.push(record);
            // A move of a touch that is not down adds none.
            if (type === BEGIN || (type === MOVE && active.hasOwnProperty(ids[i])))
                active[ids[i]] = copy(record);
            else if (type === END || type === CANCEL)
                delete active[ids[i]];
        }
        var touches = activeTouches();
        return dispatch(eventType, {
            touches: touches,
            targetTouches: touches,
            changedTouches: changed,
            pageX: xs[0],
            pageY: ys[0]
        });
    };
});
