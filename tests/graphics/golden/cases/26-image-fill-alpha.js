// 2d 120x80: images keep their own alpha whatever the fill style: after a translucent and a transparent fill, one to one and scaled, and under global alpha
async function draw(canvas, assets) {
  const checker = await assets.image('checker-alpha.png');
  const photo = await assets.image('photo.jpg');
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#203040';
  ctx.fillRect(0, 0, 120, 80);
  // A dimming bar drawn before the sprites, as a game's HUD does.
  ctx.fillStyle = 'rgba(255, 200, 0, 0.4)';
  ctx.fillRect(0, 0, 120, 12);
  ctx.drawImage(checker, 4, 4);
  ctx.drawImage(photo, 40, 4);
  ctx.fillStyle = 'rgba(0, 0, 0, 0)';
  ctx.drawImage(checker, 4, 40, 36, 36);
  ctx.globalAlpha = 0.5;
  ctx.fillStyle = 'rgba(255, 255, 255, 0.2)';
  ctx.drawImage(photo, 48, 44, 64, 32);
}
