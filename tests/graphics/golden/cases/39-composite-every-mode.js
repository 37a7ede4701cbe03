// 2d 264x176: every composite operation over a square, with a square filled and with one drawn as an image, each in a canvas of its own; an image cut to a circle with destination-in
function draw(canvas) {
  const modes = ['source-over', 'source-in', 'source-out', 'source-atop', 'destination-over', 'destination-in',
    'destination-out', 'destination-atop', 'lighter', 'copy', 'xor'];
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#404040';
  ctx.fillRect(0, 0, 264, 176);
  const red = document.createElement('canvas');
  red.width = 22; red.height = 22;
  const rctx = red.getContext('2d');
  rctx.fillStyle = 'rgba(255, 40, 0, 0.7)';
  rctx.fillRect(0, 0, 22, 22);
  const tile = (i, paint) => {
    const cell = document.createElement('canvas');
    cell.width = 40; cell.height = 40;
    const c = cell.getContext('2d');
    c.fillStyle = 'rgba(0, 80, 255, 0.85)';
    c.fillRect(4, 4, 22, 22);
    paint(c);
    ctx.drawImage(cell, (i % 6) * 44 + 2, Math.floor(i / 6) * 44 + 2);
  };
  modes.forEach((mode, i) => tile(i, (c) => {
    c.globalCompositeOperation = mode;
    c.fillStyle = 'rgba(255, 40, 0, 0.7)';
    c.fillRect(14, 14, 22, 22);
  }));
  modes.forEach((mode, i) => tile(11 + i, (c) => {
    c.globalCompositeOperation = mode;
    c.drawImage(red, 14, 14);
  }));
  tile(22, (c) => {
    c.globalCompositeOperation = 'destination-in';
    c.fillStyle = '#ffffff';
    c.beginPath(); c.arc(15, 15, 11, 0, Math.PI * 2); c.fill();
  });
  tile(23, (c) => {
    c.globalCompositeOperation = 'source-in';
    c.strokeStyle = '#30ff60';
    c.lineWidth = 6;
    c.beginPath(); c.moveTo(0, 8); c.lineTo(40, 30); c.stroke();
  });
}
