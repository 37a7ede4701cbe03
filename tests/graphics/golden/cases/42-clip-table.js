// 2d 330x200: clips as a browser keeps them, a table of cells: every composite operation under a clip of the whole canvas over grey (each in a canvas of its own, and those that keep what lies outside their shape on this one); every operation under a clip of part of its cell; round clips inside a rectangular one, with a fill, a stroke and an image; clips set in one frame and drawn under in the next ones (the case awaits animation frames)
async function draw(canvas) {
  const modes = ['source-over', 'source-in', 'source-out', 'source-atop', 'destination-over', 'destination-in',
    'destination-out', 'destination-atop', 'lighter', 'copy', 'xor'];
  const keepOutside = ['source-over', 'source-atop', 'destination-over', 'destination-out', 'lighter', 'xor'];
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#808080';
  ctx.fillRect(0, 0, 330, 200);

  // Row 1: grey, a clip of the whole cell canvas, an opaque red square with the operation.
  const cells = modes.map((mode, i) => {
    const cell = document.createElement('canvas');
    cell.width = 26; cell.height = 26;
    const c = cell.getContext('2d');
    c.fillStyle = '#808080';
    c.fillRect(0, 0, 26, 26);
    c.save();
    c.beginPath(); c.rect(0, 0, 26, 26); c.clip();
    c.globalCompositeOperation = mode;
    c.fillStyle = '#ff0000';
    c.fillRect(6, 6, 14, 14);
    c.restore();
    ctx.drawImage(cell, i * 30 + 2, 2);
    return cell;
  });

  // Row 2: this canvas clipped whole; the operations that leave the outside of their shape alone.
  ctx.save();
  ctx.beginPath(); ctx.rect(0, 0, 330, 200); ctx.clip();
  keepOutside.forEach((mode) => {
    const i = modes.indexOf(mode);
    ctx.globalCompositeOperation = mode;
    ctx.fillStyle = 'rgba(255, 0, 0, 0.75)';
    ctx.fillRect(i * 30 + 8, 36, 14, 14);
  });
  ctx.restore();

  // Row 3: a blue square, then a clip of the cell's upper left and a circle half outside it.
  modes.forEach((mode, i) => {
    const x = i * 30;
    ctx.fillStyle = 'rgba(0, 80, 255, 0.85)';
    ctx.fillRect(x + 2, 62, 26, 26);
    ctx.save();
    ctx.beginPath(); ctx.rect(x + 4, 64, 17, 17); ctx.clip();
    ctx.globalCompositeOperation = mode;
    ctx.fillStyle = 'rgba(255, 40, 0, 0.7)';
    ctx.beginPath(); ctx.arc(x + 19, 79, 8, 0, Math.PI * 2); ctx.fill();
    ctx.restore();
  });

  // Row 4: a scrolling list (a rectangular clip) with round avatars that overflow it.
  ctx.save();
  ctx.beginPath(); ctx.rect(4, 104, 200, 40); ctx.clip();
  ctx.fillStyle = '#e0e0e0';
  ctx.fillRect(0, 0, 330, 200);
  ['#c03030', '#30a030', '#3050c0'].forEach((colour, i) => {
    ctx.save();
    ctx.beginPath(); ctx.arc(30 + i * 60, 108, 22, 0, Math.PI * 2); ctx.clip();
    ctx.fillStyle = colour;
    ctx.fillRect(0, 0, 330, 200);
    ctx.strokeStyle = '#202020';
    ctx.lineWidth = 5;
    ctx.beginPath(); ctx.moveTo(i * 60, 90); ctx.lineTo(60 + i * 60, 150); ctx.stroke();
    ctx.restore();
  });
  ctx.save();
  ctx.beginPath(); ctx.arc(190, 144, 18, 0, Math.PI * 2); ctx.clip();
  ctx.drawImage(cells[8], 170, 124, 40, 40);
  ctx.restore();
  ctx.restore();

  // Row 5: clips set before a frame ends hold in the next frames until their restore.
  ctx.save();
  ctx.beginPath(); ctx.rect(10, 152, 100, 44); ctx.clip();
  ctx.save();
  ctx.beginPath(); ctx.arc(60, 174, 30, 0, Math.PI * 2); ctx.clip();
  ctx.globalCompositeOperation = 'lighter';
  await nextFrame();
  ctx.fillStyle = '#006000';
  ctx.fillRect(0, 0, 330, 200);
  ctx.restore();
  await nextFrame();
  ctx.fillStyle = 'rgba(48, 48, 144, 0.5)';
  ctx.fillRect(0, 0, 330, 200);
  ctx.restore();
  ctx.save();
  ctx.beginPath(); ctx.rect(220, 104, 100, 92); ctx.clip();
  await nextFrame();
  ctx.fillStyle = 'rgba(255, 200, 0, 0.8)';
  ctx.beginPath(); ctx.arc(320, 190, 40, 0, Math.PI * 2); ctx.fill();
  ctx.restore();
  await nextFrame();
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(300, 104, 28, 20);
}
