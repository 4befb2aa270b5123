// Loads report.html of results folders in headless chromium and checks what a reader sees
// and does: no script error, one table row per species, sorting, filtering, the plot of a
// clicked species against trend.csv, one map mark per sample. Screenshots of every part go
// into the output folder.
//
//   node report.test.mjs OUT EXAMPLE_DIR CAPACITY_DIR NOLOC_DIR
//
// Chromium is found on PATH (or in $CHROMIUM); no browser is downloaded.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { pathToFileURL } from 'node:url';
import { parse } from 'csv-parse/sync';
import { chromium } from 'playwright-core';

const [out, exampleDir, capacityDir, nolocDir] = process.argv.slice(2);
if (!nolocDir) throw new Error('usage: node report.test.mjs OUT EXAMPLE_DIR CAPACITY_DIR NOLOC_DIR');
const shots = path.join(out, 'shots');
fs.mkdirSync(shots, { recursive: true });
const docsPng = process.env.REPORT_DOCS_PNG;  // docs/report.png, written when asked or missing

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* not on PATH */ }
  }
  throw new Error('chromium is not on PATH; install it with: sh tools/need.sh chromium');
}

function readCsv(dir, file) {
  const p = path.join(dir, file);
  return fs.existsSync(p) ? parse(fs.readFileSync(p), { columns: true, bom: true }) : null;
}

// A results folder as the test needs it: species with their factors, long-term slopes,
// samples with a location, effort.
function results(dir) {
  const trend = readCsv(dir, 'trend.csv'), lt = readCsv(dir, 'longterm.csv');
  const species = [], byName = new Map();
  for (const r of trend) {
    if (!byName.has(r.species)) {
      byName.set(r.species, { name: r.species, rows: [] });
      species.push(byName.get(r.species));
    }
    byName.get(r.species).rows.push(r);
  }
  for (const r of lt) if (byName.has(r.species)) byName.get(r.species).slope = r.slope;
  const locs = readCsv(dir, 'locations.csv');
  const located = new Set(locs ? locs.map((r) => r.sample) : []);
  const samples = readCsv(dir, 'samples.csv').map((r) => r.sample).filter((s) => located.has(s));
  return { species, samples, located, effort: readCsv(dir, 'effort.csv'), locations: !!locs };
}

let browser;
before(async () => {
  browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    // Keep chromium off the network: this machine has none, and the report needs none.
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});
after(async () => { if (browser) await browser.close(); });

// Opens a report; returns the page, the script errors seen and the time to a ready page.
async function open(dir) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('request', (r) => { if (!r.url().startsWith('file:')) errors.push('request: ' + r.url()); });
  const t0 = performance.now();
  await page.goto(pathToFileURL(path.join(dir, 'report.html')).href, { waitUntil: 'load' });
  await page.waitForSelector('html[data-ready="1"]', { timeout: 20000 });
  return { page, errors, ms: performance.now() - t0 };
}

async function shot(page, selector, name) {
  await page.locator(selector).first().screenshot({ path: path.join(shots, name + '.png') });
}

const num = (s) => (s === '' || s === undefined ? null : Number(s));

async function checkReport(t, label, dir) {
  const R = results(dir);
  const { page, errors, ms } = await open(dir);
  const bytes = fs.statSync(path.join(dir, 'report.html')).size;
  t.diagnostic(`${label}: ${R.species.length} species, ${R.species[0].rows.length} periods, ` +
    `${R.samples.length} mapped samples; report.html ${(bytes / 1e6).toFixed(2)} MB, ` +
    `loaded and ready in ${Math.round(ms)} ms`);

  await t.test('one table row per species of trend.csv, names shown as written', async () => {
    const names = await page.$$eval('#sptable tbody tr td:first-child', (tds) => tds.map((d) => d.textContent));
    assert.deepEqual(names, R.species.map((s) => s.name));
  });

  await t.test('sorting by slope puts the most negative first, empty slopes last', async () => {
    await page.click('#sptable th:nth-child(3) button');
    const got = await page.$$eval('#sptable tbody tr', (trs) => trs.map((tr) => ({
      name: tr.cells[0].textContent, v: tr.cells[2].getAttribute('data-v') })));
    const withSlope = R.species.filter((s) => num(s.slope) !== null);
    const least = withSlope.reduce((a, b) => (num(b.slope) < num(a.slope) ? b : a));
    assert.equal(got[0].name, least.name);
    const vals = got.map((g) => num(g.v));
    const firstEmpty = vals.indexOf(null);
    const filled = firstEmpty < 0 ? vals : vals.slice(0, firstEmpty);
    assert.equal(filled.length, withSlope.length);
    for (let i = 1; i < filled.length; i++) assert.ok(filled[i - 1] <= filled[i], `row ${i}`);
    await page.click('#sptable th:nth-child(3) button');
    const first = await page.$eval('#sptable tbody tr', (tr) => tr.cells[0].textContent);
    const most = withSlope.reduce((a, b) => (num(b.slope) > num(a.slope) ? b : a));
    assert.equal(first, most.name);
  });

  // A part of a name in another case, as a reader would type it.
  const pick = R.species[Math.floor(R.species.length / 2)];
  const query = pick.name.slice(0, Math.min(5, pick.name.length)).toUpperCase();
  await t.test(`typing "${query}" shows just the species whose names hold it`, async () => {
    await page.fill('#filter', query);
    const shown = await page.$$eval('#sptable tbody tr:not([hidden])', (trs) => trs.map((tr) => tr.cells[0].textContent));
    const want = R.species.map((s) => s.name).filter((n) => n.toLowerCase().includes(query.toLowerCase()));
    assert.deepEqual([...shown].sort(), [...want].sort());
    assert.ok(shown.includes(pick.name));
  });
  await shot(page, '#species', `${label}-species`);

  await t.test('clicking a species draws its plot with the factors of trend.csv', async () => {
    await page.locator('#sptable tbody tr:not([hidden]) button.sp', { hasText: pick.name }).first().click();
    const pts = await page.$$eval('#chosen svg g.pts circle', (cs) => cs.map((c) => ({
      period: c.getAttribute('data-period'), tf: c.getAttribute('data-tf'), sd: c.getAttribute('data-sd') })));
    const want = pick.rows.filter((r) => Number.isFinite(num(r.tfactor)));
    assert.equal(pts.length, want.length);
    want.forEach((r, k) => {
      assert.equal(pts[k].period, r.period);
      assert.equal(Number(pts[k].tf), Number(r.tfactor), `${r.period} tfactor`);
      assert.equal(Number(pts[k].sd), Number(r.st_dev), `${r.period} st_dev`);
    });
    const ttl = await page.$eval('#chosen svg title', (e) => e.textContent);
    assert.ok(ttl.startsWith(pick.name), ttl);
  });
  await page.fill('#filter', '');
  assert.equal(await page.locator('#sptable tbody tr:not([hidden])').count(), R.species.length);
  await shot(page, '#chosen figure', `${label}-chosen`);

  // A species with flagged and unflagged factors (trend.csv of newer runs has the flags).
  // One whose flagged factor lies above the others (off scale) when there is one.
  const mixed = (s) => s.rows.some((r) => r.flag) && s.rows.some((r) => r.flag === '' && num(r.count) > 0);
  const above = (s) => Math.max(...s.rows.filter((r) => r.flag).map((r) => num(r.tfactor))) >
    Math.max(...s.rows.filter((r) => r.flag === '').map((r) => num(r.tfactor) + num(r.st_dev)));
  let fi = R.species.findIndex((s) => mixed(s) && above(s));
  if (fi < 0) fi = R.species.findIndex(mixed);
  if (fi >= 0) {
    await t.test('flagged factors are hollow, SD bars stay within the panel, off-scale points sit at its top', async () => {
      await page.click(`#sptable tr[data-i="${fi}"] button.sp`);
      const box = await page.$eval('#tf-data', (e) => JSON.parse(e.textContent).box);
      const pts = await page.$$eval('#chosen svg g.pts circle', (cs) => cs.map((c) => ({
        cls: c.getAttribute('class').split(' '), flag: c.getAttribute('data-flag'),
        tf: Number(c.getAttribute('data-tf')), cy: Number(c.getAttribute('cy')) })));
      const want = R.species[fi].rows.filter((r) => Number.isFinite(num(r.tfactor)));
      assert.equal(pts.length, want.length);
      want.forEach((r, k) => {
        assert.equal(pts[k].flag, r.flag, `${r.period} flag`);
        assert.equal(pts[k].cls.includes('flag'), r.flag !== '', `${r.period} drawn as flagged`);
        assert.ok(pts[k].cy >= box.top - 0.01 && pts[k].cy <= box.bot + 0.01, `${r.period} inside`);
        if (pts[k].cls.includes('off')) assert.ok(Math.abs(pts[k].cy - box.top) <= 0.11, `${r.period} at the top`);
      });
      // The scale is set by the unflagged factors: none of them is off scale.
      for (const p of pts) if (!p.cls.includes('flag')) assert.ok(!p.cls.includes('off'));
      const offs = pts.filter((p) => p.cls.includes('off')).length;
      if (above(R.species[fi])) assert.ok(offs > 0, 'the factor above the scale is marked');
      assert.equal(await page.locator('#chosen svg g.pts path.offmark').count(), offs);
      // Every SD bar runs between the top of the panel and its bottom (the factor 0).
      const ys = await page.$$eval('#chosen svg g.pts path.eb', (ps) => ps.flatMap((p) => {
        const d = p.getAttribute('d');
        return [...d.matchAll(/M-?[\d.]+ (-?[\d.]+)/g)].map((m) => Number(m[1]))
          .concat([...d.matchAll(/V(-?[\d.]+)/g)].map((m) => Number(m[1])));
      }));
      assert.ok(ys.length > 0);
      for (const y of ys) assert.ok(y >= box.top - 0.01 && y <= box.bot + 0.01, `bar end ${y}`);
      assert.equal(await page.locator('#chosen svg g.legend circle.flag').count(), 1);
    });
    await shot(page, '#chosen figure', `${label}-flagged`);
  }

  // Coordinates agree to the last decimal (an exact tie may round either way).
  await t.test('a plot drawn on demand matches the one the report drew', async () => {
    const i = await page.$eval('#steepest figure', (f) => f.getAttribute('data-i')).catch(() => null);
    if (i === null) return;  // no significant trend to compare with
    const coords = (sel) => page.$$eval(sel, (cs) => cs.map((c) => [Number(c.getAttribute('cx')), Number(c.getAttribute('cy'))]));
    const drawn = await coords(`#plot-${i} g.pts circle`);
    const ticks = (sel) => page.$$eval(sel, (ts) => ts.map((t) => t.textContent));
    const drawnTicks = await ticks(`#plot-${i} g.axis text`);
    await page.click(`#sptable tr[data-i="${i}"] button.sp`);
    const again = await coords('#chosen svg g.pts circle');
    assert.deepEqual(await ticks('#chosen svg g.axis text'), drawnTicks);
    assert.equal(await page.$eval('#chosen svg title', (e) => e.textContent),
      await page.$eval(`#plot-${i} title`, (e) => e.textContent));
    assert.equal(again.length, drawn.length);
    again.forEach((p, k) => {
      assert.ok(Math.abs(p[0] - drawn[k][0]) <= 0.11 && Math.abs(p[1] - drawn[k][1]) <= 0.11, `point ${k}`);
    });
    const fit = (sel) => page.$eval(sel, (l) => ['x1', 'y1', 'x2', 'y2'].map((a) => Number(l.getAttribute(a)))).catch(() => null);
    const f1 = await fit(`#plot-${i} line.fit`), f2 = await fit('#chosen svg line.fit');
    assert.deepEqual(f2 === null, f1 === null);
    if (f1) f1.forEach((v, k) => assert.ok(Math.abs(v - f2[k]) <= 0.11, 'least-squares line'));
  });

  if (R.locations) {
    await t.test('every map has one mark per sample with a location', async () => {
      const marks = await page.$$eval('svg.map', (ms) => ms.map((m) => m.querySelectorAll('circle.mk').length));
      assert.equal(marks.length, 4);
      for (const n of marks) assert.equal(n, R.samples.length);
    });
    await t.test('choosing a period recolours the effort map, NA as hollow rings', async () => {
      const first = R.effort[0].period;
      const opt = await page.$$eval('#effort-period option', (os) => os.map((o) => [o.value, o.textContent]));
      const value = opt.find((o) => o[1] === first)[0];
      await page.selectOption('#effort-period', value);
      const na = R.effort.filter((r) => r.period === first && R.located.has(r.sample) &&
        !Number.isFinite(num(r.effort))).length;
      const shown = await page.$$eval('#map-effort circle.mk.na', (cs) => cs.length);
      assert.equal(shown, na);
      const ttl = await page.$eval('#map-effort text.ttl', (e) => e.textContent);
      assert.ok(ttl.endsWith(first), ttl);
    });
    await shot(page, '#maps', `${label}-maps`);
  } else {
    await t.test('without locations the report says so and draws no map', async () => {
      assert.match(await page.textContent('#maps'), /No locations were given/);
      assert.equal(await page.locator('svg.map').count(), 0);
    });
  }

  await shot(page, '#summary', `${label}-summary`);
  await shot(page, '#steepest', `${label}-steepest`).catch(() => {});
  await shot(page, '#phi', `${label}-phi`);
  if (label === 'example') {
    // The top of the page as a reader first sees it, for the README.
    const fresh = await open(dir);
    await fresh.page.screenshot({ path: path.join(shots, 'example-top.png'), fullPage: true,
      clip: { x: 0, y: 0, width: 1280, height: 1500 } });
    errors.push(...fresh.errors);
    await fresh.page.close();
    if (docsPng && (process.env.UPDATE_SCREENSHOT === '1' || !fs.existsSync(docsPng)))
      fs.copyFileSync(path.join(shots, 'example-top.png'), docsPng);
  }

  await t.test('no script error, no request off the file system', () => {
    assert.deepEqual(errors, []);
  });
  await page.close();
}

test('example report', async (t) => { await checkReport(t, 'example', exampleDir); });
test('capacity report (2000 species, 100 periods, 4000 samples)', async (t) => {
  await checkReport(t, 'capacity', capacityDir);
});
test('report without locations', async (t) => { await checkReport(t, 'nolocations', nolocDir); });
