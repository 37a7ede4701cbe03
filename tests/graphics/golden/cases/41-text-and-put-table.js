// 2d 320x340 text: putImageData (under scale, alpha, composite and clip; dirty rectangle; off the edges; transparent pixels), gradient-filled and -stroked text, each textAlign, a family list beside its fallback family
function draw(canvas) {
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#ddd'; ctx.fillRect(0, 0, 320, 340);

  // Image data 30 x 20: an opaque ramp with a transparent band (columns 20 to 24) and a
  // half-transparent one (25 to 29).
  const d = ctx.createImageData(30, 20);
  for (let y = 0; y < 20; y++) for (let x = 0; x < 30; x++) {
    const i = (y * 30 + x) * 4;
    d.data[i] = 40 + x * 7; d.data[i + 1] = 200 - y * 8; d.data[i + 2] = 60;
    d.data[i + 3] = x >= 20 && x < 25 ? 0 : x >= 25 ? 128 : 255;
  }
  ctx.fillStyle = '#24a'; ctx.fillRect(0, 0, 320, 70);
  // Put: pixels as given, whatever the transform, alpha, composite and clip.
  ctx.save();
  ctx.scale(2, 2); ctx.globalAlpha = 0.5; ctx.globalCompositeOperation = 'xor';
  ctx.putImageData(d, 10, 10);
  ctx.beginPath(); ctx.rect(100, 0, 5, 5); ctx.clip();
  ctx.putImageData(d, 50, 10);
  // The dirty-rectangle form: data (5, 4, 12, 10) lands at (95, 14).
  ctx.putImageData(d, 90, 10, 5, 4, 12, 10);
  ctx.restore();
  // Off the left and right edges, and wholly off the canvas.
  ctx.putImageData(d, -10, 40);
  ctx.putImageData(d, 305, 40);
  ctx.putImageData(d, 400, 0);
  ctx.putImageData(d, 130, 40, 10, 8, -6, -5);
  // Drawing after a put goes over it.
  ctx.fillStyle = '#c00'; ctx.fillRect(40, 45, 10, 10);

  // Gradient text, filled and stroked.
  const g = ctx.createLinearGradient(10, 0, 190, 0);
  g.addColorStop(0, '#f00'); g.addColorStop(0.5, '#ff0'); g.addColorStop(1, '#00f');
  ctx.font = 'bold 36px sans-serif';
  ctx.fillStyle = g; ctx.fillText('Gradient', 10, 110);
  const s = ctx.createLinearGradient(0, 120, 0, 150);
  s.addColorStop(0, '#0a0'); s.addColorStop(1, '#f0f');
  ctx.strokeStyle = s; ctx.lineWidth = 3; ctx.strokeText('Stroked', 10, 150);
  const r = ctx.createRadialGradient(260, 135, 2, 260, 135, 40);
  r.addColorStop(0, '#fff'); r.addColorStop(1, '#060');
  ctx.fillStyle = r; ctx.font = 'bold 48px sans-serif'; ctx.fillText('Rg', 225, 150);

  // Alignment around x = 160.
  ctx.fillStyle = '#888'; ctx.fillRect(160, 158, 1, 82);
  ctx.fillStyle = '#000'; ctx.font = 'bold 18px sans-serif';
  ['start', 'end', 'left', 'right', 'center'].forEach((a, i) => {
    ctx.textAlign = a; ctx.fillText('Score ' + a, 160, 174 + i * 16);
  });
  ctx.textAlign = 'start';

  // A family list whose first family is missing takes the next one: the same width as that family alone.
  const fonts = ['20px "Courier New", monospace', '20px "No Such Family", monospace', '20px monospace',
                 '20px "No Such Family", serif'];
  fonts.forEach((f, i) => {
    ctx.font = f;
    const w = ctx.measureText('Mono 0123456789').width;
    ctx.fillStyle = '#05a'; ctx.fillRect(10, 264 + i * 20, w, 5);
    ctx.fillStyle = '#000'; ctx.fillText('Mono 0123456789', 10, 262 + i * 20);
  });
}
