// Loads a status page in headless Chromium over the DevTools protocol (on
// Chromium's own --remote-debugging-pipe: nothing to install) and checks it
// at a desktop and a phone width:
//   - the page's state through its DOM against what the caller expects
//     (cells by state, slices by state, the verdict's outcome, the legend);
//   - that no request leaves the file and nothing is refused or thrown;
//   - that it is readable at 390 px (nothing wider than the screen);
//   - that a tap on a cell shows its slices (the page's one script), and that
//     with script off the page says the same;
//   - in a screenshot of the map, the colour of each state that a cell is
//     coloured by, and none of a state that is not; the complete colour
//     wherever a slice is complete, a cell of many showing its share;
//   - in a screenshot of the bar of shares, the complete colour when any
//     slice is complete (however few), and none when none is;
//   - that the policy allows the one script by its digest, never inline
//     script as such (the tap above shows the script ran);
//   - where EXPECT names them, the hash that the title, the heading and the
//     plot name, and collide_pairs' verdict beside the table's.
// Usage: node check_page.mjs CHROMIUM PAGE.html EXPECT.json SHOT_PREFIX
// EXPECT: {"cells": N, "slices": {"complete": n, "cut": n, "missing": n,
// "failed": n}, "outcome": "like-ideal|excess|no-verdict", "running": n,
// "title": "TEXT" (optional), "pairsOutcome": "like-ideal|excess|no-verdict"
// (optional: absent, the page shows no pairs' verdict)}
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { inflateSync } from 'node:zlib';

const [chromium, pagePath, expectPath, shotPrefix] = process.argv.slice(2);
const expected = JSON.parse(readFileSync(expectPath, 'utf8'));
const pageUrl = pathToFileURL(resolve(pagePath)).href;
// The map's colours by state, as the page's style sets them.
const kStateColours = {
  complete: [0x00, 0x72, 0xb2], missing: [0xd9, 0xd9, 0xd9], cut: [0xe6, 0x9f, 0x00], failed: [0x1a, 0x1a, 0x1a],
};
const kWidths = [{ width: 1280, height: 800, mobile: false }, { width: 390, height: 844, mobile: true }];
const kStepMs = 60000;  // a step that takes this long has hung: the browser is gone or stuck

const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };

// --- the DevTools protocol over the pipe: JSON messages ended by a NUL.
const profile = mkdtempSync(join(tmpdir(), 'status-page-chromium-'));
const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, '--remote-debugging-pipe',
  '--hide-scrollbars', 'about:blank'];
if (process.getuid && process.getuid() === 0) flags.unshift('--no-sandbox');
const browser = spawn(chromium, flags, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
let browserErr = '';
browser.stderr.on('data', (d) => { browserErr += d; });
const toBrowser = browser.stdio[3], fromBrowser = browser.stdio[4];
let nextId = 1, pending = new Map(), listeners = [], buffered = '';
fromBrowser.on('data', (chunk) => {
  buffered += chunk.toString('utf8');
  let end;
  while ((end = buffered.indexOf('\0')) >= 0) {
    const message = JSON.parse(buffered.slice(0, end));
    buffered = buffered.slice(end + 1);
    if (message.id && pending.has(message.id)) {
      const { ok, fail } = pending.get(message.id);
      pending.delete(message.id);
      if (message.error) fail(new Error(JSON.stringify(message.error))); else ok(message.result);
    } else {
      for (const l of listeners) l(message);
    }
  }
});
browser.on('exit', (code) => {
  for (const { fail } of pending.values()) fail(new Error(`chromium exited (${code}): ${browserErr.slice(-2000)}`));
  pending.clear();
});
function send(method, params = {}, sessionId) {
  const id = nextId++;
  const message = { id, method, params };
  if (sessionId) message.sessionId = sessionId;
  return new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`${method}: no answer`)), kStepMs);
    pending.set(id, { ok: (r) => { clearTimeout(timer); ok(r); }, fail: (e) => { clearTimeout(timer); fail(e); } });
    toBrowser.write(JSON.stringify(message) + '\0');
  });
}
function waitFor(method, sessionId) {
  return new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`${method}: never came`)), kStepMs);
    const l = (m) => {
      if (m.method !== method || m.sessionId !== sessionId) return;
      clearTimeout(timer);
      listeners = listeners.filter((x) => x !== l);
      ok(m.params);
    };
    listeners.push(l);
  });
}

// --- PNG (8-bit RGB or RGBA, not interlaced: what Chromium writes) to RGBA.
function decodePng(data) {
  let at = 8, width = 0, height = 0, colourType = 0;
  const idat = [];
  while (at < data.length) {
    const length = data.readUInt32BE(at), type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4); colourType = body[9];
      if (body[8] !== 8 || (colourType !== 2 && colourType !== 6) || body[12] !== 0)
        throw new Error(`a PNG this decoder does not read (depth ${body[8]}, colour type ${colourType})`);
    } else if (type === 'IDAT') idat.push(body);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat)), bpp = colourType === 6 ? 4 : 3, stride = width * bpp;
  const out = Buffer.alloc(width * height * 4), prev = Buffer.alloc(stride), line = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= bpp ? line[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      let p = 0;
      if (filter === 1) p = a; else if (filter === 2) p = b; else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (src[i] + p) & 0xff;
    }
    for (let x = 0; x < width; ++x) {
      for (let k = 0; k < 3; ++k) out[(y * width + x) * 4 + k] = line[x * bpp + k];
      out[(y * width + x) * 4 + 3] = bpp === 4 ? line[x * bpp + 3] : 255;
    }
    line.copy(prev);
  }
  return { width, height, rgba: out };
}

// What the page says of itself, read from its DOM.
const kReadPage = `(() => {
  const cells = [...document.querySelectorAll('#map [data-state]')];
  const slices = { complete: 0, cut: 0, missing: 0, failed: 0 }, cellsByState = { ...slices };
  let contiguous = true, next = 0, running = 0, groupsWorstRight = true;
  const rank = ['complete', 'missing', 'cut', 'failed'];
  for (const c of cells) {
    const first = Number(c.dataset.first), last = Number(c.dataset.last), state = c.dataset.state;
    if (first !== next || last < first) contiguous = false;
    next = last + 1;
    cellsByState[state] += 1;
    if (c.dataset.running) running += 1;
    if (first === last) { slices[state] += 1; continue; }
    let held = 0, worst = 'complete';
    for (const s of rank) { const n = Number(c.dataset[s]); held += n; slices[s] += n; if (n > 0) worst = s; }
    if (held !== last - first + 1 || worst !== state || !c.title.startsWith('slices ' + first + '-' + last + ':'))
      groupsWorstRight = false;
  }
  const legend = {};
  for (const b of document.querySelectorAll('[data-total]')) legend[b.dataset.total] = Number(b.textContent.replace(/,/g, ''));
  const verdict = document.getElementById('verdict'), pairs = document.getElementById('pairs-verdict');
  const csp = document.querySelector('meta[http-equiv="Content-Security-Policy"]');
  const box = (id) => { const e = document.getElementById(id); if (!e) return null;
    const r = e.getBoundingClientRect(); return { x: r.x + scrollX, y: r.y + scrollY, width: r.width, height: r.height }; };
  const plotTitle = document.querySelector('#plot svg title');
  return JSON.stringify({ cells: cells.length, cellsByState, slices, legend, contiguous, sliceCount: next, running,
    groupsWorstRight, outcome: verdict && verdict.dataset.outcome, verdictText: verdict ? verdict.textContent : '',
    pairsOutcome: pairs ? pairs.dataset.outcome : null, pairsText: pairs ? pairs.textContent : '',
    title: document.title, heading: document.querySelector('h1').textContent,
    plotTitle: plotTitle ? plotTitle.textContent : '',
    csp: csp ? csp.content : '', scrollWidth: document.documentElement.scrollWidth,
    verdictBottom: verdict ? verdict.getBoundingClientRect().bottom : -1, map: box('map'), bar: box('progress') });
})()`;

// A tap on the last cell of the worst state there is: the line below the map shows its slices.
const kTap = `(() => {
  const cells = [...document.querySelectorAll('#map [data-state]')];
  const cell = cells.reverse().find((c) => c.dataset.state === 'failed') || cells[0];
  const r = cell.getBoundingClientRect();
  cell.scrollIntoView({ block: 'center' });
  const s = cell.getBoundingClientRect();
  return JSON.stringify({ x: s.x + s.width / 2, y: s.y + s.height / 2, title: cell.title });
})()`;

async function evaluate(expression, sessionId) {
  const r = await send('Runtime.evaluate', { expression, returnByValue: true }, sessionId);
  if (r.exceptionDetails) throw new Error(`the page's DOM could not be read: ${JSON.stringify(r.exceptionDetails)}`);
  return JSON.parse(r.result.value);
}

function countColours(png) {
  const counts = Object.fromEntries(Object.keys(kStateColours).map((s) => [s, 0]));
  for (let i = 0; i < png.rgba.length; i += 4)
    for (const [state, [r, g, b]] of Object.entries(kStateColours))
      if (Math.abs(png.rgba[i] - r) <= 2 && Math.abs(png.rgba[i + 1] - g) <= 2 && Math.abs(png.rgba[i + 2] - b) <= 2)
        counts[state] += 1;
  return counts;
}

async function main() {
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  const requests = [], problems = [];
  listeners.push((m) => {
    if (m.sessionId !== sessionId) return;
    if (m.method === 'Network.requestWillBeSent') requests.push(m.params.request.url);
    if (m.method === 'Log.entryAdded' && ['error', 'warning'].includes(m.params.entry.level))
      problems.push(m.params.entry.text);
    if (m.method === 'Runtime.exceptionThrown') problems.push(m.params.exceptionDetails.text);
  });
  for (const domain of ['Page', 'Network', 'Log', 'Runtime']) await send(`${domain}.enable`, {}, sessionId);
  let withScript = null;
  for (const screen of kWidths) {
    const at = `at ${screen.width} px`;
    await send('Emulation.setDeviceMetricsOverride', { ...screen, deviceScaleFactor: 1 }, sessionId);
    requests.length = 0;
    const loaded = waitFor('Page.loadEventFired', sessionId);
    await send('Page.navigate', { url: pageUrl }, sessionId);
    await loaded;
    const page = await evaluate(kReadPage, sessionId);
    withScript = page;
    console.log(`${at}: ${JSON.stringify(page)}`);
    check(page.cells === expected.cells, `${at}: ${page.cells} cells, expected ${expected.cells}`);
    check(page.contiguous && page.sliceCount === Object.values(expected.slices).reduce((a, b) => a + b, 0),
      `${at}: the cells do not cover slices 0 to N-1 once each in order`);
    check(page.groupsWorstRight, `${at}: a cell of many slices does not add up, or is not coloured by its worst`);
    for (const [state, n] of Object.entries(expected.slices)) {
      check(page.slices[state] === n, `${at}: ${page.slices[state]} ${state} slices in the map, expected ${n}`);
      check(page.legend[state] === n, `${at}: the legend says ${page.legend[state]} ${state}, expected ${n}`);
    }
    check(page.running === (expected.running || 0), `${at}: ${page.running} running cells, expected ${expected.running || 0}`);
    check(page.outcome === expected.outcome, `${at}: verdict outcome ${page.outcome}, expected ${expected.outcome}`);
    check(page.verdictText.length > 0, `${at}: an empty verdict`);
    check(/default-src 'none'/.test(page.csp), `${at}: no Content-Security-Policy of default-src 'none'`);
    const scriptSrc = (page.csp.match(/script-src ([^;]*)/) || [, ''])[1];
    check(/^'sha256-[A-Za-z0-9+/]+=*'$/.test(scriptSrc.trim()),
      `${at}: the policy's script-src is not the one script's digest: "${scriptSrc}"`);
    if (expected.title) {
      for (const [what, text] of [['title', page.title], ['heading', page.heading], ['plot\'s title', page.plotTitle]])
        check(text.includes(expected.title), `${at}: the ${what} "${text}" does not name ${expected.title}`);
    }
    check(page.pairsOutcome === (expected.pairsOutcome || null),
      `${at}: collide_pairs' verdict ${page.pairsOutcome}, expected ${expected.pairsOutcome || 'none'}`);
    if (expected.pairsOutcome) check(page.pairsText.includes('collide_pairs'), `${at}: the pairs' verdict does not say whose it is`);
    check(requests.every((u) => u === pageUrl), `${at}: requests beyond the page itself: ${requests.filter((u) => u !== pageUrl)}`);
    check(page.scrollWidth <= screen.width, `${at}: the page is ${page.scrollWidth} px wide, wider than the screen`);
    check(page.verdictBottom > 0 && page.verdictBottom <= screen.height, `${at}: the verdict is not on the first screen`);

    const full = await send('Page.captureScreenshot', { format: 'png', captureBeyondViewport: false }, sessionId);
    writeFileSync(`${shotPrefix}-${screen.width}.png`, Buffer.from(full.data, 'base64'));

    const tap = await evaluate(kTap, sessionId);
    for (const type of ['mousePressed', 'mouseReleased'])
      await send('Input.dispatchMouseEvent', { type, x: tap.x, y: tap.y, button: 'left', clickCount: 1 }, sessionId);
    const info = await evaluate(`JSON.stringify(document.getElementById('cell-info').textContent)`, sessionId);
    check(info === tap.title, `${at}: a tap on a cell shows "${info}", not its slices "${tap.title}"`);

    // Page coordinates, so the map is caught wherever the tap scrolled to.
    const shotOf = async (box) => {
      const shot = await send('Page.captureScreenshot', { format: 'png', clip: { ...box, scale: 1 }, captureBeyondViewport: true },
        sessionId);
      return countColours(decodePng(Buffer.from(shot.data, 'base64')));
    };
    const colours = await shotOf(page.map);
    console.log(`${at}: map pixels by state colour ${JSON.stringify(colours)}`);
    for (const state of Object.keys(kStateColours)) {
      // Complete shows wherever a slice is, in a cell of its own or as a
      // cell's share; the other states as the colour of the cells they are
      // the worst of.
      const shown = state === 'complete' ? page.slices.complete > 0 : page.cellsByState[state] > 0;
      // The picked cell's outline covers a few pixels of its own colour, never all.
      check(shown ? colours[state] > 0 : colours[state] === 0,
        `${at}: the map shows ${colours[state]} pixels of the ${state} colour with ${page.slices[state]} such slices in ${page.cellsByState[state]} such cells`);
    }
    check(page.bar !== null, `${at}: no bar of the slices' shares`);
    if (page.bar) {
      const bar = await shotOf(page.bar);
      console.log(`${at}: bar pixels by state colour ${JSON.stringify(bar)}`);
      check(page.slices.complete > 0 ? bar.complete > 0 : bar.complete === 0,
        `${at}: the bar shows ${bar.complete} pixels of the complete colour with ${page.slices.complete} slices complete`);
    }
  }
  // With script off the page says the same: nothing in it is made by script.
  await send('Emulation.setScriptExecutionDisabled', { value: true }, sessionId);
  const loaded = waitFor('Page.loadEventFired', sessionId);
  await send('Page.navigate', { url: pageUrl }, sessionId);
  await loaded;
  const plain = await evaluate(kReadPage, sessionId);
  check(plain.cells === expected.cells && JSON.stringify(plain.slices) === JSON.stringify(withScript.slices) &&
    plain.outcome === expected.outcome && plain.verdictText === withScript.verdictText,
    `with script off the page reads otherwise: ${JSON.stringify(plain)}`);
  check(problems.length === 0, `the browser reported: ${problems.join(' | ')}`);
}

let status = 0;
try {
  await main();
} catch (e) {
  failures.push(String(e && e.stack || e));
}
try { await send('Browser.close'); } catch { browser.kill('SIGTERM'); }
await new Promise((ok) => { if (browser.exitCode !== null) ok(); else browser.on('exit', ok); });
rmSync(profile, { recursive: true, force: true });
if (failures.length > 0) {
  for (const f of failures) console.error(`FAIL: ${f}`);
  status = 1;
}
process.exit(status);
