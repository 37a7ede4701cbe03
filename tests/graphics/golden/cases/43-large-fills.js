// 2d 500x640: fills of more vertices than 16-bit indices reach, each one path filled once in half-transparent colours: 6,000 small rectangles between the two windings of one square (painted once), and 1,500 small circles
function draw(canvas) {
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, 500, 640);

  ctx.fillStyle = 'rgba(0, 0, 255, 0.5)';
  ctx.beginPath();
  const square = () => {
    ctx.moveTo(420, 20); ctx.lineTo(490, 20); ctx.lineTo(490, 160); ctx.lineTo(420, 160); ctx.closePath();
  };
  square();
  for (let row = 0; row < 75; ++row)
    for (let col = 0; col < 80; ++col)
      ctx.rect(5 + col * 5, 5 + row * 5, 4, 4);
  square();
  ctx.fill();

  ctx.fillStyle = 'rgba(200, 0, 0, 0.6)';
  ctx.beginPath();
  for (let row = 0; row < 30; ++row)
    for (let col = 0; col < 50; ++col) {
      const x = 14 + col * 8, y = 400 + row * 8;
      ctx.moveTo(x + 3, y);
      ctx.arc(x, y, 3, 0, Math.PI * 2);
    }
  ctx.fill();
}
