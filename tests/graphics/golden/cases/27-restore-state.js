// 2d 120x80: restore gives back every state property: a stage that writes globalAlpha *= a and lineWidth += w between save and restore draws each column alike
function draw(canvas) {
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#f0f0e8';
  ctx.fillRect(0, 0, 120, 80);
  ctx.fillStyle = '#c02020';
  ctx.strokeStyle = '#2040c0';
  ctx.lineWidth = 2;
  ctx.lineCap = 'butt';
  for (let i = 0; i < 6; i++) {
    ctx.save();
    ctx.translate(6 + i * 19, 4);
    ctx.globalAlpha *= 0.7;
    ctx.lineWidth += 2;
    ctx.fillRect(0, 0, 14, 28);
    ctx.beginPath();
    ctx.moveTo(7, 34);
    ctx.lineTo(7, 56);
    ctx.stroke();
    ctx.fillStyle = '#20a040';
    ctx.lineCap = 'square';
    ctx.globalCompositeOperation = 'destination-out';
    ctx.restore();
  }
  // A value set again after a restore is sent again.
  ctx.save();
  ctx.globalAlpha = 0.4;
  ctx.restore();
  ctx.globalAlpha = 0.4;
  ctx.fillRect(6, 62, 108, 14);
}
