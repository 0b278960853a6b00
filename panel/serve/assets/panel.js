// The live panel in the browser: draws the page from the snapshots that the panel pushes
// (server-sent events) and sends the workbench's inputs as JSON POSTs. It keeps no model
// of its own: every view is drawn anew from the latest snapshot.

const $ = (id) => document.getElementById(id);
let twipsPerPixel = 15;
let latest = null;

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
      img.hidden = true;
      missing.hidden = false;
    });
    img.addEventListener('load', () => (missing.hidden = true));
    b.append(img, missing, element('span', '', 'parameter'));
    b.addEventListener('click', () => {
      if (b.dataset.active === 'true') post('click', pageName ? { key: k, page: pageName } : { key: k });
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
    page.style.width = px(c.width);
    page.style.height = px(c.height);
    page.style.backgroundColor = cssColour(c.back_colour_value);
    page.dataset.backColour = c.back_colour;
  }
  setPicture(part('page-picture'), pictures && pictures.background);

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
    setPicture(part('alarm-symbol'), pictures && pictures.last_symbol);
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

function drawAlarms(s) {
  const active = s.state.runtime ? s.state.runtime.active_alarms : [];
  $('active-count').textContent = String(active.length);
  $('active-alarms').tBodies[0].replaceChildren(...active.map((a) => {
    const swatch = element('span', null, `swatch ${a.colour}`);
    const colour = element('span');
    colour.append(swatch, a.colour);
    let symbol = '';
    if (a.symbol) {
      symbol = element('span');
      const img = element('img');
      img.alt = a.symbol;
      img.title = a.symbol;
      img.src = projectUrl(a.symbol);
      symbol.append(img);
    }
    const clear = element('button', 'Clear');
    clear.type = 'button';
    clear.dataset.alarm = String(a.id);
    clear.addEventListener('click', () => post('alarms/clear', { id: a.id }));
    const tr = row([a.id, a.group, a.class, colour, a.text, symbol, clear]);
    tr.dataset.alarm = String(a.id);
    return tr;
  }));
  const inactive = (s.alarms || []).filter((a) => !a.active);
  fillSelect($('known-alarm'), inactive.map((a) => ({
    value: String(a.id),
    label: `${a.id}: ${a.text} (${a.group}/${a.class} ${a.colour}${a.ad_hoc ? ', ad hoc' : ''})`,
  })));
}

function drawVariables(s) {
  const variables = s.state.runtime ? s.state.runtime.variables : {};
  const types = s.variable_types || {};
  const names = Object.keys(variables);
  $('variables').tBodies[0].replaceChildren(...names.map((name) => {
    const tr = row([name, types[name] || variables[name].type, variantText(variables[name])]);
    tr.dataset.variable = name;
    return tr;
  }));
  fillSelect($('variable-name'), names.map((n) => ({ value: n, label: n })));
}

function effectText(o) {
  const parts = [`#${o.seq} key ${o.key}: ${o.raised ? 'TasteClick' : 'no TasteClick (inactive)'}`];
  for (const screen of o.screen_requests || []) parts.push(`screen ${screen}`);
  for (const w of o.variable_writes || []) parts.push(`${w.name} = ${JSON.stringify(w.value.value)}`);
  if (!o.ok) parts.push(`failed: ${o.failure.description}`);
  return parts.join('; ');
}

function drawEffects(s) {
  const clicks = (s.inputs || []).filter((o) => o.input === 'click').reverse();
  $('key-effects').replaceChildren(...clicks.map((o) => {
    const li = element('li', effectText(o), o.ok ? '' : 'failed');
    li.dataset.seq = String(o.seq);
    return li;
  }));
  const screens = s.state.runtime ? s.state.runtime.screen_requests : [];
  $('screen-requests').textContent = screens.length ? screens.join(', ') : 'none';
  $('screen-requests').dataset.count = String(s.counts ? s.counts.screen_requests : screens.length);
  $('inputs').replaceChildren(...(s.inputs || []).slice().reverse().map((o) => {
    const what = `#${o.seq} ${o.input}` + (o.ok ? '' : `: ${o.failure.description} (${o.failure.number})`);
    return element('li', what, o.ok ? '' : 'failed');
  }));
}

function drawReports(s) {
  const reports = s.state.runtime ? s.state.runtime.error_reports : [];
  $('report-count').textContent = String(s.counts ? s.counts.error_reports : reports.length);
  $('error-log-path').textContent = s.panel.error_log ? `(${s.panel.error_log})` : '(in memory)';
  $('error-reports').tBodies[0].replaceChildren(...reports.slice().reverse().map((r) =>
    row([r.time, r.number, r.description, r.source, r.procedure])));
}

function journalText(e) {
  const args = (e.args || []).map(variantText).map((t) => JSON.stringify(t)).join(', ');
  let text = `${e.seq} ${e.dir === 'event' ? '⇠' : '→'} ${e.target}.${e.member}(${args})`;
  if (e.failure) text += ` ✗ ${e.failure.number} ${e.failure.description}`;
  else if (e.result) text += ` = ${variantText(e.result)}`;
  return text;
}

function drawJournal(s) {
  const entries = s.journal ? s.journal.entries : [];
  $('journal-count').textContent = String(s.journal ? s.journal.total : 0);
  $('journal').replaceChildren(...entries.slice().reverse().map((e) =>
    element('li', journalText(e), `${e.dir === 'event' ? 'event' : ''} ${e.failure ? 'failed' : ''}`)));
}

function drawCurve(s) {
  const curve = s.curve || { points: [] };
  $('curve-variable').textContent = curve.variable || '(none)';
  const points = curve.points || [];
  const now = s.panel.time;
  const span = 300000;
  if (!points.length) {
    $('curve-line').setAttribute('points', '');
    $('curve-now').textContent = '';
    return;
  }
  const values = points.map((p) => p[1]);
  let low = Math.min(...values);
  let high = Math.max(...values);
  if (high === low) {
    high += 1;
    low -= 1;
  }
  const xy = points.map(([t, v]) => {
    const x = 400 - ((now - t) / span) * 400;
    const y = 115 - ((v - low) / (high - low)) * 110;
    return `${x.toFixed(1)},${y.toFixed(1)}`;
  });
  $('curve-line').setAttribute('points', xy.join(' '));
  $('curve-min').textContent = `min ${Math.min(...values)}`;
  $('curve-now').textContent = `now ${values[values.length - 1]} (last 5 min)`;
  $('curve-max').textContent = `max ${Math.max(...values)}`;
}

function drawStatus(s) {
  const p = s.panel;
  $('project-name').textContent = p.project;
  $('resolution').textContent = `${p.width_pixels} x ${p.height_pixels}${p.right_to_left ? ', right to left' : ''}`;
  $('ticks').textContent = String(p.ticks);
  $('timer-state').textContent = p.timer_running ? `${p.timer_interval} ms` : 'off';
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

// ---- Wiring -------------------------------------------------------------------------------

function apply(s) {
  latest = s;
  twipsPerPixel = s.panel.twips_per_pixel || 15;
  drawStatus(s);
  drawPages(s);
  drawAlarms(s);
  drawVariables(s);
  drawEffects(s);
  drawReports(s);
  drawJournal(s);
  drawCurve(s);
  drawMessageBox(s);
  document.body.dataset.snapshot = String(s.panel.ticks);
  window.__corvane = { snapshot: s, applied: performance.now() };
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

// A browser holds only six connections to one server, so the tabs of one browser share a
// single event stream: the tab that holds the lock streams and hands each snapshot to the
// others over a broadcast channel; when it closes, another tab takes the lock over.
function connect() {
  const connection = $('connection');
  const show = (state, text) => {
    connection.dataset.state = state;
    connection.textContent = text;
  };
  const channel = 'BroadcastChannel' in window ? new BroadcastChannel('corvane-snapshots') : null;
  const stream = () => new Promise(() => {
    // Never settles: the lock is held for as long as this tab lives.
    const events = new EventSource('/api/events');
    events.addEventListener('open', () => show('live', 'live'));
    events.addEventListener('error', () => show('lost', 'reconnecting'));
    events.addEventListener('snapshot', (e) => {
      if (channel) channel.postMessage(e.data);
      apply(JSON.parse(e.data));
    });
  });
  if (channel && navigator.locks) {
    channel.addEventListener('message', (e) => {
      show('live', 'live (shared stream)');
      apply(JSON.parse(e.data));
    });
    navigator.locks.request('corvane-event-stream', stream);
  } else {
    stream();
  }
}

wire();
