// webgl 192x32: 2D and WebGL canvases as texture sources: texImage2D and texSubImage2D under UNPACK_FLIP_Y_WEBGL turn the rows over; without UNPACK_PREMULTIPLY_ALPHA_WEBGL the colour comes straight
function draw(canvas) {
  const source = document.createElement('canvas');
  source.width = 2; source.height = 2;
  const sctx = source.getContext('2d');
  sctx.fillStyle = '#ff0000'; sctx.fillRect(0, 0, 2, 1);
  sctx.fillStyle = '#0000ff'; sctx.fillRect(0, 1, 2, 1);
  const glass = document.createElement('canvas');
  glass.width = 2; glass.height = 2;
  const gctx = glass.getContext('2d');
  gctx.fillStyle = 'rgba(255, 160, 0, 0.5)'; gctx.fillRect(0, 0, 2, 1);
  gctx.fillStyle = '#20c040'; gctx.fillRect(0, 1, 2, 1);
  const offscreen = document.createElement('canvas');
  offscreen.width = 2; offscreen.height = 2;
  const ogl = offscreen.getContext('webgl', { preserveDrawingBuffer: true });
  ogl.enable(ogl.SCISSOR_TEST);
  ogl.scissor(0, 1, 2, 1); ogl.clearColor(1, 0, 0, 1); ogl.clear(ogl.COLOR_BUFFER_BIT);
  ogl.scissor(0, 0, 2, 1); ogl.clearColor(0, 0, 1, 1); ogl.clear(ogl.COLOR_BUFFER_BIT);
  const gl = canvas.getContext('webgl', { alpha: true, premultipliedAlpha: false });
  const prog = golden.program(gl,
    'attribute vec2 p; varying vec2 v; void main() { v = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }',
    'precision mediump float; varying vec2 v; uniform sampler2D s; void main() { gl_FragColor = texture2D(s, v); }');
  golden.attrib(gl, prog, 'p', 2, [-1, -1, 1, -1, -1, 1, 1, 1]);
  gl.clearColor(0, 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);
  const cell = (i, upload) => {
    const tex = gl.createTexture(); gl.bindTexture(gl.TEXTURE_2D, tex);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST); gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE); gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    upload();
    gl.viewport(i * 32, 0, 32, 32);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    gl.deleteTexture(tex);
  };
  // Flipped, as three.js uploads every texture.
  cell(0, () => {
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, true);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
  });
  cell(1, () => {
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
  });
  cell(2, () => {
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, true);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, gl.RGBA, gl.UNSIGNED_BYTE, source);
  });
  cell(3, () => {
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, true);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, glass);
  });
  cell(4, () => {
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, glass);
  });
  // A WebGL canvas, red on its top row, flipped.
  cell(5, () => {
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, true);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, offscreen);
  });
}
