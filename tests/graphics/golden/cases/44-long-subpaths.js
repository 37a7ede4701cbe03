// 2d 400x320: single subpaths of tens of thousands of points in half-transparent colours: a flower of 70,000 points filled, one of 70,000 points as a clip, a chart of 30,000 points filled down to its axis and one of 30,000 points stroked
function draw(canvas) {
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, 400, 320);

  const flower = (cx, cy, n) => {
    ctx.beginPath();
    for (let i = 0; i < n; ++i) {
      const a = (i / n) * Math.PI * 2, r = 55 + 20 * Math.sin(a * 7);
      if (i === 0) ctx.moveTo(cx + r, cy);
      else ctx.lineTo(cx + r * Math.cos(a), cy + r * Math.sin(a));
    }
    ctx.closePath();
  };
  // A chart's line: n points across the canvas, a wave with every other point 2 up or down.
  const chart = (n, y) => {
    for (let i = 0; i < n; ++i) {
      const x = 10 + (380 * i) / (n - 1), v = y + 25 * Math.sin((i / n) * 9) + (i % 2 ? 2 : -2);
      if (i === 0) ctx.moveTo(x, v);
      else ctx.lineTo(x, v);
    }
  };

  ctx.fillStyle = 'rgba(220, 0, 0, 0.5)';
  flower(90, 85, 70000);
  ctx.fill();

  ctx.save();
  flower(300, 85, 70000);
  ctx.clip();
  ctx.fillStyle = 'rgba(0, 160, 0, 0.5)';
  ctx.fillRect(200, 0, 200, 170);
  ctx.restore();

  ctx.fillStyle = 'rgba(0, 0, 255, 0.4)';
  ctx.beginPath();
  chart(30000, 250);
  ctx.lineTo(390, 310);
  ctx.lineTo(10, 310);
  ctx.closePath();
  ctx.fill();

  ctx.strokeStyle = 'rgba(0, 0, 0, 0.5)';
  ctx.lineWidth = 3;
  ctx.beginPath();
  chart(30000, 200);
  ctx.stroke();
}
