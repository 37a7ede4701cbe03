// Drives one benchmark page: calls the page's frame function on every animation frame and
// tells the bench server (scripts/bench-pages.sh) when the measured frames begin and end, so
// that the server reads the CPU time of the whole process tree at those two moments. The query
// gives the run id, the frames to warm up and the frames to measure. The page also reports the
// largest wall-clock gap between the starts of two frames after the first, where a stall shows,
// how long the first frame took, how long the page took from this script to the end of its first
// frame (loading and parsing the page's libraries, building its scene, compiling its shaders),
// and the page's own script time per measured frame.
(function () {
  // The page's first script: what comes before it (starting the program, fetching the page)
  // is the program's start-up, not the page's.
  var loadStart = Date.now();
  var query = {};
  location.search.replace(/^\?/, '').split('&').forEach(function (pair) {
    var kv = pair.split('=');
    if (kv[0]) query[decodeURIComponent(kv[0])] = decodeURIComponent(kv[1] || '');
  });
  var run = query.run || 'manual';
  var warmup = parseInt(query.warmup || '30', 10);
  var frames = parseInt(query.frames || '120', 10);

  function mark(name, extra) {
    var xhr = new XMLHttpRequest();
    var url = '/mark?run=' + encodeURIComponent(run) + '&at=' + name;
    for (var key in extra) url += '&' + key + '=' + encodeURIComponent(extra[key]);
    xhr.open('GET', url, true);
    xhr.send();
  }

  // For a page whose engine runs its own loop (its ticker): the returned function is called
  // once per frame the engine draws, after its drawing, and counts and marks frames as
  // benchPage does. It answers false once the measured frames are done.
  window.benchOwnLoop = function () {
    var count = 0;
    var last = 0;
    var maxGap = 0;
    var firstFrame = 0;
    var startToFirstFrame = 0;
    var done = false;
    mark('ready', {});
    return function () {
      if (done) return false;
      var now = Date.now();
      if (count === 1) {
        firstFrame = now - last;
        startToFirstFrame = now - loadStart;
      }
      if (count >= 2 && now - last > maxGap) maxGap = now - last;
      last = now;
      count++;
      if (count === warmup) mark('start', {});
      if (count === warmup + frames) {
        done = true;
        mark('end', {frames: frames, maxGap: maxGap, firstFrame: firstFrame,
                     startToFirstFrame: startToFirstFrame, script: 0});
      }
      return !done;
    };
  };

  window.benchPage = function (frame) {
    var count = 0;
    var last = 0;
    var maxGap = 0;
    var scriptMs = 0;
    var firstFrame = 0;
    var startToFirstFrame = 0;
    var scriptTotal = 0;
    function tick() {
      var now = Date.now();
      // The first frame (page set-up, first shader compiles and links) is reported apart; a gap
      // counts from the second frame on.
      if (count === 1) {
        firstFrame = now - last;
        startToFirstFrame = now - loadStart;
      }
      if (count >= 2 && now - last > maxGap) maxGap = now - last;
      if (count >= 2 && now - last > 200)
        console.log('bench: gap ' + (now - last) + ' ms before frame ' + count + ', script of the frame before ' + scriptMs + ' ms');
      last = now;
      frame(count);
      scriptMs = Date.now() - now;
      if (count >= warmup) scriptTotal += scriptMs;
      count++;
      if (count === warmup) mark('start', {});
      if (count === warmup + frames) {
        mark('end', {frames: frames, maxGap: maxGap, firstFrame: firstFrame,
                     startToFirstFrame: startToFirstFrame, script: scriptTotal / frames});
        return;
      }
      requestAnimationFrame(tick);
    }
    mark('ready', {});
    requestAnimationFrame(tick);
  };

  window.benchQuery = query;

  // The page's screen canvas, the size of the screen: 750 x 1334 pixels over 375 x 667 CSS
  // pixels at scale 2, as a browser shows it covering the screen.
  window.benchCanvas = function () {
    var canvas = document.createElement('canvas');
    canvas.width = 750;
    canvas.height = 1334;
    canvas.style.width = '375px';
    canvas.style.height = '667px';
    document.body.appendChild(canvas);
    return canvas;
  };

  window.benchImages = function (names, done) {
    var images = [];
    var left = names.length;
    names.forEach(function (name, i) {
      var img = new Image();
      img.onload = function () {
        if (--left === 0) done(images);
      };
      img.onerror = function () {
        mark('error', {what: 'image ' + name});
      };
      img.src = name;
      images[i] = img;
    });
  };
})();
