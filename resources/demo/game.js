// The demo game: counts frames, keeps a visit count in localStorage, ticks a
// timer, tells the host it is ready through the bridge, and draws its stage
// with the 2D context: a background and a box moving along it. Under the
// application shell it also reports itself ready, asks for its own URL and the
// network state, and has the loading screen taken away.
(function () {
  var settings = window.demoSettings;
  var canvas = document.getElementById('stage');
  // A canvas starts at 300 x 150 whatever its tag says; the game sizes its stage itself.
  canvas.width = 640;
  canvas.height = 360;
  // Stretched over the whole window, as a browser shows a canvas only with a CSS size.
  if (canvas.style) {
    canvas.style.width = window.innerWidth + 'px';
    canvas.style.height = window.innerHeight + 'px';
  }
  var ctx = canvas.getContext ? canvas.getContext('2d') : null;
  console.log('game: started on a ' + canvas.width + 'x' + canvas.height + ' stage, ' +
              (ctx ? 'with' : 'without') + ' a 2D context');

  var visits = parseInt(localStorage.getItem('demo.visits') || '0', 10) + 1;
  localStorage.setItem('demo.visits', String(visits));
  console.log('game: visit ' + localStorage.getItem('demo.visits') + ' (localStorage)');

  var frames = 0;
  function frame() {
    frames++;
    if (ctx) {
      ctx.fillStyle = settings.background;
      ctx.fillRect(0, 0, canvas.width, canvas.height);
      ctx.fillStyle = settings.box;
      ctx.fillRect((frames * 4) % canvas.width, canvas.height / 2 - 20, 40, 40);
    }
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);

  var ticks = 0;
  var ticker = setInterval(function () {
    ticks++;
    console.log('game: tick ' + ticks + ' after ' + frames + ' frames');
    if (ticks === 3)
      clearInterval(ticker);
  }, 300);

  // The shell answers these two through page functions of the same names.
  window.onQueryGameURL = function (url) {
    console.log('page: game URL ' + url);
  };
  window.onNetSate = function (state) {
    console.log('page: network ' + state);
  };
  function callHost(name, value) {
    ostrel_native.sendInfoToPlugin(JSON.stringify({ functionName: name, value: value }));
  }

  // The account flow: the shell logs the player in once the page is ready and hands the
  // page its user; the page then reports its role and buys something for 6 yuan. The
  // token is a credential: the page shows only its length.
  window.Plenth_Login = function (value) {
    var user = JSON.parse(value);
    console.log('page: Plenth_Login uid=' + user.uid + ' token=' + user.token.length + ' chars');
    var role = { serverName: 'Demo 1', roleName: 'Hero', serverID: '1', roleID: 'r-' + user.uid, roleLevel: '1' };
    callHost('PHSDK_LoginLog', JSON.stringify(role));
    callHost('PHSDK_Pay', JSON.stringify({
      rmb: 600, serverID: role.serverID, serverName: role.serverName, roleName: role.roleName,
      roleID: role.roleID, goodsID: 'gems-60', goodsName: '60 gems', orderID: 'demo-' + Date.now()
    }));
  };
  window.Plenth_Logout = function () {
    console.log('page: Plenth_Logout');
  };
  window.Plenth_OpenRechargePage = function () {
    console.log('page: Plenth_OpenRechargePage');
  };

  setTimeout(function () {
    var value = 'visit ' + visits + ', ' + frames + ' frames';
    console.log('game: ready, telling the host: ' + value);
    callHost('sendToNative', value);
    callHost('PHSDK_JsReady', '');
    callHost('queryGameURL', '');
    callHost('checkNetWork', '');
    callHost('PHSDK_DistroyLoading', '');
  }, 500);
})();
