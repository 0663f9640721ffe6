// The page: starts one of the two programs (dawnsight.js, pxo94nfo.js: modules made by emscripten) on its
// virtual disk, draws what its player presents into the canvas (presentFrame, the one place a picture is
// drawn), plays its sound through Web Audio, hands it the keyboard and the control bar's controls. The
// viewer's drive trailer is kept in the page's storage (IndexedDB, through IDBFS).
//
// The player itself (pacing, picks, pause, step, seeks) is the programs' own (platform/frontend/player.h,
// web_page.h); the page only queues controls for it and shows its state. The controls are buttons and the
// timeline, never keys: every key the programs read (F1..F10, arrows, Home, End, Esc, Enter, Space,
// letters) goes to the program while it runs, and the buttons never take the keyboard's focus.
//
// For links: URL parameters
//   t=SECONDS        begin at that moment of the run (--from: the run is replayed to there first)
//   part=NAME        begin at the first frame of a part (--part: BurningLogo, ..., PlasmaGreetings for the
//                    show; IntroLogo, IntroScroller, EnterViewer, EndScreen for the viewer)
//   program=NAME     the program (dawnsight or pxo94nfo)
//   present=MODE     the picture mode (native, nearest, blend)
// For scripts (the test): URL parameters
//   autostart=1      start at once, without the button
//   args=A B C       more command-line options, separated by spaces (for instance --keys k.txt --fixed-clock)
//   fetch=F1,F2      more files from beside the page onto the virtual disk (a key script)
//   log=FILE         after the run, each line of that file on the console as "FILE <line>"
//   shot=N           the canvas as a PNG on the console ("SHOT <frame> <data URL>") when it first shows
//                    frame N or a later one
//   headless=1       --headless: no picture, no sound, no pacing
//   touch=1          the on-screen keys, as on a touch screen
// The program's standard output (the console text) comes on the console as "OUT <line>"; the end of a
// run is a console line "DONE <exit code>", after "REPORT <the player's counts>". A parameter the page
// does not know, or a value not in its menu, is left out (the menu keeps its default) with a line in the
// status that stays above the run's, and on the console as "NOTE <line>". window.pagePlayer tells a
// script what the player shows: {running, state, frame, time, seekMs} (see below).
"use strict";

const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);
const canvas = $("screen");
const context = canvas.getContext("2d");
let running = false;

// --- The picture -----------------------------------------------------------------------------------------

// Draws one picture into the canvas: pixels are its RGBA bytes, width x height. Every frame the player
// presents, and the stills before Start, come through here.
function presentFrame(pixels, width, height) {
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  context.putImageData(new ImageData(new Uint8ClampedArray(pixels), width, height), 0, 0);
  if (typeof pxoLook !== "undefined") pxoLook.present(pixels, width, height);
}

// The still of a program (made at build time by the native program), shown before Start.
async function showStill(program) {
  try {
    const image = new Image();
    image.src = `stills/${program}.png`;
    await image.decode();
    if (running) return;
    const c = document.createElement("canvas");
    c.width = image.naturalWidth;
    c.height = image.naturalHeight;
    const g = c.getContext("2d");
    g.drawImage(image, 0, 0);
    presentFrame(g.getImageData(0, 0, c.width, c.height).data, c.width, c.height);
  } catch (e) {
    console.warn("still:", e);
  }
}

// --- Status and link notes -------------------------------------------------------------------------------

const linkNotes = [];
const firstStatus = $("status").textContent;

function status(text) {
  $("status").textContent = [...linkNotes, text].join("\n");
}

function noteLink(text) {
  linkNotes.push(text);
  console.log(`NOTE ${text}`);
  status(firstStatus);
}

// A text a note may show: printable, and not too long.
function shown(value) {
  const printable = value.replace(/[^\x20-\x7e]/g, "?");
  return printable.length > 40 ? `${printable.slice(0, 40)}...` : printable;
}

// The link's value for a menu, when it is one of the menu's; else the default stays, with a note.
function chooseFromLink(name) {
  if (!params.has(name)) return;
  const menu = $(name);
  const value = params.get(name);
  const values = [...menu.options].map((o) => o.value);
  if (values.includes(value)) {
    menu.value = value;
  } else {
    noteLink(`${name}=${shown(value)} is not one of ${values.join(", ")}: ${menu.value} instead`);
  }
}

const knownParams = ["program", "autostart", "args", "fetch", "log", "present", "shot", "headless", "t", "part", "touch",
  ...(typeof pxoLook !== "undefined" ? pxoLook.params : [])];

// --- Keys: all of them go to the program ----------------------------------------------------------------

// The keyboard's keys by the browser's key codes; the names are the machine's.
function keyName(code) {
  if (/^F([1-9]|10)$/.test(code)) return code;
  if (/^Key[A-Z]$/.test(code)) return code.slice(3);
  const named = {
    ArrowLeft: "Left", ArrowRight: "Right", ArrowUp: "Up", ArrowDown: "Down", Home: "Home", End: "End",
    Escape: "Esc", Enter: "Enter", NumpadEnter: "Enter", Space: "Space",
  };
  return named[code] || null;
}

const keys = [];
function onKey(event, down) {
  if (!running) return;
  const name = keyName(event.code);
  if (!name) return;
  event.preventDefault();
  event.stopPropagation();
  keys.push({ name, down });
}
// In the capture phase, before any element of the page could act on the key.
window.addEventListener("keydown", (e) => onKey(e, true), true);
window.addEventListener("keyup", (e) => onKey(e, false), true);

// The on-screen keys press and release the machine's keys.
for (const b of document.querySelectorAll("#touch-keys button")) {
  b.tabIndex = -1;
  const press = (down) => (e) => {
    e.preventDefault();
    if (!running || b.classList.contains("down") === down) return;
    b.classList.toggle("down", down);
    keys.push({ name: b.dataset.key, down });
  };
  b.addEventListener("pointerdown", press(true));
  for (const up of ["pointerup", "pointercancel", "pointerleave"]) b.addEventListener(up, press(false));
  b.addEventListener("contextmenu", (e) => e.preventDefault());
}
if (params.has("touch") || ("ontouchstart" in window && navigator.maxTouchPoints > 0)) document.body.classList.add("touch");

// A control never keeps the focus: a key pressed after a click goes to the program, not to the button.
for (const b of document.querySelectorAll("#bar button, #bar select, #start, .program")) {
  b.addEventListener("mousedown", (e) => {
    if (b.tagName !== "SELECT") e.preventDefault();
  });
}
$("present").addEventListener("change", () => {
  $("present").blur();
  control(CONTROL.mode, MODES.indexOf($("present").value));
});

// --- Sound -----------------------------------------------------------------------------------------------

// Web Audio: blocks of samples, each scheduled right after the one before, through a gain that a pause
// ramps down.
class Sound {
  constructor() {
    try {
      this.context = new AudioContext({ sampleRate: 48000, latencyHint: "interactive" });
    } catch (e) {
      this.context = null;
    }
    this.next = 0;
    this.out = null;
    this.sources = new Set();
  }
  async resume() {
    if (!this.context) return false;
    try {
      await Promise.race([this.context.resume(), new Promise((r) => setTimeout(r, 500))]);
    } catch (e) {}
    return this.context.state === "running";
  }
  // The context's time of the sound leaving the speaker now.
  now() {
    return this.context ? this.context.currentTime - (this.context.outputLatency || 0) : 0;
  }
  // Schedules a block; returns the context time it starts at.
  push(stereo) {
    const frames = stereo.length / 2;
    if (!this.context || frames === 0) return this.now();
    const buffer = this.context.createBuffer(2, frames, 48000);
    const left = buffer.getChannelData(0), right = buffer.getChannelData(1);
    for (let i = 0; i < frames; i++) {
      left[i] = stereo[2 * i] / 32768;
      right[i] = stereo[2 * i + 1] / 32768;
    }
    if (!this.out) {
      this.out = this.context.createGain();
      this.out.connect(this.context.destination);
    }
    const source = this.context.createBufferSource();
    source.buffer = buffer;
    source.connect(this.out);
    const start = Math.max(this.next, this.context.currentTime);
    source.start(start);
    this.next = start + frames / 48000;
    this.sources.add(source);
    source.onended = () => this.sources.delete(source);
    return start - (this.context.outputLatency || 0);
  }
  // What plays fades out over 4 ms, and what was scheduled after it is dropped.
  fade() {
    if (!this.context || !this.out) return;
    const t = this.context.currentTime, out = this.out;
    out.gain.setValueAtTime(out.gain.value, t);
    out.gain.linearRampToValueAtTime(0, t + 0.004);
    for (const s of this.sources) {
      try {
        s.stop(t + 0.005);
      } catch (e) {}
    }
    this.sources.clear();
    setTimeout(() => out.disconnect(), 50);
    this.out = null;
    this.next = 0;
  }
  close() {
    if (this.context) this.context.close();
  }
}

// --- The control bar -------------------------------------------------------------------------------------

// The controls the player takes (platform/frontend/web_page.cpp's Control).
const CONTROL = { pauseOrPlay: 0, step: 1, seekBy: 2, seekTo: 3, seekToFrame: 4, previousPart: 5, currentPart: 6, nextPart: 7, mode: 8 };
const MODES = ["native", "nearest", "blend"];
const controls = [];
const FRAME_PERIOD = 449 / 31469;  // seconds: the VGA's 449 lines at 31.469 kHz

// What the player shows, for the bar and for scripts.
const pagePlayer = { running: false, state: "stopped", frame: -1, time: 0, seekMs: null };
window.pagePlayer = pagePlayer;

// The timeline: the run's parts (the show's from its build-time map, the viewer's as they are met) and
// its length in seconds.
const timeline = { parts: [], seconds: 0, known: {} };

function clock(seconds, tenths) {
  const s = Math.max(0, seconds);
  const m = Math.floor(s / 60);
  const rest = s - 60 * m;
  return tenths ? `${m}:${rest.toFixed(1).padStart(4, "0")}` : `${m}:${String(Math.floor(rest)).padStart(2, "0")}`;
}

function partAt(seconds) {
  let at = null;
  for (const p of timeline.parts) if (p.seconds <= seconds + 1e-6) at = p;
  return at;
}

function drawTimeline() {
  const length = Math.max(timeline.seconds, pagePlayer.time, 1);
  const marks = $("marks");
  marks.textContent = "";
  for (const p of timeline.parts) {
    const m = document.createElement("div");
    m.className = "mark";
    m.style.left = `${(100 * p.seconds) / length}%`;
    m.dataset.name = p.name;
    m.dataset.frame = p.frame;
    m.dataset.seconds = p.seconds;
    marks.appendChild(m);
  }
  showTime();
}

function showTime() {
  const length = Math.max(timeline.seconds, pagePlayer.time, 1);
  const at = Math.min(1, pagePlayer.time / length);
  $("played").style.width = `${100 * at}%`;
  $("head").style.left = `${100 * at}%`;
  const part = partAt(pagePlayer.time);
  $("time").textContent = `${clock(pagePlayer.time, true)} / ${clock(timeline.seconds || pagePlayer.time, false)}`;
  $("time").title = `frame ${Math.max(pagePlayer.frame, 0)}${part ? `, ${part.name}` : ""}`;
}

function showState() {
  const paused = pagePlayer.state === "paused" || (pagePlayer.state === "seeking" && pagePlayer.paused);
  $("play").innerHTML = paused ? '<span class="icon-play"></span>' : '<span class="icon-pause"></span>';
  $("play").title = paused ? "Play" : "Pause";
  $("play").setAttribute("aria-label", $("play").title);
  $("seeking").hidden = pagePlayer.state !== "seeking";
}

function control(kind, value) {
  if (!running) return;
  controls.push({ kind, value });
}

$("play").addEventListener("click", () => control(CONTROL.pauseOrPlay));
$("step").addEventListener("click", () => control(CONTROL.step));
$("previous-part").addEventListener("click", () => control(CONTROL.previousPart));
$("next-part").addEventListener("click", () => control(CONTROL.nextPart));

// The timeline: a click on a part's mark goes to its first frame, anywhere else to that moment; hovering
// names the part and the moment.
function timelineAt(event) {
  const r = $("timeline").getBoundingClientRect();
  const x = Math.min(Math.max(event.clientX - r.left, 0), r.width);
  const length = Math.max(timeline.seconds, pagePlayer.time, 1);
  // A mark within 6 px is the part itself.
  let mark = null;
  for (const p of timeline.parts) {
    const px = (r.width * p.seconds) / length;
    if (Math.abs(px - x) <= 6 && (!mark || Math.abs(px - x) < Math.abs((r.width * mark.seconds) / length - x))) mark = p;
  }
  return { seconds: (x / r.width) * length, mark, x };
}
$("timeline").addEventListener("mousemove", (e) => {
  const at = timelineAt(e);
  const part = at.mark || partAt(at.seconds);
  const tip = $("tip");
  tip.textContent = at.mark ? `${at.mark.name} (${clock(at.mark.seconds, true)})` : `${clock(at.seconds, true)}${part ? `  ${part.name}` : ""}`;
  tip.style.left = `${at.x}px`;
  tip.hidden = false;
});
$("timeline").addEventListener("mouseleave", () => ($("tip").hidden = true));
$("timeline").addEventListener("click", (e) => {
  const at = timelineAt(e);
  if (at.mark) control(CONTROL.seekToFrame, at.mark.frame);
  else control(CONTROL.seekTo, at.seconds);
});

$("fullscreen").addEventListener("click", () => {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else $("player").requestFullscreen().catch(() => {});
});

// --- Starting a program ----------------------------------------------------------------------------------

async function fetchBytes(name) {
  const response = await fetch(name);
  if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const s = document.createElement("script");
    s.src = src;
    s.onload = resolve;
    s.onerror = () => reject(new Error(`cannot load ${src}`));
    document.head.appendChild(s);
  });
}

// The display's refresh rate, from the browser's animation frames (for the player's refresh grid).
function measureRefresh() {
  return new Promise((resolve) => {
    const times = [];
    const tick = (t) => {
      times.push(t);
      if (times.length < 13) requestAnimationFrame(tick);
      else {
        const gaps = times.slice(2).map((v, i) => v - times[i + 1]).sort((a, b) => a - b);
        const hz = 1000 / gaps[Math.floor(gaps.length / 2)];
        resolve(hz > 20 && hz < 500 ? hz : 60);
      }
    };
    requestAnimationFrame(tick);
    setTimeout(() => resolve(60), 1000);  // a hidden page has no animation frames
  });
}

// The options the page offers, as command-line options.
function chosenOptions(program) {
  const args = ["--cpu", $("cpu").value, "--present", $("present").value];
  if (program === "dawnsight") {
    if ($("gus").checked) args.push("--gus", $("gus-port").value);
    else args.push("--no-gus");
  } else if (!$("adlib").checked) {
    args.push("--no-adlib");
  }
  return args;
}

function syncfs(FS, populate) {
  return new Promise((resolve) => FS.syncfs(populate, (error) => {
    if (error) console.warn("page storage:", error);
    resolve();
  }));
}

async function loadTimeline(program) {
  timeline.parts = [];
  timeline.seconds = 0;
  timeline.known = {};
  if (program === "dawnsight") {
    try {
      const map = await (await fetch("stills/dawnsight.json")).json();
      timeline.parts = map.parts;
      timeline.seconds = map.seconds;
      for (const p of map.parts) timeline.known[p.name] = p;
    } catch (e) {
      console.warn("timeline:", e);
    }
  }
  drawTimeline();
}

function setRunning(on) {
  running = on;
  pagePlayer.running = on;
  $("bar").classList.toggle("idle", !on);
  $("start").hidden = on;
  for (const b of document.querySelectorAll(".program")) b.disabled = on;
  $("program").disabled = on;
}

async function start() {
  if (running) return;
  setRunning(true);
  const program = $("program").value;
  const sound = new Sound();
  const headless = params.has("headless");
  const soundOn = headless ? false : await sound.resume();
  status(`loading ${program}...`);
  const refreshHz = await measureRefresh();
  await loadTimeline(program);

  // The show reads its pictures and its module from the disk; the viewer carries its data in itself and
  // reads only its own file.
  const names = program === "dawnsight" ? await (await fetch("disk/files.json")).json() : [];
  const extra = (params.get("fetch") || "").split(",").filter((n) => n);
  const disk = {};
  for (const n of names) disk[n] = await fetchBytes(`disk/${n}`);
  for (const n of extra) disk[n] = await fetchBytes(n);
  // The viewer's own executable is its WebAssembly file: the file that carries its size.
  const own = program === "pxo94nfo" ? await fetchBytes("pxo94nfo.wasm") : null;
  if (!window[`create_${program}`]) await loadScript(`${program}.js`);

  const args = chosenOptions(program);
  if (headless) args.push("--headless");
  if (params.get("t")) args.push("--from", params.get("t"));
  else if (params.get("part")) args.push("--part", params.get("part"));
  for (const a of (params.get("args") || "").split(" ")) if (a) args.push(a);
  const shotAt = params.has("shot") ? Number(params.get("shot")) : null;
  let shotTaken = false;
  let seekStarted = null;
  keys.length = 0;
  controls.length = 0;

  const webPage = {
    refreshHz,
    draw(rgba, width, height, frame, time) {
      presentFrame(rgba, width, height);
      pagePlayer.frame = frame;
      pagePlayer.time = time;
      if (pagePlayer.state === "seeking") state(pagePlayer.paused ? 1 : 0);
      if (seekStarted !== null) {
        // A seek (or a link's start) is done when its first frame is shown.
        pagePlayer.seekMs = Math.round(performance.now() - seekStarted);
        console.log(`SEEK ${pagePlayer.seekMs} ms to frame ${frame}`);
        seekStarted = null;
      }
      showTime();
      if (shotAt !== null && !shotTaken && frame >= shotAt) {
        shotTaken = true;
        console.log(`SHOT ${frame} ${canvas.toDataURL("image/png")}`);
      }
    },
    soundOpen: () => soundOn,
    pushSound: (stereo) => sound.push(stereo),
    soundNow: () => sound.now(),
    soundLatency: () => (sound.context ? sound.context.outputLatency || 0 : 0),
    soundFade: () => sound.fade(),
    takeKey: () => keys.shift() || null,
    takeControl: () => controls.shift() || null,
    state: (s, time, frame) => state(s, time, frame),
    // The parts met so far: "Name frame;" each; they replace the build-time map's by name.
    parts(text, newest) {
      const met = text.split(";").filter((p) => p).map((p) => {
        const [name, frame] = p.split(" ");
        return { name, frame: Number(frame), seconds: (Number(frame) + 1) * FRAME_PERIOD };
      });
      const byName = { ...timeline.known };
      for (const p of met) byName[p.name] = timeline.known[p.name] && timeline.known[p.name].frame === p.frame ? timeline.known[p.name] : p;
      timeline.parts = Object.values(byName).sort((a, b) => a.frame - b.frame);
      if (Object.keys(timeline.known).length === 0) timeline.seconds = Math.max(timeline.seconds, (newest + 1) * FRAME_PERIOD);
      drawTimeline();
    },
    report(text) {
      console.log(`REPORT ${text} sound ${soundOn ? "on" : "off"}`);
    },
    // While the run is replayed to a seek's target or a link's start: how far it has come, in seconds.
    replaying(at, to) {
      if (pagePlayer.state !== "seeking") state(2, pagePlayer.time, pagePlayer.frame);
      $("seeking-label").textContent = `${to > 0 ? `Going to ${clock(to, true)}` : "Going to the next part"}: the run replayed to ${clock(at, true)}`;
      $("seeking-done").style.width = to > 0 ? `${Math.min(100, (100 * at) / to)}%` : "0";
      status(to > 0 ? `going to ${to.toFixed(1)} s: ${at.toFixed(1)} s` : `going to the part: ${at.toFixed(1)} s`);
    },
  };

  // The player's state: 0 playing, 1 paused, 2 seeking (web_page.cpp's State).
  function state(s, time, frame) {
    const name = ["playing", "paused", "seeking"][s];
    if (name === "seeking" && pagePlayer.state !== "seeking") {
      seekStarted = performance.now();
      $("seeking-label").textContent = "Going there...";
      $("seeking-done").style.width = "0";
    }
    if (name !== "seeking" && pagePlayer.state === "seeking") status(`${program} ${args.join(" ")}`);
    if (name !== "seeking") pagePlayer.paused = name === "paused";
    pagePlayer.state = name;
    if (time !== undefined && name === "seeking") {
      pagePlayer.time = time;
      pagePlayer.frame = frame;
    }
    showState();
    showTime();
  }

  let module = null;
  const ended = new Promise((resolve) => {
    const settings = {
      arguments: args,
      // The viewer's WebAssembly is fetched once, for the module and for its own file.
      ...(own ? { wasmBinary: own } : {}),
      webPage,
      print: (line) => console.log(`OUT ${line}`),
      printErr: (line) => console.log(`${program}: ${line}`),
      onExit: resolve,
      preRun: [
        (m) => {
          const FS = m.FS;
          FS.mkdir("/disk");
          for (const [n, bytes] of Object.entries(disk)) FS.writeFile(`/disk/${n}`, bytes);
          FS.mkdir("/saved");
          FS.mount(m.IDBFS, {}, "/saved");
          FS.chdir("/disk");
          m.addRunDependency("storage");
          syncfs(FS, true).then(() => {
            if (own) {
              // The trailer the viewer wrote on an earlier visit, if the program is the same one.
              let trailer = null;
              try {
                const saved = FS.readFile("/saved/pxo94nfo.trailer");
                const size = FS.readFile("/saved/pxo94nfo.size", { encoding: "utf8" });
                if (saved.length === 4 && Number(size) === own.length) trailer = saved;
              } catch (e) {}
              const file = new Uint8Array(own.length + (trailer ? 4 : 0));
              file.set(own);
              if (trailer) file.set(trailer, own.length);
              FS.writeFile("/disk/pxo94nfo", file);
            }
            m.removeRunDependency("storage");
          });
        },
      ],
    };
    window[`create_${program}`](settings).then((m) => {
      module = m;
    });
    settings.preRun.unshift((m) => {
      module = m;
    });
  });
  pagePlayer.state = "playing";
  pagePlayer.paused = false;
  showState();
  status(`${program} ${args.join(" ")}`);
  canvas.focus();
  const code = await ended;

  if (own) {
    try {
      const file = module.FS.readFile("/disk/pxo94nfo");
      if (file.length === own.length + 4) {
        module.FS.writeFile("/saved/pxo94nfo.trailer", file.subarray(own.length));
        module.FS.writeFile("/saved/pxo94nfo.size", String(own.length));
        await syncfs(module.FS, false);
      }
    } catch (e) {
      console.warn("page storage:", e);
    }
  }
  if (params.has("log")) {
    const log = params.get("log");
    try {
      const text = module.FS.readFile(`/disk/${log}`, { encoding: "utf8" });
      for (const line of text.split("\n")) if (line) console.log(`${log} ${line}`);
    } catch (e) {
      console.log(`${log} missing: ${e}`);
    }
  }
  if (shotAt !== null && !shotTaken) console.log("SHOT none");
  console.log(`DONE ${code}`);
  status(`${program} ended (exit code ${code}). Press Start to run again.`);
  sound.close();
  pagePlayer.state = "stopped";
  showState();
  setRunning(false);
  $("start-label").textContent = "Start again";
}

// --- Choosing a program ----------------------------------------------------------------------------------

function showChoices() {
  const program = $("program").value;
  const dawn = program === "dawnsight";
  for (const e of document.querySelectorAll(".gus")) e.style.display = dawn ? "" : "none";
  for (const e of document.querySelectorAll(".adlib")) e.style.display = dawn ? "none" : "";
  for (const e of document.querySelectorAll(".program")) e.classList.toggle("chosen", e.dataset.program === program);
  for (const e of document.querySelectorAll(".keys")) e.hidden = e.dataset.program !== program;
  $("start-label").textContent = dawn ? "Start the show" : "Start the viewer";
  if (!running) {
    showStill(program);
    loadTimeline(program);
  }
}

$("program").addEventListener("change", showChoices);
for (const b of document.querySelectorAll(".program")) {
  b.addEventListener("click", () => {
    if (running) return;
    $("program").value = b.dataset.program;
    showChoices();
  });
}
$("start").addEventListener("click", () => start().catch((e) => {
  status(`cannot start: ${e.message}`);
  console.log(`DONE error ${e.message}`);
  setRunning(false);
}));
for (const name of new Set(params.keys())) {
  if (!knownParams.includes(name)) noteLink(`unknown link parameter ${shown(name)}: left out`);
}
if (params.has("shot") && !/^[0-9]+$/.test(params.get("shot"))) {
  noteLink(`shot=${shown(params.get("shot"))} is no frame number: no picture taken`);
  params.delete("shot");
}
chooseFromLink("program");
chooseFromLink("present");
showChoices();
if (params.has("autostart")) $("start").click();
