// The workbench end to end in Chromium: faults, the timer, the session saved as a scenario,
// generators and alarm scripts, reload, fit to the window, stale marks, a start-up message
// box, and the diagnostics (error numbers, journal, pictures, the cam plot).

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startPanel, openBrowser, screenshot, keyColour, RED, program } from './panel_harness.mjs';

const CAM = 'Ch1.FS2_T_kurven<.mFS2_kurv_stell_3>';

let browser;
before(async () => {
  browser = await openBrowser();
});
after(async () => {
  await browser.close();
});

async function openPanel(panel, page = browser.page) {
  await page.goto(panel.address);
  await page.waitForSelector('#connection[data-state="live"]');
  await page.waitForFunction(() => window.__corvane && window.__corvane.snapshot.state.page.visible);
  return page;
}

const ticks = (page) => page.evaluate(() => window.__corvane.snapshot.panel.ticks);

async function pause(page) {
  await page.click('#timer-pause');
  await page.waitForSelector('#timer-mode[data-mode="paused"]');
}

test('a fault from the workbench fills the error log, its number in hexadecimal, until it is cleared', async () => {
  const panel = await startPanel();
  try {
    const page = await openPanel(panel);
    await pause(page);
    await page.fill('#fault-target', 'AlarmService');
    await page.fill('#fault-member', 'QueryAlarms');
    await page.fill('#fault-number', '0x80041001');
    await page.fill('#fault-description', 'Alarm server gone');
    await page.click('#fault-form button[type="submit"]');
    await page.waitForSelector('#faults tr[data-fault="AlarmService.QueryAlarms"]');
    assert.match(await page.textContent('#faults tbody'), /-2147217407 \(0x80041001\)/);

    await page.click('#timer-step');
    await page.waitForFunction(() => /Alarm server gone/.test(document.querySelector('#error-reports tbody').textContent));
    const report = await page.$eval('#error-reports tbody tr', (tr) => [...tr.cells].map((td) => ({
      text: td.textContent, whole: td.scrollWidth <= td.clientWidth + 1,
    })));
    assert.equal(report[1].text, '-2147217407 (0x80041001)');
    assert.equal(report[4].text, 'Timer_Timer');
    assert.ok(report[4].whole, 'the procedure column shows the name whole');
    const log = fs.readFileSync(panel.errorLog, 'utf8');
    assert.match(log, /"number":-2147217407,/);

    await page.click('#faults-clear');
    await page.waitForFunction(() => document.querySelector('#faults tbody').children.length === 0);
    assert.equal(await page.textContent('#fault-count'), '0');
  } finally {
    assert.equal(await panel.stop(), 0);
  }
});

test('the timer pauses, steps and runs up to ten times as fast from the workbench', async () => {
  const panel = await startPanel();
  try {
    const page = await openPanel(panel);
    await page.selectOption('#timer-speed', '10');
    await page.waitForSelector('#timer-mode:has-text("10x")');
    await pause(page);
    const held = await ticks(page);
    await page.waitForTimeout(400);  // four intervals at 10x
    assert.equal(await ticks(page), held, 'no tick while paused');
    await page.click('#timer-step');
    await page.waitForFunction((t) => window.__corvane.snapshot.panel.ticks === t + 1, held);
    assert.match(await page.textContent('#timer-state'), /paused/);

    await page.selectOption('#timer-speed', '10');
    await page.click('#timer-pause');
    await page.waitForSelector('#timer-mode[data-mode="running"]');
    // Fifteen ticks come in 1.5 s at 10x; at 1x the five seconds allowed would not do.
    await page.waitForFunction((t) => window.__corvane.snapshot.panel.ticks >= t + 15, held + 1,
      { timeout: 5000 });
    assert.match(await page.textContent('#timer-state'), /running at 10x/);
  } finally {
    assert.equal(await panel.stop(), 0);
  }
});

test('Save as scenario downloads the session, and corvane-panel run replays it with exit 0', async () => {
  const panel = await startPanel();
  try {
    const page = await openPanel(panel);
    await pause(page);
    await page.click('#active-alarms tr[data-alarm="1"] button');
    await page.fill('#ad-hoc-group', '1107');
    await page.fill('#ad-hoc-text', 'Conveyor "B" jam');
    await page.click('#raise-ad-hoc button');
    await page.click('#timer-step');
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.key[data-key="7"]')).backgroundColor === 'rgb(255, 0, 0)');
    await page.click('#ereignis-vorhanden');
    await page.waitForSelector('.key[data-key="2"][data-active="true"]');
    await page.click('.key[data-key="2"]');
    await page.waitForFunction(() => document.querySelector('#screen-requests').textContent.includes('1102'));

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-scenario')]);
    const file = path.join(panel.folder, 'saved.yaml');
    await download.saveAs(file);
    const text = fs.readFileSync(file, 'utf8');
    assert.match(text, /- click: 2\n/);
    assert.match(text, /- expect: \{key: 7, colour: 0x000000FF, active: true\}/);
    const out = execFileSync(program, ['run', file, '--registry', path.join(panel.folder, 'replay.json')], { encoding: 'utf8' });
    assert.match(out, /^PASS saved\.yaml: \d+ steps, 11 expect steps held/m);
  } finally {
    assert.equal(await panel.stop(), 0);
  }
});

test('a generator drives the cam curve and an alarm script raises and clears an alarm', async () => {
  const panel = await startPanel();
  try {
    const page = await openPanel(panel);
    await pause(page);
    assert.equal(await page.$eval('#generator-variable', (s) => s.value), CAM, 'the cam curve variable first');
    await page.selectOption('#generator-kind', 'ramp');
    await page.fill('#generator-period', '4');
    await page.fill('#generator-low', '0');
    await page.fill('#generator-high', '100');
    await page.click('#generator-form button[type="submit"]');
    await page.selectOption('#script-alarm', '3');
    await page.fill('#script-every', '2');
    await page.click('#script-form button[type="submit"]');
    await page.waitForSelector('#alarm-scripts tr[data-alarm="3"]');

    await page.click('#timer-step');
    await page.waitForFunction((cam) => {
      const tr = document.querySelector(`#variables tr[data-variable="${cam}"]`);
      return tr && tr.cells[2].textContent === '25';
    }, CAM);
    await page.waitForSelector('#active-alarms tr[data-alarm="3"]');
    assert.match(await page.textContent(`#generators tr[data-variable="${CAM}"]`), /ramp4 s0 to 10025/);
    for (let i = 0; i < 2; ++i) await page.click('#timer-step');
    await page.waitForSelector('#active-alarms tr[data-alarm="3"]', { state: 'detached' });

    // The plot has axes with the value and the time of day at each full minute.
    await page.waitForFunction(() => document.querySelectorAll('#curve-plot .value-tick').length === 3);
    const times = await page.$$eval('#curve-plot .time-tick', (t) => t.map((e) => e.textContent));
    assert.ok(times.length >= 4 && times.every((t) => /^\d\d:\d\d$/.test(t)), times.join(' '));
    await screenshot(page, 'workbench-generators');

    await page.click(`#generators tr[data-variable="${CAM}"] button`);
    await page.waitForFunction(() => document.querySelector('#generators tbody').children.length === 0);
  } finally {
    assert.equal(await panel.stop(), 0);
  }
});

test('a reload creates the page again at another resolution and direction', async () => {
  const panel = await startPanel();
  try {
    const page = await openPanel(panel);
    await page.selectOption('#reload-resolution', '1024');
    await page.selectOption('#reload-rtl', 'true');
    await page.click('#reload-form button[type="submit"]');
    await page.waitForFunction(() => window.__corvane.snapshot.panel.reloads === 1 &&
      window.__corvane.snapshot.state.page.visible);
    await page.waitForFunction(() => document.querySelector('#page').offsetWidth === 1024);
    assert.equal(await page.$eval('#page', (p) => p.offsetHeight), 768);
    assert.equal(await page.$eval('#heading', (h) => h.dataset.rtl), 'true');
    assert.match(await page.textContent('#resolution'), /1024 x 768, right to left/);
  } finally {
    assert.equal(await panel.stop(), 0);
  }
});

test('the page fits a 1366 x 768 window, with 100 % and the key numbers as options', async () => {
  const panel = await startPanel();
  const page = await browser.context.newPage();
  try {
    await page.setViewportSize({ width: 1366, height: 768 });
    await openPanel(panel, page);
    await page.waitForFunction(() => Number(document.querySelector('#page-frame').dataset.scale) < 1);
    const fit = await page.evaluate(() => {
      const frame = document.querySelector('#page-frame');
      const footer = document.querySelector('#footer').getBoundingClientRect();
      return {
        scrolls: frame.scrollHeight > frame.clientHeight + 1 || frame.scrollWidth > frame.clientWidth + 1,
        sizes: [frame.scrollWidth, frame.clientWidth, frame.scrollHeight, frame.clientHeight, frame.dataset.scale],
        footerBottom: footer.bottom, viewport: window.innerHeight,
      };
    });
    assert.equal(fit.scrolls, false, `no scrollbar inside the page frame: ${JSON.stringify(fit)}`);
    assert.ok(fit.footerBottom <= fit.viewport, `the footer ends at ${fit.footerBottom} of ${fit.viewport}`);
    await screenshot(page, 'fit-1366x768');
    // Clicks land on the scaled keys.
    await page.click('#ereignis-vorhanden');
    await page.waitForSelector('.key[data-key="2"][data-active="true"]');
    await page.click('.key[data-key="2"]');
    await page.waitForFunction(() => document.querySelector('#screen-requests').textContent.includes('1102'));

    await page.selectOption('#fit-mode', '100');
    assert.equal(await page.$eval('#page-frame', (f) => f.dataset.scale), '1');
    assert.ok(await page.isVisible('.key[data-key="4"] .number'));
    await page.uncheck('#show-overlays');
    assert.equal(await page.isVisible('.key[data-key="4"] .number'), false);
  } finally {
    await page.close();
    assert.equal(await panel.stop(), 0);
  }
});

for (const [how, end] of [
  ['the page has ended', (panel) => panel.stop()],
  ['the event stream is lost', (panel) => new Promise((resolve) => {
    panel.child.on('exit', resolve);
    panel.child.kill('SIGKILL');  // no last snapshot: only the stream tells
  })],
]) {
  test(`keys and values are marked stale and take no clicks once ${how}`, async () => {
    const panel = await startPanel();
    try {
      const page = await openPanel(panel);
      assert.equal(await page.$eval('body', (b) => b.dataset.stale), 'false');
      const posts = [];
      page.on('request', (r) => r.method() === 'POST' && posts.push(r.url()));
      await end(panel);
      await page.waitForSelector('body[data-stale="true"]');
      await page.waitForSelector('#stale-note', { state: 'visible' });
      const key = await page.$eval('.key[data-key="3"]', (k) => ({
        events: getComputedStyle(k).pointerEvents, hatch: getComputedStyle(k).backgroundImage,
      }));
      assert.equal(key.events, 'none');
      assert.match(key.hatch, /repeating-linear-gradient/);
      await page.$eval('.key[data-key="3"]', (k) => k.click());
      await page.waitForTimeout(200);
      assert.deepEqual(posts, [], 'a stale key sends no click');
      await screenshot(page, 'stale');
    } finally {
      if (panel.child.exitCode === null && panel.child.signalCode === null) await panel.stop();
      fs.rmSync(panel.folder, { recursive: true, force: true });
    }
  });
}

test('a message box at start-up shows over the page, not in place of it', async () => {
  const panel = await startPanel([], (project) => {
    const ini = path.join(project, '412_Corvane', '412_Corvane.ini');
    fs.writeFileSync(ini, fs.readFileSync(ini, 'utf8').replace(/Cam1=\d+/, 'Cam9=23'));
  });
  try {
    const page = browser.page;
    await page.goto(panel.address);
    await page.waitForSelector('#message-box[open]');
    assert.match(await page.textContent('#message-box-text'), /'Cam1' not found/);
    const behind = await page.evaluate(() => ({
      width: document.querySelector('#page').offsetWidth,
      footer: !document.querySelector('#footer').hidden,
      header: !document.querySelector('#header').hidden,
    }));
    assert.ok(behind.width > 0 && behind.footer && behind.header, JSON.stringify(behind));
    await screenshot(page, 'start-up-message-box');
    await page.click('#message-box-ok');
    await page.waitForFunction(() => window.__corvane.snapshot.state.page.visible);
  } finally {
    assert.equal(await panel.stop(), 0);
  }
});

test('the journal shows typed arguments and colours, pauses, filters and exports JSON lines', async () => {
  const panel = await startPanel();
  try {
    const page = await openPanel(panel);
    await page.fill('#journal-member', 'TasteFarbe');
    await page.click('#active-alarms tr[data-alarm="1"] button');
    await page.waitForFunction(() => [...document.querySelectorAll('#journal li')].some((li) => li.querySelector('.swatch')));
    const item = await page.$eval('#journal li', (li) => ({
      text: li.textContent, swatch: getComputedStyle(li.querySelector('.swatch')).backgroundColor,
    }));
    const m = /Fußzeile\.TasteFarbe\(Byte \d+, Long 0x([0-9A-F]{6})\)/.exec(item.text);
    assert.ok(m, item.text);
    const bgr = parseInt(m[1], 16);
    assert.equal(item.swatch, `rgb(${bgr & 255}, ${(bgr >> 8) & 255}, ${bgr >> 16})`);
    const lines = await page.$$eval('#journal li', (l) => l.map((e) => e.textContent));
    assert.ok(lines.every((l) => l.includes('TasteFarbe')), lines.join('\n'));

    await page.fill('#journal-member', '');
    await page.selectOption('#timer-speed', '10');
    await page.click('#journal-pause');
    const shown = await page.$eval('#journal', (j) => j.firstElementChild.dataset.seq);
    const t = await ticks(page);
    await page.waitForFunction((x) => window.__corvane.snapshot.panel.ticks > x, t);
    assert.equal(await page.$eval('#journal', (j) => j.firstElementChild.dataset.seq), shown, 'paused');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#journal-export')]);
    const file = path.join(panel.folder, 'journal.jsonl');
    await download.saveAs(file);
    const entries = fs.readFileSync(file, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.ok(entries.length > 10 && entries.every((e) => e.seq && e.target && e.member));
    await page.click('#journal-pause');
    await page.waitForFunction((s) => document.querySelector('#journal').firstElementChild.dataset.seq !== s, shown);
  } finally {
    assert.equal(await panel.stop(), 0);
  }
});

test('a picture that is missing is asked for once, not on every snapshot', async () => {
  const panel = await startPanel();
  try {
    const page = await openPanel(panel);
    const asked = [];
    page.on('request', (r) => r.url().includes('Gone2') && asked.push(r.url()));
    await page.selectOption('#timer-speed', '10');
    await page.fill('#ad-hoc-text', 'Symbol gone');
    await page.fill('#ad-hoc-symbol', 'Symbols\\Gone2.bmp');
    await page.click('#raise-ad-hoc button');
    await page.waitForFunction(() => [...document.querySelectorAll('#active-alarms .symbol')].some((s) => s.textContent.includes('Gone2')));
    const t = await ticks(page);
    await page.waitForFunction((x) => window.__corvane.snapshot.panel.ticks > x + 5, t);
    assert.equal(asked.length, 1, asked.join('\n'));
    assert.equal(await keyColour(page, 4), RED);
  } finally {
    assert.equal(await panel.stop(), 0);
  }
});
