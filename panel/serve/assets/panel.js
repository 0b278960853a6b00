// The live panel in the browser: draws the page from the snapshots that the panel pushes
// (server-sent events) and sends the workbench's inputs as JSON POSTs. It keeps no model
// of its own: every view is drawn anew from the latest snapshot.

const $ = (id) => document.getElementById(id);
let twipsPerPixel = 15;
let latest = null;
let version = 0;  // the snapshot's version that `latest` is
let streamLost = false;
// Pictures the browser could not load: asked for once, then shown by name.
const missingPictures = new Set();

// ---- Helpers ------------------------------------------------------------------------------

// 0x00BBGGRR to a CSS colour.
function cssColour(value) {
  const v = Number(value) >>> 0;
  return `rgb(${v & 255}, ${(v >>> 8) & 255}, ${(v >>> 16) & 255})`;
}

function px(twips) {
  return `${Number(twips) / twipsPerPixel}px`;
}

function place(element, geometry) {
  element.style.left = px(geometry.left);
  element.style.top = px(geometry.top);
  element.style.width = px(geometry.width);
  element.style.height = px(geometry.height);
}

// A project-relative picture name ("Footer\Key4.gif") to the panel's address of the file.
function projectUrl(name) {
  if (!name) return null;
  const parts = String(name).split(/[\\/]+/).filter((p) => p !== '');
  return parts.length ? '/project/' + parts.map(encodeURIComponent).join('/') : null;
}

function knownPicture(url) {
  return url && !missingPictures.has(url) ? url : null;
}

function watchPicture(img) {
  img.addEventListener('error', () => {
    missingPictures.add(img.getAttribute('src'));
    img.hidden = true;
  });
}

function setPicture(img, url) {
  if (!url) {
    img.hidden = true;
    img.removeAttribute('src');
    return;
  }
  if (img.getAttribute('src') !== url) img.setAttribute('src', url);
  img.hidden = false;
}

function element(tag, text, className) {
  const e = document.createElement(tag);
  if (text !== undefined && text !== null) e.textContent = String(text);
  if (className) e.className = className;
  return e;
}

function row(cells) {
  const tr = document.createElement('tr');
  for (const cell of cells) {
    const td = document.createElement('td');
    if (cell instanceof Node) td.append(cell);
    else td.textContent = cell === undefined || cell === null ? '' : String(cell);
    tr.append(td);
  }
  return tr;
}

// A failure number as the platform writes it and in hexadecimal: -2147217407 (0x80041001).
function failureNumber(n) {
  const v = Number(n);
  if (!Number.isInteger(v)) return String(n);
  return `${v} (0x${(v >>> 0).toString(16).toUpperCase().padStart(8, '0')})`;
}

function isStale() {
  return streamLost || !!(latest && latest.panel.ended);
}

// Takes a list element, the items it shows in order, their keys and how to make one item's
// node; shows them, making nodes only for items it has not shown before (an item with a
// key never changes), so that a list that moves on by a few entries costs a few nodes.
function renderList(list, items, keyOf, make) {
  const previous = list.nodesByKey || new Map();
  const nodes = new Map();
  const wanted = items.map((item) => {
    const key = keyOf(item);
    const node = previous.get(key) || make(item);
    nodes.set(key, node);
    return node;
  });
  list.nodesByKey = nodes;
  const current = list.children;
  if (current.length === wanted.length && wanted.every((n, i) => current[i] === n)) return;
  list.replaceChildren(...wanted);
}

function variantText(v) {
  if (!v || v.type === 'Empty') return '';
  if (v.type === 'Null') return 'Null';
  return typeof v.value === 'string' ? v.value : JSON.stringify(v.value);
}

// The font size a language text gets from its font class ("LSU12"), else its font's.
function fontPoints(fontClass, font) {
  const m = /^LSU(\d+)$/i.exec(fontClass || '');
  if (m) return Number(m[1]);
  return font && font.size ? font.size : 10;
}

function applyFont(el, font, points) {
  el.style.fontFamily = font && font.name ? `"${font.name}", sans-serif` : 'sans-serif';
  el.style.fontSize = `${points}pt`;
  el.style.fontWeight = font && font.bold ? '700' : '400';
}

// Alignment 0 left, 1 right, 2 centre; 3, 4, 5 the same for right-to-left reading.
function applyAlignment(el, alignment) {
  const a = Number(alignment) || 0;
  el.dataset.rtl = String(a >= 3);
  el.style.justifyContent = ['flex-start', 'flex-end', 'center'][a % 3];
}

let noticeTimer = 0;
function notice(text) {
  const n = $('notice');
  n.textContent = text;
  n.hidden = false;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => (n.hidden = true), 4000);
}

async function post(endpoint, body) {
  let res;
  try {
    res = await fetch('/api/' + endpoint, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body || {}),
      credentials: 'same-origin',
    });
  } catch (e) {
    notice(`${endpoint}: ${e.message}`);
    return { status: 0, answer: {} };
  }
  const answer = await res.json().catch(() => ({ error: res.statusText }));
  if (!res.ok) notice(`${endpoint}: ${answer.error || res.statusText}`);
  return { status: res.status, answer };
}

// ---- The page -----------------------------------------------------------------------------

// The pages the panel shows: the first is the document's own #page, every further one a
// copy of it (without ids) beside it. Each keeps its footer keys.
const pages = new Map();

function buildFooter(root, pageName) {
  const footer = root.querySelector('.footer');
  const keys = [];
  for (let k = 1; k <= 11; ++k) {
    const b = element('button', null, 'key');
    b.type = 'button';
    b.dataset.key = String(k);
    b.append(element('span', k, 'number'));
    const img = element('img');
    img.alt = '';
    img.hidden = true;
    const missing = element('span', '', 'missing');
    missing.hidden = true;
    img.addEventListener('error', () => {
      missingPictures.add(img.getAttribute('src'));
      img.hidden = true;
      missing.hidden = false;
    });
    img.addEventListener('load', () => (missing.hidden = true));
    b.append(img, missing, element('span', '', 'parameter'));
    b.addEventListener('click', () => {
      if (b.dataset.active === 'true' && !isStale()) post('click', pageName ? { key: k, page: pageName } : { key: k });
    });
    footer.append(b);
    keys.push({ button: b, img, missing });
  }
  return keys;
}

// The drawing of the page `name` ("" the first): made on first use.
function pageView(name) {
  let view = pages.get(name);
  if (view) return view;
  let root = $('page');
  if (name) {
    root = $('page').cloneNode(true);
    for (const el of [root, ...root.querySelectorAll('[id]')]) el.removeAttribute('id');
    root.querySelector('.footer').replaceChildren();
    root.dataset.testid = 'page-' + name;
    root.dataset.page = name;
    $('page-frame').append(root);
  }
  view = { root, keys: buildFooter(root, name) };
  pages.set(name, view);
  return view;
}

function drawPage(view, st, pictures) {
  const page = view.root;
  const part = (cls) => page.querySelector('.' + cls);
  const c = st.control;
  if (c) {
    // Before the page has been sized (a message box at its creation) it has its design
    // size; the frame keeps the panel's.
    page.style.width = px(c.width);
    page.style.height = px(c.height);
    page.style.backgroundColor = cssColour(c.back_colour_value);
    page.dataset.backColour = c.back_colour;
  }
  setPicture(part('page-picture'), knownPicture(pictures && pictures.background));

  const header = part('header');
  header.hidden = !st.header;
  if (st.header) {
    place(header, st.header);
    part('alarm-display').dataset.on = String(!!st.header.alarm_display);
  }

  const heading = part('heading');
  heading.hidden = !st.heading;
  if (st.heading) {
    const h = st.heading;
    place(heading, h);
    heading.textContent = h.text;
    heading.dataset.fontClass = h.font_class;
    heading.dataset.alignment = String(h.alignment);
    heading.style.backgroundColor = cssColour(h.background_colour_value);
    applyFont(heading, h.font, fontPoints(h.font_class, h.font));
    applyAlignment(heading, h.alignment);
  }

  const label = part('cam-label');
  label.hidden = !st.label;
  if (st.label) {
    const l = st.label;
    place(label, l);
    label.textContent = l.caption;
    label.style.backgroundColor = cssColour(l.back_colour_value);
    label.style.color = cssColour(l.fore_colour_value);
    applyFont(label, l.font, l.font && l.font.size ? l.font.size : 10);
    applyAlignment(label, l.alignment);
  }

  const footer = part('footer');
  footer.hidden = !st.footer;
  if (st.footer) {
    place(footer, st.footer);
    for (const key of st.footer.keys) {
      const k = view.keys[key.key - 1];
      const b = k.button;
      b.style.backgroundColor = cssColour(key.colour_value);
      b.dataset.colour = key.colour;
      b.dataset.active = String(key.active);
      b.dataset.inUse = String(key.in_use);
      b.title = `key ${key.key}: ${key.active ? 'active' : 'inactive'}, parameter ${key.parameter}` +
        (key.picture ? `, ${key.picture}` : '');
      b.querySelector('.parameter').textContent = key.parameter ? String(key.parameter) : '';
      k.missing.textContent = key.picture || '';
      const url = projectUrl(key.picture);
      if (url) {
        if (k.img.getAttribute('src') !== url) {
          k.missing.hidden = true;
          k.img.setAttribute('src', url);
        }
        if (k.missing.hidden) k.img.hidden = false;
      } else {
        k.img.hidden = true;
        k.img.removeAttribute('src');
        k.missing.hidden = true;
      }
    }
  }

  // The alarm information component draws its current line on the page while it walks.
  const info = part('alarm-info');
  const a = st.alarm_info;
  const walking = !!(a && a.walking);
  info.hidden = !walking;
  info.dataset.walking = String(walking);
  if (walking && c) {
    info.style.left = px(c.width * 0.05);
    info.style.width = px(c.width * 0.9);
    info.style.top = px(c.height * 0.45);
    part('alarm-line').textContent = a.current_line;
    setPicture(part('alarm-symbol'), knownPicture(pictures && pictures.last_symbol));
  } else {
    part('alarm-line').textContent = '';
  }
}

// Every page of the snapshot: the first from the state's own sections, the others from
// its `pages`.
function drawPages(s) {
  drawPage(pageView(''), s.state, s.pictures);
  const named = s.state.pages || {};
  for (const name of Object.keys(named)) {
    drawPage(pageView(name), named[name], s.page_pictures && s.page_pictures[name]);
  }
}

// ---- The workbench ------------------------------------------------------------------------

function fillSelect(select, options) {
  const wanted = options.map((o) => `${o.value}\u0000${o.label}`).join('\u0001');
  if (select.dataset.options === wanted) return;
  const previous = select.value;
  select.replaceChildren(...options.map((o) => {
    const option = element('option', o.label);
    option.value = o.value;
    return option;
  }));
  if (options.some((o) => o.value === previous)) select.value = previous;
  select.dataset.options = wanted;
}

let drawnAlarms = '';
function drawAlarms(s) {
  const active = s.state.runtime ? s.state.runtime.active_alarms : [];
  $('active-count').textContent = String(active.length);
  const signature = JSON.stringify(active);
  if (signature !== drawnAlarms) drawActiveAlarms(active);
  drawnAlarms = signature;
  const inactive = (s.alarms || []).filter((a) => !a.active);
  fillSelect($('known-alarm'), inactive.map((a) => ({
    value: String(a.id),
    label: `${a.id}: ${a.text} (${a.group}/${a.class} ${a.colour}${a.ad_hoc ? ', ad hoc' : ''})`,
  })));
}

function drawActiveAlarms(active) {
  $('active-alarms').tBodies[0].replaceChildren(...active.map((a) => {
    const swatch = element('span', null, `swatch ${a.colour}`);
    const colour = element('span');
    colour.append(swatch, a.colour);
    let symbol = '';
    if (a.symbol) {
      const url = projectUrl(a.symbol);
      symbol = element('span', missingPictures.has(url) ? a.symbol : null, 'symbol');
      if (!missingPictures.has(url)) {
        const img = element('img');
        img.alt = a.symbol;
        img.title = a.symbol;
        img.addEventListener('error', () => {
          missingPictures.add(url);
          symbol.replaceChildren(a.symbol);
        });
        img.src = url;
        symbol.append(img);
      }
    }
    const clear = element('button', 'Clear');
    clear.type = 'button';
    clear.dataset.alarm = String(a.id);
    clear.addEventListener('click', () => post('alarms/clear', { id: a.id }));
    const tr = row([a.id, a.group, a.class, colour, a.text, symbol, clear]);
    tr.dataset.alarm = String(a.id);
    return tr;
  }));
}

function drawVariables(s) {
  const variables = s.state.runtime ? s.state.runtime.variables : {};
  const types = s.variable_types || {};
  const names = Object.keys(variables);
  const shown = names.map((name) => [name, types[name] || variables[name].type, variantText(variables[name])]);
  renderList($('variables').tBodies[0], shown, (cells) => cells.join('\u0000'), (cells) => {
    const tr = row(cells);
    tr.dataset.variable = cells[0];
    return tr;
  });
  fillSelect($('variable-name'), names.map((n) => ({ value: n, label: n })));
}

function effectText(o) {
  const parts = [`#${o.seq} key ${o.key}: ${o.raised ? 'TasteClick' : 'no TasteClick (inactive)'}`];
  for (const screen of o.screen_requests || []) parts.push(`screen ${screen}`);
  for (const w of o.variable_writes || []) parts.push(`${w.name} = ${JSON.stringify(w.value.value)}`);
  if (!o.ok) parts.push(`failed: ${o.failure.description} (${failureNumber(o.failure.number)})`);
  return parts.join('; ');
}

function drawScreenRequests(s) {
  const screens = s.state.runtime ? s.state.runtime.screen_requests : [];
  $('screen-requests').textContent = screens.length ? screens.join(', ') : 'none';
  $('screen-requests').dataset.count = String(s.counts ? s.counts.screen_requests : screens.length);
}

function drawKeyEffects(s) {
  const clicks = (s.inputs || []).filter((o) => o.input === 'click').reverse();
  renderList($('key-effects'), clicks, (o) => o.seq, (o) => {
    const li = element('li', effectText(o), o.ok ? '' : 'failed');
    li.dataset.seq = String(o.seq);
    return li;
  });
}

function drawInputs(s) {
  renderList($('inputs'), (s.inputs || []).slice().reverse(), (o) => o.seq, (o) => {
    const what = `#${o.seq} ${o.input}` + (o.ok ? '' : `: ${o.failure.description} (${failureNumber(o.failure.number)})`);
    return element('li', what, o.ok ? '' : 'failed');
  });
}

function drawReports(s) {
  const reports = s.state.runtime ? s.state.runtime.error_reports : [];
  $('report-count').textContent = String(s.counts ? s.counts.error_reports : reports.length);
  $('error-log-path').textContent = s.panel.error_log ? `(${s.panel.error_log})` : '(in memory)';
  // A report's place among all reports is its key: reports never change.
  const first = (s.counts ? s.counts.error_reports : reports.length) - reports.length;
  const numbered = reports.map((r, i) => ({ r, n: first + i })).reverse();
  renderList($('error-reports').tBodies[0], numbered, (x) => x.n, ({ r }) =>
    row([r.time, failureNumber(r.number), r.description, r.source, r.procedure]));
}

// The journal: the entries of every snapshot gathered by their number, so that a paused
// or filtered view and the export keep what went by.
const journal = { entries: new Map(), paused: false, limit: 5000 };

function gatherJournal(s) {
  for (const e of (s.journal ? s.journal.entries : [])) journal.entries.set(e.seq, e);
  while (journal.entries.size > journal.limit) journal.entries.delete(journal.entries.keys().next().value);
}

// Colours travel as Long in the layout 0x00BBGGRR; members that take one say so by name.
function isColourArgument(entry, value) {
  return value && value.type === 'Long' && /farbe|colou?r/i.test(entry.member);
}

function argumentElement(entry, v) {
  const span = element('span', null, 'arg');
  span.dataset.type = v ? v.type : 'Empty';
  if (isColourArgument(entry, v)) {
    const hex = '0x' + (Number(v.value) >>> 0).toString(16).toUpperCase().padStart(6, '0');
    const swatch = element('span', null, 'swatch');
    swatch.style.backgroundColor = cssColour(v.value);
    span.append(`${v.type} `, swatch, hex);
    span.title = `${v.type} ${v.value}`;
    return span;
  }
  const text = !v || v.type === 'Empty' ? 'Empty' : `${v.type} ${typeof v.value === 'string' ? JSON.stringify(v.value) : variantText(v)}`;
  span.textContent = text;
  return span;
}

function journalItem(e) {
  const li = element('li', null, `${e.dir === 'event' ? 'event' : ''} ${e.failure ? 'failed' : ''}`);
  li.dataset.seq = String(e.seq);
  li.append(`${e.seq} ${e.dir === 'event' ? '⇠' : '→'} ${e.target}.${e.member}(`);
  (e.args || []).forEach((a, i) => {
    if (i) li.append(', ');
    li.append(argumentElement(e, a));
  });
  li.append(')');
  if (e.failure) li.append(` ✗ ${failureNumber(e.failure.number)} ${e.failure.description}`);
  else if (e.result) {
    li.append(' = ');
    li.append(argumentElement(e, e.result));
  }
  return li;
}

function journalShown() {
  const target = $('journal-target').value.trim().toLowerCase();
  const member = $('journal-member').value.trim().toLowerCase();
  return [...journal.entries.values()].filter((e) =>
    (!target || e.target.toLowerCase().includes(target)) &&
    (!member || e.member.toLowerCase().includes(member)));
}

function drawJournalView() {
  drawJournal(null, true);
}

// Takes whether new entries came (else the filter or the pause changed).
function drawJournal(s, arrived = false) {
  if (s) gatherJournal(s);
  $('journal-count').textContent = String(latest && latest.journal ? latest.journal.total : 0);
  $('journal-held').textContent = journal.paused ? `paused, ${journal.entries.size} entries held` : '';
  if (journal.paused && (s || arrived)) return;
  const shown = journalShown().slice(-150).reverse();
  renderList($('journal'), shown, (e) => e.seq, journalItem);
}

function download(name, type, text) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const a = element('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

const plot = { left: 48, right: 436, top: 8, bottom: 124 };

function svgElement(tag, attributes, text) {
  const e = document.createElementNS('http://www.w3.org/2000/svg', tag);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, String(v));
  if (text !== undefined) e.textContent = text;
  return e;
}

function clockText(ms) {
  const d = new Date(ms);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}

function drawCurve(s) {
  const curve = s.curve || { points: [] };
  $('curve-variable').textContent = curve.variable || '(none)';
  const points = curve.points || [];
  const now = s.panel.time;
  const span = 300000;
  const grid = $('curve-grid');
  if (!points.length) {
    $('curve-line').setAttribute('points', '');
    $('curve-now').textContent = '';
    grid.replaceChildren();
    return;
  }
  const values = points.map((p) => p[1]);
  let low = Math.min(...values);
  let high = Math.max(...values);
  if (high === low) {
    high += 1;
    low -= 1;
  }
  const width = plot.right - plot.left;
  const height = plot.bottom - plot.top;
  const xOf = (t) => plot.right - ((now - t) / span) * width;
  const yOf = (v) => plot.bottom - ((v - low) / (high - low)) * height;
  const xy = points.map(([t, v]) => `${xOf(t).toFixed(1)},${yOf(v).toFixed(1)}`);
  $('curve-line').setAttribute('points', xy.join(' '));
  // Axes: the value at the bottom, middle and top; the time at each full minute.
  const marks = [];
  for (const v of [low, (low + high) / 2, high]) {
    const y = yOf(v);
    marks.push(svgElement('line', { class: 'grid', x1: plot.left, y1: y, x2: plot.right, y2: y }));
    marks.push(svgElement('text', { class: 'tick value-tick', x: plot.left - 4, y: y + 4, 'text-anchor': 'end' },
      String(Math.round(v * 100) / 100)));
  }
  for (let t = Math.ceil((now - span) / 60000) * 60000; t <= now; t += 60000) {
    const x = xOf(t);
    marks.push(svgElement('line', { class: 'grid', x1: x, y1: plot.top, x2: x, y2: plot.bottom + 4 }));
    marks.push(svgElement('text', { class: 'tick time-tick', x, y: plot.bottom + 16, 'text-anchor': 'middle' }, clockText(t)));
  }
  grid.replaceChildren(...marks);
  $('curve-min').textContent = `min ${Math.min(...values)}`;
  $('curve-now').textContent = `now ${values[values.length - 1]} (last 5 min)`;
  $('curve-max').textContent = `max ${Math.max(...values)}`;
}

function drawStatus(s) {
  const p = s.panel;
  $('project-name').textContent = p.project;
  $('resolution').textContent = `${p.width_pixels} x ${p.height_pixels}${p.right_to_left ? ', right to left' : ''}`;
  $('ticks').textContent = String(p.ticks);
  const mode = !p.timer_running ? 'off' : p.timer_paused ? 'paused' : `running at ${p.timer_speed || 1}x`;
  $('timer-state').textContent = p.timer_running ? `${p.timer_interval} ms, ${mode}` : 'off';
  $('timer-mode').textContent = mode;
  $('timer-mode').dataset.mode = p.timer_paused ? 'paused' : 'running';
  $('timer-pause').textContent = p.timer_paused ? 'Run' : 'Pause';
  $('timer-speed').value = String(p.timer_speed || 1);
  $('page-ended').hidden = !p.ended;
  // The line's broker: while it is away the pages go on with the last values, marked stale.
  const line = $('line-state');
  line.hidden = !s.line;
  if (s.line) {
    line.dataset.stale = String(s.line.stale);
    line.textContent = s.line.stale
      ? `line ${s.line.broker}: stale, the broker is away (${s.line.waiting} to send)`
      : `line ${s.line.broker}: live`;
  }
  const a = s.state.alarm_info;
  $('walk-state').textContent = a ? (a.walking ? `walking, ${a.current_line}` : 'not walking') : '-';
}

// ---- The message box ----------------------------------------------------------------------

function drawMessageBox(s) {
  const dialog = $('message-box');
  const box = s.message_box;
  if (box) {
    if (dialog.dataset.box !== String(box.id) || !dialog.open) {
      dialog.dataset.box = String(box.id);
      $('message-box-text').textContent = box.text;
      if (!dialog.open) dialog.showModal();
    }
  } else if (dialog.open) {
    dialog.close();
    dialog.dataset.box = '';
  }
}

// ---- The workbench's tools: faults, generators, alarm scripts --------------------------

function clearButton(label, onClick) {
  const b = element('button', label);
  b.type = 'button';
  b.addEventListener('click', onClick);
  return b;
}

function drawTools(s) {
  const w = s.workbench || { faults: [], generators: [], alarm_scripts: [] };
  $('fault-count').textContent = String(w.faults.length);
  $('faults').tBodies[0].replaceChildren(...w.faults.map((f) => {
    const tr = row([f.target, f.member, failureNumber(f.number), f.description, f.source,
      f.times === null ? 'every call' : f.times,
      clearButton('Clear', () => post('faults/clear', { target: f.target, member: f.member }))]);
    tr.dataset.fault = `${f.target}.${f.member}`;
    return tr;
  }));
  $('generators').tBodies[0].replaceChildren(...w.generators.map((g) => {
    const range = g.kind === 'steps' ? g.steps.join(', ') : `${g.low} to ${g.high}`;
    const value = g.value === null ? '' : String(Math.round(g.value * 1000) / 1000);
    const tr = row([g.variable, g.kind.replace('_', ' '), `${g.period} s`, range, value,
      clearButton('Stop', () => post('generators/clear', { variable: g.variable }))]);
    tr.dataset.variable = g.variable;
    return tr;
  }));
  $('alarm-scripts').tBodies[0].replaceChildren(...w.alarm_scripts.map((a) => {
    const tr = row([a.id, `${a.every} s`, a.next,
      clearButton('Stop', () => post('alarm-scripts/clear', { id: a.id }))]);
    tr.dataset.alarm = String(a.id);
    return tr;
  }));
  const types = s.variable_types || {};
  const numeric = Object.keys(types).filter((n) => !['String', 'Boolean'].includes(types[n]));
  const curve = s.curve && s.curve.variable;
  fillSelect($('generator-variable'), numeric.map((n) => ({ value: n, label: n === curve ? `${n} (cam curve)` : n })));
  if (curve && !$('generator-variable').dataset.chosen && numeric.includes(curve)) $('generator-variable').value = curve;
  fillSelect($('script-alarm'), (s.alarms || []).filter((a) => !a.ad_hoc).map((a) => ({
    value: String(a.id), label: `${a.id}: ${a.text}`,
  })));
}

// ---- Fit to the window, overlays, stale ------------------------------------------------

// The pages side by side, scaled together to the window (fit) or at their own size (100 %).
function fitPage() {
  const frame = $('page-frame');
  const roots = [$('page'), ...frame.querySelectorAll(':scope > [data-page]')];
  const gap = 8;  // as the frame's flex gap
  const widths = roots.map((r) => r.offsetWidth);
  const width = widths.reduce((a, b) => a + b, 0) + gap * (roots.length - 1);
  const height = Math.max(...roots.map((r) => r.offsetHeight));
  if (!width || !height) return;
  const fit = $('fit-mode').value === 'fit';
  let scale = 1;
  if (fit) {
    const top = frame.getBoundingClientRect().top + window.scrollY;
    const availableWidth = Math.max(200, window.innerWidth - 420 - 36);
    const availableHeight = Math.max(150, window.innerHeight - top - 12);
    scale = Math.min(1, availableWidth / width, availableHeight / height);
  }
  document.body.dataset.fit = $('fit-mode').value;
  let left = 0;
  roots.forEach((root, i) => {
    root.style.transform = scale === 1 ? '' : `scale(${scale})`;
    // In fit mode the pages lie in the frame absolutely, one beside the other.
    root.style.left = fit ? `${Math.round(left * scale)}px` : '';
    left += widths[i] + gap;
  });
  frame.style.width = `${Math.ceil(width * scale)}px`;
  frame.style.height = `${Math.ceil(height * scale)}px`;
  frame.dataset.scale = String(Math.round(scale * 1000) / 1000);
}

function drawStale() {
  const stale = isStale();
  document.body.dataset.stale = String(stale);
  $('stale-note').hidden = !stale;
}

// ---- Wiring -------------------------------------------------------------------------------

// Which views a change touches: every view for a whole snapshot, else those whose sections
// the patch names.
function touched(patch, ...path) {
  let p = patch;
  for (const key of path) {
    if (p === null || typeof p !== 'object' || Array.isArray(p) || '$tail' in p) return true;
    if (!(key in p)) return false;
    p = p[key];
  }
  return true;
}

// The workbench's lists wait for the next frame, so that the page and the answers of
// inputs come first; snapshots that arrive before it are drawn once.
const later = { views: new Set(), frame: 0 };

function drawLater(views) {
  for (const v of views) later.views.add(v);
  if (later.frame || !later.views.size) return;
  later.frame = requestAnimationFrame(() => {
    later.frame = 0;
    const views = [...later.views];
    later.views.clear();
    for (const view of views) view(latest);
  });
}

let reloadsSeen = 0;

function apply(s, patch = null) {
  // A page created anew numbers its journal and reports from the start again.
  if ((s.panel.reloads || 0) !== reloadsSeen) {
    reloadsSeen = s.panel.reloads || 0;
    journal.entries.clear();
    for (const id of ['journal', 'inputs', 'key-effects']) $(id).nodesByKey = null;
    $('error-reports').tBodies[0].nodesByKey = null;
  }
  const started = performance.now();
  latest = s;
  twipsPerPixel = s.panel.twips_per_pixel || 15;
  const all = patch === null;
  const has = (...path) => all || touched(patch, ...path);
  drawStatus(s);
  if (has('state') || has('pictures') || has('page_pictures')) drawPages(s);
  if (has('state', 'runtime', 'screen_requests') || has('counts')) drawScreenRequests(s);
  // What a key press caused shows with its screen requests.
  if (has('inputs')) drawKeyEffects(s);
  // The active alarms are redrawn only when they change, and then belong with the keys.
  if (has('state', 'runtime', 'active_alarms') || has('alarms')) drawAlarms(s);
  drawMessageBox(s);
  drawStale();
  if (all || has('state', 'control')) fitPage();
  // Every snapshot's journal entries are gathered at once, so that none is missed.
  if (has('journal')) gatherJournal(s);
  const views = [];

  // A changed value is an input's answer: drawn at once, which costs only its row.
  if (has('state', 'runtime', 'variables') || has('variable_types')) drawVariables(s);
  if (has('inputs')) views.push(drawInputs);
  if (has('state', 'runtime', 'error_reports') || has('counts')) views.push(drawReports);
  if (has('journal')) views.push(drawJournalView);
  if (has('curve')) views.push(drawCurve);
  if (has('workbench') || has('alarms') || has('variable_types') || has('curve', 'variable')) views.push(drawTools);
  drawLater(views);
  document.body.dataset.snapshot = String(s.panel.ticks);
  const applied = performance.now();
  window.__corvane = { snapshot: s, version, applied, applyMs: applied - started };
}

// ---- The patches of the event stream ------------------------------------------------------

function applyPatch(value, patch) {
  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  if (isObject(patch) && '$tail' in patch && Object.keys(patch).length === 1) {
    if (!Array.isArray(value)) return patch;
    const tail = patch.$tail;
    return value.slice(Math.min(tail.drop, value.length)).concat(tail.append);
  }
  if (!isObject(patch) || !isObject(value)) return patch;
  for (const [key, change] of Object.entries(patch)) {
    if (key === '$remove') continue;
    value[key] = key in value ? applyPatch(value[key], change) : change;
  }
  for (const key of patch.$remove || []) delete value[key];
  return value;
}

// Takes a whole snapshot's text or a patch event's; returns whether it was applied (a patch
// needs the snapshot it was made from).
function receive(kind, data, id) {
  if (kind === 'snapshot') {
    version = Number(id) || version + 1;
    apply(JSON.parse(data));
    return true;
  }
  const event = JSON.parse(data);
  if (!latest || event.base !== version) return false;
  version = event.version;
  apply(applyPatch(latest, event.patch), event.patch);
  return true;
}

let fetching = false;

async function fetchWhole() {
  if (fetching) return;  // the patches that come meanwhile wait for this one
  fetching = true;
  try {
    const res = await fetch('/api/state', { credentials: 'same-origin' }).catch(() => null);
    if (!res || !res.ok) return;
    const text = await res.text();
    const fetched = Number(res.headers.get('X-Snapshot-Version'));
    // A snapshot of the stream may have overtaken the answer.
    if (fetched > version) receive('snapshot', text, fetched);
  } finally {
    fetching = false;
  }
}

function typedValue(name, text) {
  const type = latest && latest.variable_types ? latest.variable_types[name] : undefined;
  if (type === 'String') return text;
  if (type === 'Boolean') {
    if (/^(true|wahr|1)$/i.test(text.trim())) return true;
    if (/^(false|falsch|0)$/i.test(text.trim())) return false;
    return text;
  }
  const n = Number(text);
  return text.trim() !== '' && Number.isFinite(n) ? n : text;
}

function wire() {
  pageView('');
  $('raise-known').addEventListener('submit', (e) => {
    e.preventDefault();
    const id = Number($('known-alarm').value);
    if (Number.isInteger(id)) post('alarms/raise', { id });
  });
  $('raise-ad-hoc').addEventListener('submit', (e) => {
    e.preventDefault();
    const body = {
      group: Number($('ad-hoc-group').value),
      class: Number($('ad-hoc-class').value),
      colour: $('ad-hoc-colour').value,
      text: $('ad-hoc-text').value,
    };
    if ($('ad-hoc-symbol').value.trim()) body.symbol = $('ad-hoc-symbol').value.trim();
    post('alarms/raise', body);
  });
  $('ereignis-vorhanden').addEventListener('click', () => post('header/ereignis-vorhanden'));
  $('ereignis-nicht-vorhanden').addEventListener('click', () => post('header/ereignis-nicht-vorhanden'));
  $('highalarm').addEventListener('submit', (e) => {
    e.preventDefault();
    post('header/highalarm', {
      alarm: Number($('highalarm-alarm').value),
      machine: Number($('highalarm-machine').value),
    });
  });
  $('end-of-test-mode').addEventListener('click', () => post('alarm-info/end-of-test-mode'));
  $('variable-editor').addEventListener('submit', (e) => {
    e.preventDefault();
    const name = $('variable-name').value;
    post('variables', { name, value: typedValue(name, $('variable-value').value) });
  });
  $('variable-name').addEventListener('change', () => {
    const v = latest && latest.state.runtime ? latest.state.runtime.variables[$('variable-name').value] : null;
    $('variable-value').value = v ? variantText(v) : '';
  });

  wireTools();

  const dialog = $('message-box');
  // The box holds the page until it is confirmed: Escape does not close it.
  dialog.addEventListener('cancel', (e) => e.preventDefault());
  dialog.querySelector('form').addEventListener('submit', (e) => {
    e.preventDefault();
    const box = Number(dialog.dataset.box);
    if (box > 0) post('confirm', { box });
  });

  connect();
}

function numberOrText(text) {
  const t = text.trim();
  if (/^0x[0-9a-f]+$/i.test(t)) return t;
  const n = Number(t);
  return t !== '' && Number.isInteger(n) ? n : t;
}

function wireTools() {
  $('timer-pause').addEventListener('click', () =>
    post('timer', { paused: !(latest && latest.panel.timer_paused) }));
  $('timer-step').addEventListener('click', () => post('timer/step', { ticks: 1 }));
  $('timer-speed').addEventListener('change', () => post('timer', { speed: Number($('timer-speed').value) }));
  $('fit-mode').addEventListener('change', fitPage);
  window.addEventListener('resize', fitPage);
  $('show-overlays').addEventListener('change', () => {
    document.body.dataset.overlays = String($('show-overlays').checked);
  });
  $('save-scenario').addEventListener('click', async () => {
    const res = await fetch('/api/scenario', { credentials: 'same-origin' }).catch(() => null);
    if (!res) return notice('Save as scenario: the panel does not answer');
    const text = await res.text();
    if (!res.ok) return notice(`Save as scenario: ${JSON.parse(text).error || res.statusText}`);
    download('panel-session.yaml', 'application/yaml', text);
  });
  $('reload-form').addEventListener('submit', (e) => {
    e.preventDefault();
    const body = {};
    if ($('reload-resolution').value) body.resolution = Number($('reload-resolution').value);
    if ($('reload-rtl').value) body.rtl = $('reload-rtl').value === 'true';
    post('reload', body);
  });

  $('fault-form').addEventListener('submit', (e) => {
    e.preventDefault();
    const body = {
      target: $('fault-target').value.trim(),
      member: $('fault-member').value.trim(),
      number: numberOrText($('fault-number').value),
    };
    if ($('fault-description').value.trim()) body.description = $('fault-description').value.trim();
    if ($('fault-times').value) body.times = Number($('fault-times').value);
    post('faults', body);
  });
  $('faults-clear').addEventListener('click', () => post('faults/clear', {}));

  $('generator-variable').addEventListener('change', () => ($('generator-variable').dataset.chosen = 'true'));
  $('generator-form').addEventListener('submit', (e) => {
    e.preventDefault();
    const kind = $('generator-kind').value;
    const body = { variable: $('generator-variable').value, kind, period: Number($('generator-period').value) };
    if (kind === 'steps') {
      body.steps = $('generator-steps').value.split(/[\s,;]+/).filter((t) => t !== '').map(Number);
    } else {
      body.low = Number($('generator-low').value);
      body.high = Number($('generator-high').value);
    }
    post('generators', body);
  });
  $('script-form').addEventListener('submit', (e) => {
    e.preventDefault();
    post('alarm-scripts', { id: Number($('script-alarm').value), every: Number($('script-every').value) });
  });

  $('journal-pause').addEventListener('click', () => {
    journal.paused = !journal.paused;
    $('journal-pause').textContent = journal.paused ? 'Resume' : 'Pause';
    $('journal-pause').dataset.paused = String(journal.paused);
    drawJournal(null);
  });
  for (const id of ['journal-target', 'journal-member']) $(id).addEventListener('input', () => drawJournal(null));
  $('journal-export').addEventListener('click', () => {
    download('journal.jsonl', 'application/x-ndjson', journalShown().map((e) => JSON.stringify(e)).join('\n') + '\n');
  });
}

// A browser holds only six connections to one server, so the tabs of one browser share a
// single event stream: the tab that holds the lock streams and hands each event to the
// others over a broadcast channel; when it closes, another tab takes the lock over. The
// stream sends a whole snapshot first and then patches; a tab that misses the snapshot a
// patch was made from fetches the latest whole one.
function connect() {
  const connection = $('connection');
  const show = (state, text) => {
    connection.dataset.state = state;
    connection.textContent = text;
    streamLost = state !== 'live';
    if (latest) drawStale();
  };
  const channel = 'BroadcastChannel' in window ? new BroadcastChannel('corvane-snapshots') : null;
  const take = (kind, data, id) => {
    if (!receive(kind, data, id)) fetchWhole();
  };
  const stream = () => new Promise(() => {
    // Never settles: the lock is held for as long as this tab lives.
    const events = new EventSource('/api/events?patches=1');
    events.addEventListener('open', () => show('live', 'live'));
    events.addEventListener('error', () => {
      show('lost', 'reconnecting');
      if (channel) channel.postMessage({ kind: 'lost' });
    });
    for (const kind of ['snapshot', 'patch']) {
      events.addEventListener(kind, (e) => {
        if (channel) channel.postMessage({ kind, data: e.data, id: e.lastEventId });
        if (connection.dataset.state !== 'live') show('live', 'live');
        take(kind, e.data, e.lastEventId);
      });
    }
  });
  if (channel && navigator.locks) {
    channel.addEventListener('message', (e) => {
      if (e.data.kind === 'lost') return show('lost', 'reconnecting (shared stream)');
      show('live', 'live (shared stream)');
      take(e.data.kind, e.data.data, e.data.id);
    });
    navigator.locks.request('corvane-event-stream', stream);
  } else {
    stream();
  }
}

wire();
