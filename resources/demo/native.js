// A stand-in for a game engine that keeps its display tree natively: a red square
// turning about the stage centre, a text, a shape and a masked bitmap, all written
// through NativeDisplayObject and drawn by the native renderer each frame.
(function () {
    // The stage is the window; the renderer draws it at the device's pixel ratio.
    var WIDTH = window.innerWidth || 640, HEIGHT = window.innerHeight || 360;
    var RATIO = window.devicePixelRatio || 1;
    var native = window.ostrel_native;
    if (window.nativeRender !== true || !native || !native.NativeDisplayObject) {
        console.log('nr demo: native rendering is off');
        return;
    }
    var start = Date.now();
    var ticks = [];
    // The engine namespace the bootstrap asks for its clock and ticker.
    window.ostrel = {
        getTimer: function () { return Date.now() - start; },
        startTick: function (callback, thisObject) { ticks.push({ callback: callback, thisObject: thisObject }); }
    };
    native.initNativeRender();
    native.nrResize(WIDTH, HEIGHT);

    var D = native.NativeDisplayObject;
    var stage = new D(13);
    function add(node) { stage.addChildAt(node.id, -1); return node; }

    var square = add(new D(8));
    square.setBeginFill(0xFF0000, 1);
    square.setDrawRect(-60, -60, 120, 120);
    square.setX(WIDTH / 2);
    square.setY(HEIGHT / 2);

    var shape = add(new D(8));
    shape.setBeginFill(0x3366CC, 1);
    shape.setLineStyle(4, 0xFFFFFF, 1);
    shape.setDrawCircle(80, HEIGHT - 80, 40);

    var label = add(new D(7));
    label.setFontSize(28);
    label.setTextColor(0xFFFFFF);
    label.setText('native display');
    label.setX(20);
    label.setY(20);

    // A bitmap of a loaded image, shown through a mask rectangle of its left half.
    var image = new Image();
    image.onload = function () {
        var data = new native.NativeBitmapData();
        data.$init();
        D.setSourceToNativeBitmapData(data, image);
        var texture = { bitmapData: { source: image, $nativeBitmapData: data }, $bitmapX: 0, $bitmapY: 0,
            $bitmapWidth: image.width, $bitmapHeight: image.height, $offsetX: 0, $offsetY: 0,
            $textureWidth: image.width, $textureHeight: image.height, $sourceWidth: image.width,
            $sourceHeight: image.height, $rotated: false };
        var bitmap = add(new D(1));
        bitmap.setTexture(texture);
        bitmap.setWidth(100);
        bitmap.setHeight(100);
        bitmap.setX(WIDTH - 120);
        bitmap.setY(80);
        bitmap.setMaskRect(0, 0, 50, 100);
        console.log('nr demo: bitmap of ' + image.width + 'x' + image.height + ' shown');
    };
    image.src = 'native-bitmap.png';

    var angle = 0;
    var reported = false;
    function frame() {
        angle = (angle + 2) % 360;
        square.setRotation(angle);
        ticks.forEach(function (tick) { tick.callback.call(tick.thisObject, window.ostrel.getTimer()); });
        native.updateNativeRender();
        native.nrRender();
        if (!reported) {
            reported = true;
            var pixel = new Uint8Array(4);
            native.nrGetPixels(Math.floor(WIDTH * RATIO / 2), Math.floor(HEIGHT * RATIO / 2), 1, 1, pixel);
            console.log('nr demo: centre pixel ' + Array.prototype.join.call(pixel, ','));
        }
        requestAnimationFrame(frame);
    }
    requestAnimationFrame(frame);
})();
