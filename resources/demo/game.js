// A box that moves across the stage, one step per animation frame.
(function () {
  var canvas = document.getElementById('stage');
  var context = canvas.getContext('2d');
  var settings = window.demoSettings;
  var x = 0;
  function frame() {
    context.fillStyle = settings.background;
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.fillStyle = settings.box;
    context.fillRect(x, canvas.height / 2 - 20, 40, 40);
    x = (x + 4) % canvas.width;
    requestAnimationFrame(frame);
  }
  console.log('game: started on a ' + canvas.width + 'x' + canvas.height + ' stage');
  requestAnimationFrame(frame);
})();
