// Starts corvane-panel serve on a temporary copy of the example project and drives it in
// Debian's Chromium through playwright-core. Nothing is downloaded: the browser is the one
// on PATH.

import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const outputDir = path.join(repo, 'test-output');
export const program = process.env.CORVANE_PANEL || path.join(repo, 'build', 'release', 'bin', 'corvane-panel');

export const chromiumFlags = [
  '--headless',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch {
      // not this name
    }
  }
  throw new Error('no chromium on PATH (scripts/e2e.sh installs Debian\'s)');
}

function writeIfMissing(file, content) {
  if (fs.existsSync(file)) return;
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, content);
}

// A one-pixel 24-bit BMP, for pictures the example project may not have yet.
function onePixelBmp() {
  const b = Buffer.alloc(58);
  b.write('BM', 0);
  b.writeUInt32LE(58, 2);
  b.writeUInt32LE(54, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(1, 18);
  b.writeInt32LE(1, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(24, 28);
  b.writeUInt32LE(4, 34);
  b.fill(0xff, 54, 57);
  return b;
}

// A temporary copy of examples/line-unit with everything the tests rely on.
export function projectCopy() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-e2e-'));
  const project = path.join(folder, 'project');
  fs.cpSync(path.join(repo, 'examples', 'line-unit'), project, { recursive: true });
  writeIfMissing(path.join(project, '412_Corvane', '412_Corvane.ini'),
    '[Machine2]\nF4=TRUE\nF5=TRUE\nF6=TRUE\nF7=TRUE\nF8=TRUE\nF9=TRUE\nF10=TRUE\n[Project]\nCam1=23\n');
  writeIfMissing(path.join(project, '412_Corvane', '412_Corvane.bmp'), onePixelBmp());
  writeIfMissing(path.join(project, 'Symbols', 'MotorH.bmp'), onePixelBmp());
  return { folder, project };
}

// Starts the panel; resolves once it has printed its address.
// `prepare(project)` may change the project copy first.
export async function startPanel(extraArgs = [], prepare = null) {
  const { folder, project } = projectCopy();
  if (prepare) prepare(project);
  const started = performance.now();
  const child = spawn(program, [
    'serve', '--project', project, '--port', '0',
    '--registry', path.join(folder, 'registry.json'),
    '--error-log', path.join(folder, 'errors.jsonl'),
    ...extraArgs,
  ], {
    env: { ...process.env, CORVANE_CLASS_REGISTRY: path.join(folder, 'registry.json') },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  let err = '';
  child.stderr.on('data', (d) => (err += d));
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address printed:\n${out}\n${err}`)), 15000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = /open (http:\/\/\S+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on('exit', (code) => reject(new Error(`corvane-panel ended (${code}):\n${out}\n${err}`)));
  });
  const addressed = performance.now();
  // Start-up ends when the page has been created, sized and shown.
  let shown = null;
  for (let tries = 0; tries < 500 && shown === null; ++tries) {
    const res = await fetch(new URL('/api/state', address)).catch(() => null);
    const state = res && res.ok ? await res.json() : null;
    if (state && state.state.page.visible) shown = performance.now();
    else await new Promise((r) => setTimeout(r, 10));
  }
  return {
    shownMs: shown === null ? NaN : shown - started,
    child, folder, project, address,
    errorLog: path.join(folder, 'errors.jsonl'),
    startupMs: addressed - started,
    output: () => out + err,
    rssKiB() {
      const status = fs.readFileSync(`/proc/${child.pid}/status`, 'utf8');
      return Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
    },
    async stop() {
      if (child.exitCode !== null) return child.exitCode;
      const ended = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
      child.kill('SIGTERM');
      const code = await ended;
      const log = path.join(folder, 'errors.jsonl');
      this.finalErrorLog = fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
      fs.rmSync(folder, { recursive: true, force: true });
      return code;
    },
  };
}

// A fresh Chromium profile; returns the context and its first page.
export async function openBrowser(viewport = { width: 1800, height: 1150 }) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    args: chromiumFlags,
    viewport,
  });
  const page = context.pages()[0] || (await context.newPage());
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  return {
    context, page, errors,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Appends one measured figure to test-output/performance.json.
export function recordFigure(name, value, unit) {
  fs.mkdirSync(outputDir, { recursive: true });
  const file = path.join(outputDir, 'performance.json');
  const figures = fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : {};
  figures[name] = { value: Math.round(value * 10) / 10, unit };
  fs.writeFileSync(file, JSON.stringify(figures, null, 2) + '\n');
  console.log(`# ${name}: ${figures[name].value} ${unit}`);
}

export async function screenshot(page, name) {
  fs.mkdirSync(outputDir, { recursive: true });
  await page.screenshot({ path: path.join(outputDir, `${name}.png`), fullPage: true });
}

// The key's colour as the browser draws it.
export function keyColour(page, key) {
  return page.$eval(`.key[data-key="${key}"]`, (b) => getComputedStyle(b).backgroundColor);
}

export const RED = 'rgb(255, 0, 0)';
export const YELLOW = 'rgb(255, 255, 0)';
export const GREY = 'rgb(192, 192, 192)';
