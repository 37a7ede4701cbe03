// 2d 120x80: setting the width to itself clears the canvas and its state; copy clears outside what it draws; source rectangles past the image are cut to it with their destinations
async function draw(canvas, assets) {
  const photo = await assets.image('photo.jpg');
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#ff0000';
  ctx.fillRect(0, 0, 120, 80);
  ctx.translate(30, 30);
  ctx.globalAlpha = 0.3;
  canvas.width = canvas.width;
  ctx.fillStyle = '#3050a0';
  ctx.fillRect(0, 0, 120, 80);
  ctx.globalCompositeOperation = 'copy';
  ctx.fillStyle = 'rgba(40, 160, 80, 0.8)';
  ctx.fillRect(4, 4, 40, 30);
  ctx.globalCompositeOperation = 'source-over';
  // Columns 32 to 96 of a 64-wide image: 32 to 64 are drawn, 30 wide.
  ctx.drawImage(photo, 32, 0, 64, 48, 50, 4, 60, 36);
  // Rows and columns before the image: cut at its top-left corner.
  ctx.drawImage(photo, -16, 24, 32, 32, 4, 40, 32, 32);
  ctx.drawImage(photo, 48, -24, 32, 48, 60, 44, 32, 32);
}
