// The looks on the page (sharp, crt): each frame drawn by WebGL 2 with the window's own shaders
// (look_shader.js, which the build writes from platform/frontend/look_shader.h), onto a canvas laid over
// the page's picture canvas (#screen) at the size that canvas shows in device pixels. The looks' values
// (the sharp prescale, the crt monitor's geometry and each frame's halo image) come from the program with
// each frame (platform/frontend/web_look.cpp): the page computes none of the model itself.
//
// #screen keeps the plain frame (the page's shots take it, as the window's F12 takes the plain frame);
// it shows when WebGL 2 is not usable, which the page says once, beside the look menu and on the console
// ("LOOK <why>"). As in the window, WebGL done by the processor (SwiftShader, llvmpipe) draws crt but not
// sharp, which would cost the page more than the machine itself: sharp shows the plain picture there
// (said once too).
//
// Link parameters:
//   look=sharp|crt    the look (the menu's choice; --look in args= chooses too)
// For tests:
//   look-size=WxH     the look's output in pixels, whatever size the canvas shows
//   look-software=1   sharp with WebGL even when WebGL is done by the processor
//   lookshot=N        the look's pixels read back from WebGL as a PNG on the console
//                     ("LOOKSHOT <frame> <look> <W>x<H> <data URL>") when the page first draws frame N or
//                     a later one
"use strict";

const pxoLook = (() => {
  const looks = ["sharp", "crt"];
  const params = new URLSearchParams(location.search);
  let look = "sharp";
  let gl = null;            // null until the first frame; false when WebGL 2 is not usable
  let glCanvas = null;
  let program = null;
  let uniforms = {};
  let sourceTexture = null, haloTexture = null;
  let sourceSize = [0, 0], haloSize = [0, 0];
  let values = null;        // the program's values for the frame about to be drawn
  let drawnValues = null;   // those of the frame on the canvas
  let said = false;
  let software = null;      // the renderer's name when WebGL is done by the processor
  let saidSoftware = false;
  const sharpOnSoftware = params.get("look-software") === "1";
  let menu = null, note = null;

  let forcedSize = null;
  if (params.has("look-size")) {
    const m = /^([0-9]{1,5})x([0-9]{1,5})$/.exec(params.get("look-size"));
    if (m && Number(m[1]) > 0 && Number(m[2]) > 0) forcedSize = [Number(m[1]), Number(m[2])];
    else console.log(`LOOK look-size=${params.get("look-size")} is no WIDTHxHEIGHT: left out`);
  }
  let shotAt = null;
  if (params.has("lookshot")) {
    if (/^[0-9]+$/.test(params.get("lookshot"))) shotAt = Number(params.get("lookshot"));
    else console.log(`LOOK lookshot=${params.get("lookshot")} is no frame number: no picture taken`);
  }

  function say(text) {
    if (said) return;
    said = true;
    console.log(`LOOK ${text}`);
    if (note) note.textContent = text;
  }

  function screen() {
    return document.getElementById("screen");
  }

  // The WebGL 2 context and the shaders, on first use; false (said once) when either fails.
  function setUp() {
    if (gl !== null) return gl;
    gl = false;
    if (typeof pxoLookShaders === "undefined") {
      say("the looks' shaders (look_shader.js) are missing: the plain picture instead");
      return gl;
    }
    glCanvas = document.createElement("canvas");
    glCanvas.id = "look-screen";
    glCanvas.setAttribute("aria-hidden", "true");
    glCanvas.style.position = "absolute";
    glCanvas.style.pointerEvents = "none";
    glCanvas.style.display = "none";
    const context = glCanvas.getContext("webgl2", {
      alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
      preserveDrawingBuffer: false,
    });
    if (!context) {
      say("WebGL 2 is not usable in this browser: the plain picture instead");
      return gl;
    }
    const compile = (type, body) => {
      const shader = context.createShader(type);
      context.shaderSource(shader, pxoLookShaders.version + body);
      context.compileShader(shader);
      if (!context.getShaderParameter(shader, context.COMPILE_STATUS)) {
        throw new Error(`the look's shader does not compile: ${context.getShaderInfoLog(shader)}`);
      }
      return shader;
    };
    try {
      const p = context.createProgram();
      context.attachShader(p, compile(context.VERTEX_SHADER, pxoLookShaders.vertex));
      context.attachShader(p, compile(context.FRAGMENT_SHADER, pxoLookShaders.fragment));
      context.linkProgram(p);
      if (!context.getProgramParameter(p, context.LINK_STATUS)) {
        throw new Error(`the look's shader does not link: ${context.getProgramInfoLog(p)}`);
      }
      program = p;
    } catch (e) {
      say(`${e.message}: the plain picture instead`);
      return gl;
    }
    for (const name of ["uSource", "uHalo", "uLook", "uSourceSize", "uRect", "uPrescale", "uGamma", "uWDim",
      "uWGrow", "uHorizontal", "uTaps", "uMaskPeriod", "uMaskDepth", "uShare", "uHaloSize"]) {
      uniforms[name] = context.getUniformLocation(program, name);
    }
    const texture = () => {
      const t = context.createTexture();
      context.bindTexture(context.TEXTURE_2D, t);
      for (const [k, v] of [[context.TEXTURE_MIN_FILTER, context.NEAREST], [context.TEXTURE_MAG_FILTER, context.NEAREST],
        [context.TEXTURE_WRAP_S, context.CLAMP_TO_EDGE], [context.TEXTURE_WRAP_T, context.CLAMP_TO_EDGE]]) {
        context.texParameteri(context.TEXTURE_2D, k, v);
      }
      return t;
    };
    sourceTexture = texture();
    haloTexture = texture();
    context.bindVertexArray(context.createVertexArray());
    glCanvas.addEventListener("webglcontextlost", (e) => {
      e.preventDefault();
      gl = false;
      said = false;
      say("the WebGL 2 context was lost: the plain picture instead");
      show(false);
    });
    screen().insertAdjacentElement("afterend", glCanvas);
    const info = context.getExtension("WEBGL_debug_renderer_info");
    const renderer = info ? String(context.getParameter(info.UNMASKED_RENDERER_WEBGL)) : "";
    if (/SwiftShader|llvmpipe|softpipe|Software/i.test(renderer)) software = renderer;
    gl = context;
    return gl;
  }

  // The look canvas over #screen, or #screen alone.
  function show(on) {
    const s = screen();
    if (!s) return;
    s.style.visibility = on ? "hidden" : "";
    if (glCanvas) glCanvas.style.display = on ? "" : "none";
  }

  // Lays the look canvas over #screen (same box) and sizes its pixels; returns the output's size.
  function place() {
    const s = screen();
    const parent = s.parentElement;
    if (glCanvas.parentElement !== parent) s.insertAdjacentElement("afterend", glCanvas);
    if (getComputedStyle(parent).position === "static") parent.style.position = "relative";
    glCanvas.style.left = `${s.offsetLeft + s.clientLeft}px`;
    glCanvas.style.top = `${s.offsetTop + s.clientTop}px`;
    glCanvas.style.width = `${s.clientWidth}px`;
    glCanvas.style.height = `${s.clientHeight}px`;
  }

  function outputSize() {
    if (forcedSize) return forcedSize;
    const s = screen();
    const ratio = window.devicePixelRatio || 1;
    return [Math.max(1, Math.round(s.clientWidth * ratio)), Math.max(1, Math.round(s.clientHeight * ratio))];
  }

  function draw(pixels, width, height, v) {
    const c = gl;
    if (glCanvas.width !== v.outWidth || glCanvas.height !== v.outHeight) {
      glCanvas.width = v.outWidth;
      glCanvas.height = v.outHeight;
    }
    c.pixelStorei(c.UNPACK_ALIGNMENT, 4);
    c.activeTexture(c.TEXTURE0);
    c.bindTexture(c.TEXTURE_2D, sourceTexture);
    if (width !== sourceSize[0] || height !== sourceSize[1]) {
      c.texImage2D(c.TEXTURE_2D, 0, c.RGBA8, width, height, 0, c.RGBA, c.UNSIGNED_BYTE, pixels);
      sourceSize = [width, height];
    } else {
      c.texSubImage2D(c.TEXTURE_2D, 0, 0, 0, width, height, c.RGBA, c.UNSIGNED_BYTE, pixels);
    }
    c.activeTexture(c.TEXTURE1);
    c.bindTexture(c.TEXTURE_2D, haloTexture);
    if (v.halo) {
      c.pixelStorei(c.UNPACK_ALIGNMENT, 1);
      if (v.haloWidth !== haloSize[0] || v.haloHeight !== haloSize[1]) {
        c.texImage2D(c.TEXTURE_2D, 0, c.RGB32F, v.haloWidth, v.haloHeight, 0, c.RGB, c.FLOAT, v.halo);
        haloSize = [v.haloWidth, v.haloHeight];
      } else {
        c.texSubImage2D(c.TEXTURE_2D, 0, 0, 0, v.haloWidth, v.haloHeight, c.RGB, c.FLOAT, v.halo);
      }
    }
    c.viewport(0, 0, v.outWidth, v.outHeight);
    c.useProgram(program);
    const u = uniforms;
    c.uniform1i(u.uSource, 0);
    c.uniform1i(u.uHalo, 1);
    c.uniform1i(u.uLook, v.look);
    c.uniform2i(u.uSourceSize, width, height);
    c.uniform4f(u.uRect, 0, 0, v.outWidth, v.outHeight);
    c.uniform2i(u.uPrescale, v.prescaleX, v.prescaleY);
    c.uniform1f(u.uGamma, v.gamma);
    c.uniform1f(u.uWDim, v.wDim);
    c.uniform1f(u.uWGrow, v.wGrow);
    c.uniform1f(u.uHorizontal, v.horizontal);
    c.uniform1i(u.uTaps, v.taps);
    c.uniform1i(u.uMaskPeriod, v.maskPeriod);
    c.uniform1f(u.uMaskDepth, v.maskDepth);
    c.uniform1f(u.uShare, v.share);
    c.uniform2i(u.uHaloSize, v.haloWidth, v.haloHeight);
    c.drawArrays(c.TRIANGLES, 0, 3);
  }

  // The canvas's pixels, read back from WebGL, as a PNG data URL (rows from the top).
  function readBack(width, height) {
    const rgba = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
    const picture = new ImageData(width, height);
    const row = width * 4;
    for (let y = 0; y < height; y++) picture.data.set(rgba.subarray((height - 1 - y) * row, (height - y) * row), y * row);
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    canvas.getContext("2d").putImageData(picture, 0, 0);
    return canvas.toDataURL("image/png");
  }

  function buildMenu() {
    const where = document.getElementById("picture-controls");
    if (!where || menu) return;
    const label = document.createElement("label");
    label.textContent = "Look ";
    menu = document.createElement("select");
    menu.id = "look";
    menu.title = "sharp: crisp, even pixels at any size; crt: a 1994 VGA colour monitor";
    for (const name of looks) {
      const option = document.createElement("option");
      option.value = name;
      option.textContent = name;
      menu.appendChild(option);
    }
    menu.value = look;
    menu.addEventListener("change", () => {
      look = menu.value;
    });
    label.appendChild(menu);
    note = document.createElement("span");
    note.className = "look-note";
    where.appendChild(label);
    where.appendChild(note);
  }

  // The link's look=, once the page's script is there to note a value not in the menu with its own.
  function chooseFromLink() {
    if (!params.has("look")) return;
    const value = params.get("look");
    if (looks.includes(value)) {
      look = value;
      if (menu) menu.value = look;
      return;
    }
    const text = `look=${value.replace(/[^\x20-\x7e]/g, "?").slice(0, 40)} is not one of ${looks.join(", ")}: ${look} instead`;
    if (typeof noteLink === "function") noteLink(text);
    else console.log(`NOTE ${text}`);
  }
  const ready = () => {
    buildMenu();
    chooseFromLink();
  };
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", ready);
  else ready();
  new ResizeObserver(() => {
    if (gl && drawnValues && glCanvas.style.display !== "none") place();
  }).observe(document.documentElement);

  return {
    params: ["look", "look-size", "look-software", "lookshot"],
    // --look: 0 sharp, 1 crt.
    choose(index) {
      look = looks[index] || "sharp";
      if (menu) menu.value = look;
    },
    // The look the page draws and its size; null when it draws none.
    wanted() {
      if (!setUp()) return null;
      if (look === "sharp" && software && !sharpOnSoftware) {
        if (!saidSoftware) {
          saidSoftware = true;
          console.log(`LOOK WebGL is done by the processor (${software}): sharp shows the plain picture`);
          if (note) note.textContent = "WebGL done by the processor: sharp shows the plain picture";
        }
        return null;
      }
      const [width, height] = outputSize();
      return { look: looks.indexOf(look), width, height };
    },
    values(v) {
      values = v;
    },
    // Draws the frame (RGBA bytes) in the look; false when the page's plain canvas is to show it.
    present(pixels, width, height) {
      const v = values;
      values = null;
      if (!gl || !v || v.width !== width || v.height !== height) {
        show(false);
        return false;
      }
      place();
      draw(pixels, width, height, v);
      drawnValues = v;
      show(true);
      if (shotAt !== null && v.frame >= shotAt) {
        shotAt = null;
        console.log(`LOOKSHOT ${v.frame} ${looks[v.look]} ${v.outWidth}x${v.outHeight} ${readBack(v.outWidth, v.outHeight)}`);
      }
      return true;
    },
  };
})();
