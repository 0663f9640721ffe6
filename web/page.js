// The page: starts one of the two programs (dawnsight.js, pxo94nfo.js: modules made by emscripten) on its
// virtual disk, draws its frames into the canvas, plays its sound through Web Audio and hands it the
// keyboard. The viewer's drive trailer is kept in the page's storage (IndexedDB, through IDBFS).
//
// For scripts (the test): URL parameters
//   program=NAME     the program (dawnsight or pxo94nfo)
//   autostart=1      start at once, without the button
//   args=A B C       more command-line options, separated by spaces (for instance --keys k.txt --fixed-clock)
//   fetch=F1,F2      more files from beside the page onto the virtual disk (a key script)
//   log=FILE         after the run, each line of that file on the console as "FILE <line>"
//   present=MODE     the picture mode (native, nearest, blend)
//   shot=N           the canvas as a PNG on the console ("SHOT <frame> <data URL>") when it first shows
//                    frame N or a later one
// For links: URL parameters
//   t=SECONDS        begin at that moment of the run (--from: the run is replayed to there first)
//   part=NAME        begin at the first frame of a part (--part: BurningLogo, ..., PlasmaGreetings for the
//                    show; IntroLogo, IntroScroller, EnterViewer, EndScreen for the viewer)
// The program's standard output (the console text) comes on the console as "OUT <line>"; the end of a
// run is a console line "DONE <exit code>", after "REPORT <the player's counts>". A parameter the page
// does not know, or a value not in its menu, is left out (the menu keeps its default) with a line in the
// status that stays above the run's, and on the console as "NOTE <line>".
"use strict";

const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);
const canvas = $("screen");
const context = canvas.getContext("2d");
let running = false;

// What the page made of its link, shown above every status.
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

const knownParams = ["program", "autostart", "args", "fetch", "log", "present", "shot", "headless",
  ...(typeof pxoLook !== "undefined" ? pxoLook.params : [])];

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
  keys.push({ name, down });
}
document.addEventListener("keydown", (e) => onKey(e, true));
document.addEventListener("keyup", (e) => onKey(e, false));

// Web Audio: blocks of samples, each scheduled right after the one before.
class Sound {
  constructor() {
    try {
      this.context = new AudioContext({ sampleRate: 48000, latencyHint: "interactive" });
    } catch (e) {
      this.context = null;
    }
    this.next = 0;
  }
  async resume() {
    if (!this.context) return false;
    try {
      await Promise.race([this.context.resume(), new Promise((r) => setTimeout(r, 500))]);
    } catch (e) {}
    return this.context.state === "running";
  }
  queued() {
    return this.context ? Math.max(0, this.next - this.context.currentTime) : 0;
  }
  push(stereo) {
    const frames = stereo.length / 2;
    if (!this.context || frames === 0) return this.queued();
    const buffer = this.context.createBuffer(2, frames, 48000);
    const left = buffer.getChannelData(0), right = buffer.getChannelData(1);
    for (let i = 0; i < frames; i++) {
      left[i] = stereo[2 * i] / 32768;
      right[i] = stereo[2 * i + 1] / 32768;
    }
    const source = this.context.createBufferSource();
    source.buffer = buffer;
    source.connect(this.context.destination);
    this.next = Math.max(this.next, this.context.currentTime);
    source.start(this.next);
    this.next += frames / 48000;
    return this.queued();
  }
  close() {
    if (this.context) this.context.close();
  }
}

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

// Every frame the page shows comes here (RGBA bytes): into the plain canvas, and in the chosen look over
// it (look_webgl.js).
function presentFrame(pixels, width, height) {
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  context.putImageData(new ImageData(new Uint8ClampedArray(pixels), width, height), 0, 0);
  if (typeof pxoLook !== "undefined") pxoLook.present(pixels, width, height);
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

async function start() {
  if (running) return;
  running = true;
  $("start").disabled = true;
  const program = $("program").value;
  const sound = new Sound();
  const soundOn = params.has("headless") ? false : await sound.resume();
  status(`loading ${program}...`);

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
  if (params.has("headless")) args.push("--headless");
  if (params.get("t")) args.push("--from", params.get("t"));
  else if (params.get("part")) args.push("--part", params.get("part"));
  for (const a of (params.get("args") || "").split(" ")) if (a) args.push(a);
  const shotAt = params.has("shot") ? Number(params.get("shot")) : null;
  let shotTaken = false;

  const webPage = {
    draw: presentFrame,
    drawn(frame) {
      if (shotAt !== null && !shotTaken && frame >= shotAt) {
        shotTaken = true;
        console.log(`SHOT ${frame} ${canvas.toDataURL("image/png")}`);
      }
    },
    soundOpen: () => soundOn,
    pushSound: (stereo) => sound.push(stereo),
    soundQueued: () => sound.queued(),
    takeKey: () => keys.shift() || null,
    refreshing: false,
    refresh(on) {
      this.refreshing = on;
      if (!on) return;
      const tick = () => {
        if (!this.refreshing) return;
        module._web_present(performance.now() / 1000);
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    },
    report(text) {
      console.log(`REPORT ${text} sound ${soundOn ? "on" : "off"}`);
    },
    // While a run is replayed to its start (t=, part=): how far it has come, in seconds of virtual time.
    replaying(at, to) {
      status(to > 0 ? `going to ${to.toFixed(1)} s: ${at.toFixed(1)} s` : `going to the part: ${at.toFixed(1)} s`);
    },
  };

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
    // The module object is handed to preRun before the promise resolves; the refresh needs it earlier.
    settings.preRun.unshift((m) => {
      module = m;
    });
  });
  status(`${program} ${args.join(" ")}`);
  canvas.focus();
  const code = await ended;
  webPage.refreshing = false;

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
  running = false;
  $("start").disabled = false;
}

function showChoices() {
  const dawn = $("program").value === "dawnsight";
  for (const e of document.querySelectorAll(".gus")) e.style.display = dawn ? "" : "none";
  for (const e of document.querySelectorAll(".adlib")) e.style.display = dawn ? "none" : "";
}

$("program").addEventListener("change", showChoices);
$("start").addEventListener("click", () => start().catch((e) => {
  status(`cannot start: ${e.message}`);
  console.log(`DONE error ${e.message}`);
  running = false;
  $("start").disabled = false;
}));
$("fullscreen").addEventListener("click", () => $("stage").requestFullscreen().catch(() => {}));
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
