// 2d 96x64: an off-screen WebGL canvas, as drawImage source and through toDataURL, keeps its top row at the top
async function draw(canvas) {
  const gl_canvas = document.createElement('canvas');
  gl_canvas.width = 32;
  gl_canvas.height = 32;
  const gl = gl_canvas.getContext('webgl', { preserveDrawingBuffer: true });
  gl.clearColor(0.9, 0.2, 0.1, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.enable(gl.SCISSOR_TEST);
  gl.scissor(0, 16, 32, 16);
  gl.clearColor(0.1, 0.7, 0.3, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.scissor(0, 24, 8, 8);
  gl.clearColor(0.1, 0.2, 0.9, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.disable(gl.SCISSOR_TEST);
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#202020';
  ctx.fillRect(0, 0, 96, 64);
  ctx.drawImage(gl_canvas, 2, 2);
  ctx.drawImage(gl_canvas, 36, 2, 24, 48);
  const picture = new Image();
  await new Promise(function (resolve, reject) {
    picture.onload = resolve;
    picture.onerror = function () { reject(new Error('toDataURL gave no picture')); };
    picture.src = gl_canvas.toDataURL();
  });
  ctx.drawImage(picture, 62, 2);
}
