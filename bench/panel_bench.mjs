// The live panel's figures against the panel itself, in Debian's Chromium: a key click to its
// screen request shown, an input's round trip, the server's memory per further tab and after
// tabs close, and the bytes the event stream sends per tick. Run after a release build:
//
//   node bench/panel_bench.mjs            (prints the figures, writes test-output/panel-bench.json)
//
// Medians over many repetitions; the machine's load falls on every figure.

import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { startPanel, openBrowser, outputDir } from '../tests/e2e/panel_harness.mjs';

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const round = (x) => Math.round(x * 100) / 100;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Clicks key 2 `n` times; each time the milliseconds until the workbench shows one more
// screen request (the whole road: POST, the page's handler, the snapshot, the stream, the
// redraw).
async function clickToScreenRequest(page, n) {
  await page.click('#ereignis-vorhanden');
  await page.waitForSelector('.key[data-key="2"][data-active="true"]');
  const times = [];
  for (let i = 0; i < n; ++i) {
    times.push(await page.evaluate(() => new Promise((resolve) => {
      const counter = document.querySelector('#screen-requests');
      const before = Number(counter.dataset.count);
      const t0 = performance.now();
      const observer = new MutationObserver(() => {
        if (Number(counter.dataset.count) > before) {
          observer.disconnect();
          resolve(performance.now() - t0);
        }
      });
      observer.observe(counter, { attributes: true });
      document.querySelector('.key[data-key="2"]').click();
    })));
    await sleep(20);
  }
  return times;
}

// POSTs a variable write from the page `n` times; the milliseconds until the answer (the
// input handled on the page thread), and until the new value is drawn.
async function inputRoundTrip(page, n) {
  return page.evaluate(async (count) => {
    const answered = [];
    const drawn = [];
    const name = 'Ch1.FS2_T_kurven<.mFS2_kurv_stell_3>';
    for (let i = 0; i < count; ++i) {
      const value = 1000 + i;
      const cell = () => document.querySelector(`#variables tr[data-variable="${name}"] td:last-child`);
      const shown = new Promise((resolve) => {
        const t = performance.now();
        const observer = new MutationObserver(() => {
          if (cell() && cell().textContent === String(value)) {
            observer.disconnect();
            resolve(performance.now() - t);
          }
        });
        observer.observe(document.querySelector('#variables'), { childList: true, subtree: true, characterData: true });
      });
      const t0 = performance.now();
      await fetch('/api/variables', {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ name, value }),
      });
      answered.push(performance.now() - t0);
      drawn.push(await shown);
      await new Promise((r) => setTimeout(r, 20));
    }
    return { answered, drawn };
  }, n);
}

// The bytes of the next `events` events of a stream.
function streamBytes(address, query, events) {
  return new Promise((resolve, reject) => {
    const sizes = [];
    const req = http.get(new URL(`/api/events${query}`, address), (res) => {
      let buffer = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => {
        buffer += chunk;
        let end;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          const event = buffer.slice(0, end + 2);
          buffer = buffer.slice(end + 2);
          if (event.startsWith(':')) continue;
          sizes.push({ kind: /event: (\w+)/.exec(event)[1], bytes: Buffer.byteLength(event) });
          if (sizes.length === events) {
            req.destroy();
            resolve(sizes);
          }
        }
      });
    });
    req.on('error', (e) => (sizes.length === events ? null : reject(e)));
  });
}

const figures = {};
const panel = await startPanel();
const browser = await openBrowser();
try {
  const page = browser.page;
  await page.goto(panel.address);
  await page.waitForSelector('#connection[data-state="live"]');
  await page.waitForFunction(() => window.__corvane && window.__corvane.snapshot.state.page.visible);

  const clicks = await clickToScreenRequest(page, 40);
  figures['click to screen request shown (median ms)'] = round(median(clicks.slice(5)));
  const trips = await inputRoundTrip(page, 40);
  figures['input answered (median ms)'] = round(median(trips.answered.slice(5)));
  figures['input round trip to its value drawn (median ms)'] = round(median(trips.drawn.slice(5)));

  const whole = await streamBytes(panel.address, '', 4);
  const patched = await streamBytes(panel.address, '?patches=1', 4);
  figures['stream: whole snapshot per tick (median bytes)'] = median(whole.slice(1).map((e) => e.bytes));
  figures['stream: first event with patches (bytes)'] = patched[0].bytes;
  figures['stream: patch per tick (median bytes)'] = median(patched.slice(1).map((e) => e.bytes));

  await sleep(500);
  const oneTab = panel.rssKiB();
  const tabs = [];
  for (let i = 0; i < 20; ++i) {
    const tab = await browser.context.newPage();
    await tab.goto(panel.address);
    tabs.push(tab);
  }
  for (const tab of tabs) await tab.waitForSelector('#connection[data-state^="live"]');
  await sleep(2500);
  const manyTabs = panel.rssKiB();
  for (const tab of tabs) await tab.close();
  // The connections linger for the keep-alive timeout (2 s), the idle HTTP threads end after
  // 5 s more, and the heap is trimmed every few seconds.
  await sleep(10000);
  const afterClose = panel.rssKiB();
  figures['server VmRSS with one tab (MiB)'] = round(oneTab / 1024);
  figures['server VmRSS with 21 tabs (MiB)'] = round(manyTabs / 1024);
  figures['server memory per further tab (MiB)'] = round((manyTabs - oneTab) / 1024 / 20);
  figures['server VmRSS 10 s after 20 tabs closed (MiB)'] = round(afterClose / 1024);
} finally {
  await browser.close();
  await panel.stop();
}
fs.mkdirSync(outputDir, { recursive: true });
fs.writeFileSync(path.join(outputDir, 'panel-bench.json'), JSON.stringify(figures, null, 2) + '\n');
for (const [k, v] of Object.entries(figures)) console.log(`${k}: ${v}`);
