#!/usr/bin/env node
// Runs one of the web build's programs (build/web/page/NAME.js and NAME.wasm) headless in node, as the
// page does with headless=1: the disk is a directory of the host copied into the module's memory file
// system, the program's own file (the viewer reads it) its WebAssembly file, the working directory /disk.
//
//   node bench/web/run_node.js MODULE.js DISK_DIR [--out DIR] -- PROGRAM_OPTIONS...
//
// --headless is added to the options. Files the run writes on its disk (a --frame-log, --trace or --wav
// named without a directory) are copied into --out DIR after the run. The last line on stderr is
// "node-run: exit CODE, WALL s from the module's start to its exit"; the exit code is the program's.
"use strict";
const fs = require("fs");
const path = require("path");

function usage(message) {
  process.stderr.write(`run_node: ${message}\nusage: node run_node.js MODULE.js DISK_DIR [--out DIR] -- OPTIONS...\n`);
  process.exit(2);
}

const argv = process.argv.slice(2);
const dash = argv.indexOf("--");
const own = dash < 0 ? argv : argv.slice(0, dash);
const programArgs = dash < 0 ? [] : argv.slice(dash + 1);
if (own.length !== 2 && !(own.length === 4 && own[2] === "--out")) usage("wrong arguments");
const moduleJs = path.resolve(own[0]);
const diskDir = path.resolve(own[1]);
const outDir = own.length === 4 ? path.resolve(own[3]) : null;
if (!fs.existsSync(moduleJs)) usage(`no module ${moduleJs}`);
if (!fs.statSync(diskDir, { throwIfNoEntry: false })?.isDirectory()) usage(`no disk directory ${diskDir}`);

const program = path.basename(moduleJs, ".js");
const wasm = fs.readFileSync(moduleJs.replace(/\.js$/, ".wasm"));
const disk = {};
for (const n of fs.readdirSync(diskDir)) {
  const p = path.join(diskDir, n);
  if (fs.statSync(p).isFile() && n !== program) disk[n] = fs.readFileSync(p);
}
disk[program] = wasm;

const create = require(moduleJs);
const started = process.hrtime.bigint();
let instance = null;
const settings = {
  arguments: ["--headless", ...programArgs],
  wasmBinary: wasm,
  noExitRuntime: false,
  webPage: {
    soundOpen: () => false,
    report: () => {},
    replaying: () => {},
  },
  print: (line) => process.stdout.write(`${line}\n`),
  printErr: (line) => process.stderr.write(`${line}\n`),
  preRun: [
    (m) => {
      instance = m;
      m.FS.mkdir("/disk");
      for (const [n, bytes] of Object.entries(disk)) m.FS.writeFile(`/disk/${n}`, bytes);
      m.FS.chdir("/disk");
    },
  ],
  onExit: (code) => {
    const wall = Number(process.hrtime.bigint() - started) / 1e9;
    if (outDir) {
      fs.mkdirSync(outDir, { recursive: true });
      for (const n of instance.FS.readdir("/disk")) {
        if (n === "." || n === ".." || n in disk) continue;
        fs.writeFileSync(path.join(outDir, n), instance.FS.readFile(`/disk/${n}`));
      }
    }
    process.stderr.write(`node-run: exit ${code}, ${wall.toFixed(3)} s from the module's start to its exit\n`);
    process.exitCode = code;
  },
};
create(settings);
