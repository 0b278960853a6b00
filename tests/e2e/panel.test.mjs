// The live panel end to end: the page in Chromium, driven as an operator would.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  startPanel, openBrowser, keyColour, recordFigure, screenshot, RED,
} from './panel_harness.mjs';

let browser;
before(async () => {
  browser = await openBrowser();
});
after(async () => {
  await browser.close();
});

// Opens the panel in the browser tab and waits until the page is drawn and live.
async function openPanel(panel) {
  const page = browser.page;
  await page.goto(panel.address);
  await page.waitForSelector('#connection[data-state="live"]');
  await page.waitForFunction(() => window.__corvane && window.__corvane.snapshot.state.page.visible);
  return page;
}

// Clicks `trigger` in the page and resolves with the milliseconds until `done()` holds in
// the page, watched on every change of the document.
function timeUntil(page, trigger, done) {
  return page.evaluate(([triggerSource, doneSource]) => new Promise((resolve) => {
    const isDone = new Function(`return (${doneSource})();`);
    const t0 = performance.now();
    const observer = new MutationObserver(() => {
      if (isDone()) {
        observer.disconnect();
        resolve(performance.now() - t0);
      }
    });
    observer.observe(document.body, { attributes: true, childList: true, subtree: true, characterData: true });
    new Function(triggerSource)();
  }), [trigger, done.toString()]);
}

test('a red alarm in group 1104 turns key 4 red', async () => {
  const panel = await startPanel();
  try {
    const page = await openPanel(panel);
    // The example starts with alarm 1 (1104, red) active: clear it first.
    await page.click('#active-alarms tr[data-alarm="1"] button');
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.key[data-key="4"]')).backgroundColor !== 'rgb(255, 0, 0)');
    assert.notEqual(await keyColour(page, 4), RED);

    await page.fill('#ad-hoc-group', '1104');
    await page.selectOption('#ad-hoc-colour', 'red');
    await page.fill('#ad-hoc-text', 'Main motor overload (e2e)');
    const ms = await timeUntil(page, "document.querySelector('#raise-ad-hoc button').click()",
      () => getComputedStyle(document.querySelector('.key[data-key="4"]')).backgroundColor === 'rgb(255, 0, 0)');
    assert.equal(await keyColour(page, 4), RED);
    const rows = await page.$$eval('#active-alarms tbody tr', (trs) => trs.map((tr) => tr.textContent));
    assert.ok(rows.some((r) => r.includes('Main motor overload (e2e)')), rows.join('\n'));
    recordFigure('alarm raised to key 4 red in the browser', ms, 'ms');
    recordFigure('panel start-up to its printed address', panel.startupMs, 'ms');
    recordFigure('panel start-up to the page shown', panel.shownMs, 'ms');
    recordFigure('panel VmRSS with one tab', panel.rssKiB() / 1024, 'MiB');
  } finally {
    assert.equal(await panel.stop(), 0);
  }
});

test('key 3 starts the walk-through, steps through the alarms and ends it', async () => {
  const panel = await startPanel();
  try {
    const page = await openPanel(panel);
    await page.waitForSelector('.key[data-key="3"][data-active="true"]');
    const active = await page.$$eval('#active-alarms tbody tr', (trs) => trs.length);
    assert.ok(active >= 2, `${active} active alarms`);

    await page.click('.key[data-key="3"]');
    await page.waitForSelector('#alarm-info[data-walking="true"]');
    await page.waitForSelector('#alarm-display[data-on="true"]');
    assert.match(await page.textContent('#alarm-line'), new RegExp(`^1/${active} `));
    for (let position = 2; position <= active; ++position) {
      await page.click('.key[data-key="3"]');
      await page.waitForFunction((p) => document.querySelector('#alarm-line').textContent.startsWith(`${p}/`), position);
    }
    await screenshot(page, 'walk-through');
    await page.click('.key[data-key="3"]');
    await page.waitForSelector('#alarm-info[data-walking="false"]', { state: 'attached' });
    await page.waitForSelector('#alarm-display[data-on="false"]');

    // Key 2, once the header reports an event: a screen request, shown beside the page.
    await page.click('#ereignis-vorhanden');
    await page.waitForSelector('.key[data-key="2"][data-active="true"]');
    const ms = await timeUntil(page, "document.querySelector('.key[data-key=\"2\"]').click()",
      () => document.querySelector('#screen-requests').textContent.includes('1102'));
    assert.match(await page.textContent('#key-effects'), /key 2: TasteClick; screen 1102/);
    recordFigure('key click to its screen request in the browser', ms, 'ms');
  } finally {
    assert.equal(await panel.stop(), 0);
  }
});

test('a missing symbol picture holds the page in a message box until it is confirmed', async () => {
  const panel = await startPanel();
  try {
    const page = await openPanel(panel);
    await page.fill('#ad-hoc-text', 'Symbol gone');
    await page.fill('#ad-hoc-symbol', 'Symbols\\Gone.bmp');
    await page.click('#raise-ad-hoc button');
    await page.waitForFunction(() => [...document.querySelectorAll('#active-alarms td')].some((td) => td.textContent === 'Symbol gone'));
    await page.waitForSelector('.key[data-key="3"][data-active="true"]');
    await page.click('.key[data-key="3"]');

    await page.waitForSelector('#message-box[open]');
    assert.match(await page.textContent('#message-box-text'), /Gone\.bmp' can not be loaded/);
    await screenshot(page, 'message-box');
    const ticks = await page.textContent('#ticks');
    await page.keyboard.press('Escape');  // the box is modal: Escape does not dismiss it
    await page.waitForTimeout(2500);
    assert.equal(await page.textContent('#ticks'), ticks, 'the page ticked behind its message box');
    assert.ok(await page.$('#message-box[open]'));

    await page.click('#message-box-ok');
    await page.waitForSelector('#message-box:not([open])', { state: 'attached' });
    await page.waitForFunction((t) => Number(document.querySelector('#ticks').textContent) > Number(t), ticks);
    await page.waitForSelector('#alarm-info[data-walking="true"]');
  } finally {
    assert.equal(await panel.stop(), 0);
  }
});

for (const [resolution, width, height, rtl] of [
  [1280, 1280, 1024, false], [1024, 1024, 768, false], [800, 800, 600, false], [1280, 1280, 1024, true],
]) {
  const name = `panel-${resolution}${rtl ? '-rtl' : ''}`;
  test(`the page is drawn at ${width} x ${height}${rtl ? ' with right-to-left text' : ''}`, async () => {
    const args = ['--resolution', String(resolution), ...(rtl ? ['--rtl'] : [])];
    const panel = await startPanel(args);
    try {
      const page = await openPanel(panel);
      const box = await page.$eval('#page', (p) => ({ width: p.offsetWidth, height: p.offsetHeight }));
      assert.deepEqual(box, { width, height });
      const footer = await page.$eval('#footer', (f) => f.offsetTop + f.offsetHeight);
      assert.ok(footer <= height, `footer ends at ${footer}`);
      assert.equal(await page.$$eval('.key', (k) => k.length), 11);
      const heading = await page.$eval('#heading', (h) => ({ rtl: h.dataset.rtl, text: h.textContent, fontClass: h.dataset.fontClass }));
      assert.equal(heading.rtl, String(rtl));
      assert.ok(heading.text.length > 0);
      assert.match(heading.fontClass, /^LSU\d+$/);
      await page.waitForFunction(() => document.querySelector('#page-picture').complete);
      await screenshot(page, name);
      assert.ok(fs.existsSync(new URL(`../../test-output/${name}.png`, import.meta.url)));
    } finally {
      assert.equal(await panel.stop(), 0);
    }
  });
}

test('twenty tabs follow the panel live on one shared stream and survive the streaming tab closing', async () => {
  const panel = await startPanel();
  const tabs = [];
  try {
    for (let i = 0; i < 20; ++i) {
      const tab = await browser.context.newPage();
      await tab.goto(panel.address);
      tabs.push(tab);
    }
    for (const tab of tabs) await tab.waitForSelector('#connection[data-state="live"]');
    const ticks = Number(await tabs[0].textContent('#ticks'));
    await tabs[19].waitForFunction((t) => Number(document.querySelector('#ticks').textContent) > t + 1, ticks);
    recordFigure('panel VmRSS with 20 tabs streaming', panel.rssKiB() / 1024, 'MiB');
    // The first tab holds the stream; when it and nine more go, another tab takes over.
    for (const tab of tabs.splice(0, 10)) await tab.close();
    await tabs[0].waitForFunction((t) => Number(document.querySelector('#ticks').textContent) > t + 2, ticks);
  } finally {
    for (const tab of tabs) await tab.close();
    assert.equal(await panel.stop(), 0);
  }
});

test('a broken settings file is reported, and stopping the panel keeps every report', async () => {
  // A cam curve of a sixth machine on a unit of five: reported at creation, the page goes on.
  const panel = await startPanel([], (project) => {
    const ini = path.join(project, '412_Corvane', '412_Corvane.ini');
    fs.writeFileSync(ini, fs.readFileSync(ini, 'utf8').replace(/Cam1=\d+/, 'Cam1=99'));
  });
  const page = await openPanel(panel);
  await page.waitForFunction(() => Number(document.querySelector('#report-count').textContent) > 0);
  assert.match(await page.textContent('#error-reports'), /UserControl_Initialize/);
  const ticks = Number(await page.textContent('#ticks'));
  await page.waitForFunction((t) => Number(document.querySelector('#ticks').textContent) > t, ticks);
  const reported = Number(await page.textContent('#report-count'));
  assert.equal(await panel.stop(), 0);
  assert.match(panel.output(), /stopped/);
  const log = panel.finalErrorLog;
  assert.equal(log.trim().split('\n').length, reported);
});

test('two pages side by side: a key of the second walks only the second', async () => {
  const panel = await startPanel(['--pages', '2']);
  try {
    const page = await openPanel(panel);
    await page.waitForSelector('[data-page="2"] .key[data-key="3"][data-active="true"]');
    const boxes = await page.$$eval('#page, [data-page="2"]', (els) => els.map((e) => e.getBoundingClientRect().left));
    assert.equal(boxes.length, 2);
    assert.ok(boxes[1] > boxes[0], 'the second page stands beside the first');

    // Key 3 of the second page starts its walk-through; the first page does not walk.
    await page.click('[data-page="2"] .key[data-key="3"]');
    await page.waitForSelector('[data-page="2"] .alarm-info[data-walking="true"]');
    assert.equal(await page.getAttribute('#alarm-info', 'data-walking'), 'false');
    // An alarm of the line colours both pages' keys.
    assert.equal(await keyColour(page, 4), RED);
    assert.equal(await page.$eval('[data-page="2"] .key[data-key="4"]', (b) => getComputedStyle(b).backgroundColor), RED);
    await screenshot(page, 'two-pages');
  } finally {
    assert.equal(await panel.stop(), 0);
  }
});
