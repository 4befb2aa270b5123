(function () {
  'use strict';
  var D = JSON.parse(document.getElementById('tf-data').textContent);
  var NS = 'http://www.w3.org/2000/svg', B = D.box;

  function fin(v) { return typeof v === 'number' && isFinite(v); }
  function txt(v) { return v === null || v === undefined ? '' : String(v); }
  // As the report's num(): at most dec decimals, no trailing zeros.
  function num(v, dec) {
    var s = v.toFixed(dec === undefined ? 1 : dec);
    if (s.indexOf('.') >= 0) s = s.replace(/0+$/, '').replace(/\.$/, '');
    return s === '-0' ? '0' : s;
  }
  // As C's %.<sig>g, which the report's own code uses.
  function show(v, sig) {
    if (v === null) return '\u2013';
    if (typeof v === 'string') return v;
    if (v === 0) return '0';
    var r = Number(v.toPrecision(sig)), e = Math.floor(Math.log10(Math.abs(r))), s;
    if (e < -4 || e >= sig) {
      var m = r.toExponential(sig - 1).split('e'), x = Math.abs(+m[1]);
      s = trim(m[0]) + 'e' + (+m[1] < 0 ? '-' : '+') + (x < 10 ? '0' : '') + x;
    } else {
      s = trim(r.toFixed(Math.max(0, sig - 1 - e)));
    }
    return s;
  }
  function trim(s) { return s.indexOf('.') >= 0 ? s.replace(/0+$/, '').replace(/\.$/, '') : s; }
  function showp(v) { return fin(v) && v >= 0 && v < 1e-4 ? '< 0.0001' : show(v, 2); }
  function ticks(lo, hi, n) {
    var r = [];
    if (!isFinite(lo) || !isFinite(hi)) return r;
    if (hi < lo) { var t = lo; lo = hi; hi = t; }
    if (hi === lo) return [lo];
    var raw = (hi - lo) / n, p = Math.pow(10, Math.floor(Math.log10(raw))), q = raw / p;
    var step = q < 1.5 ? p : q < 3.5 ? 2 * p : q < 7.5 ? 5 * p : 10 * p;
    for (var k = Math.ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9; k++) r.push(k * step);
    return r;
  }
  function tickdec(ts) {
    for (var d = 0; d < 10; d++) {
      var m = Math.pow(10, d);
      if (ts.every(function (t) {
        return Math.abs(t * m - Math.round(t * m)) < 1e-6 * Math.max(1, Math.abs(t * m));
      })) return d;
    }
    return 10;
  }
  function viridis(t) {
    var st = D.viridis, n = st.length - 1;
    t = t > 0 ? Math.min(t, 1) : 0;
    var f = t * n, k = Math.min(Math.floor(f), n - 1), u = f - k, out = '#';
    for (var i = 0; i < 3; i++) {
      var a = parseInt(st[k].substr(1 + 2 * i, 2), 16), b = parseInt(st[k + 1].substr(1 + 2 * i, 2), 16);
      var c = Math.round(a * (1 - u) + b * u).toString(16);
      out += c.length < 2 ? '0' + c : c;
    }
    return out;
  }
  function el(tag, attrs, parent, text) {
    var e = document.createElementNS(NS, tag);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    if (text !== undefined) e.textContent = text;
    if (parent) parent.appendChild(e);
    return e;
  }
  function html(tag, parent, text, cls) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    if (parent) parent.appendChild(e);
    return e;
  }

  function title(i) {
    var lt = D.lt[i], t = D.species[i];
    if (lt[2]) t += ': ' + lt[2];
    if (fin(lt[0])) t += ', slope ' + show(lt[0], 4);
    if (fin(lt[1])) {
      var p = showp(lt[1]);
      t += p.charAt(0) === '<' ? ' (p ' + p + ')' : ' (p = ' + p + ')';
    }
    return t;
  }
  function fit(X, y) {
    var n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, k;
    for (k = 0; k < X.length; k++) if (fin(y[k])) { n++; sx += X[k]; sy += y[k]; }
    if (n < 2) return null;
    var mx = sx / n, my = sy / n;
    for (k = 0; k < X.length; k++)
      if (fin(y[k])) { sxx += (X[k] - mx) * (X[k] - mx); sxy += (X[k] - mx) * (y[k] - my); }
    if (!(sxx > 0)) return null;
    var b = sxy / sxx;
    return [my - b * mx, b];
  }

  // The ticks of the period axis: round values for numeric periods, else every k-th label.
  var periodTicks = (function () {
    var X = D.x, P = X.length, ts = [];
    if (D.numeric && P > 1) {
      ticks(X[0], X[P - 1], 8).forEach(function (t) { if (t === Math.round(t)) ts.push([t, num(t, 0)]); });
      if (ts.length >= 2) return ts;
      ts = [];
    }
    var step = Math.max(1, Math.floor((P + 9) / 10));
    for (var k = 0; k < P; k += step) ts.push([X[k], D.periods[k]]);
    return ts;
  })();

  // The plot of species i, as the report draws its steepest trends.
  function plot(i, id) {
    var tf = D.tf[i], sd = D.sd[i], cn = D.n[i], fl = D.fl[i], X = D.x, P = X.length, k;
    var x0 = X[0], x1 = X[P - 1], half = P > 1 ? (x1 - x0) / (P - 1) / 2 : 0.5;
    var d0 = x0 - half, d1 = x1 + half;
    function px(x) { return B.l + (x - d0) / (d1 - d0) * (B.w - B.l - B.r); }
    var hi = 0, lo = 0, cmax = 0, anyok = false;
    for (k = 0; k < P; k++) if (fin(tf[k]) && !fl[k]) anyok = true;
    for (k = 0; k < P; k++) {
      if (fin(tf[k]) && (!anyok || !fl[k])) {
        hi = Math.max(hi, tf[k] + (fin(sd[k]) ? sd[k] : 0)); lo = Math.min(lo, tf[k]);
      }
      if (fin(cn[k])) cmax = Math.max(cmax, cn[k]);
    }
    if (!(hi > lo)) hi = lo + 1;
    var yt = ticks(lo, hi, 5);
    hi = Math.max(hi, yt[yt.length - 1]);
    function py(v) { return B.bot - (v - lo) / (hi - lo) * (B.bot - B.top); }
    function pc(v) { return B.cbot - (cmax > 0 ? v / cmax : 0) * (B.cbot - B.ctop); }
    var ttl = title(i);
    var s = el('svg', { xmlns: NS, 'class': 'plot', id: id, width: B.w, height: B.h,
      viewBox: '0 0 ' + B.w + ' ' + B.h, role: 'img', 'aria-labelledby': id + '-t ' + id + '-d' });
    el('title', { id: id + '-t' }, s, ttl);
    el('desc', { id: id + '-d' }, s, 'Time factor of ' + D.species[i] + ' in each of ' + P +
      ' periods with bars of one standard deviation (cut at 0), the least-squares line and the ' +
      'number of records per period beneath. Flagged factors (few records, saturated or unstable) ' +
      'are hollow; the scale is set by the others, and factors above it are marked at the top ' +
      'edge. Values are in the table below the chart.');
    el('text', { 'class': 'ttl', x: 8, y: 18 }, s, ttl);
    var g = el('g', { 'class': 'legend', 'aria-hidden': 'true' }, s);
    el('circle', { 'class': 'pt', cx: 14, cy: 33, r: 3.5 }, g);
    el('text', { x: 22, y: 37 }, g, 'time factor \u00b1 1 SD');
    el('line', { 'class': 'fit', x1: 150, y1: 33, x2: 176, y2: 33 }, g);
    el('text', { x: 182, y: 37 }, g, 'least-squares line');
    el('rect', { 'class': 'bar', x: 310, y: 28, width: 10, height: 9 }, g);
    el('text', { x: 326, y: 37 }, g, 'records per period');
    el('circle', { 'class': 'pt flag', cx: 440, cy: 33, r: 3.5 }, g);
    el('text', { x: 448, y: 37 }, g, 'flagged');
    el('path', { 'class': 'offmark', d: 'M498 36l4 -7l4 7z' }, g);
    el('text', { x: 510, y: 37 }, g, 'off scale');
    g = el('g', { 'class': 'axis' }, s);
    var yd = tickdec(yt);
    yt.forEach(function (t) {
      el('line', { 'class': 'grid', x1: B.l, x2: B.w - B.r, y1: num(py(t)), y2: num(py(t)) }, g);
      el('text', { x: B.l - 6, y: num(py(t) + 4), 'text-anchor': 'end' }, g, num(t, yd));
    });
    el('line', { x1: B.l, x2: B.l, y1: B.top, y2: B.bot }, g);
    el('line', { x1: B.l, x2: B.l, y1: B.ctop, y2: B.cbot }, g);
    el('line', { x1: B.l, x2: B.w - B.r, y1: B.cbot, y2: B.cbot }, g);
    el('text', { x: B.l - 6, y: B.ctop + 8, 'text-anchor': 'end' }, g, num(cmax, 0));
    el('text', { x: B.l - 6, y: B.cbot, 'text-anchor': 'end' }, g, '0');
    periodTicks.forEach(function (t) {
      var x = num(px(t[0]));
      el('line', { x1: x, x2: x, y1: B.cbot, y2: B.cbot + 4 }, g);
      el('text', { x: x, y: B.cbot + 16, 'text-anchor': 'middle' }, g, t[1]);
    });
    el('text', { 'class': 'atitle', x: num((B.l + B.w - B.r) / 2), y: B.h - 8, 'text-anchor': 'middle' }, g, D.ptitle);
    el('text', { 'class': 'atitle', transform: 'rotate(-90)', x: num(-(B.top + B.bot) / 2), y: 14,
      'text-anchor': 'middle' }, g, 'time factor');
    el('text', { 'class': 'atitle', transform: 'rotate(-90)', x: num(-(B.ctop + B.cbot) / 2), y: 14,
      'text-anchor': 'middle' }, g, 'records');
    var bw = Math.max(1, 0.7 * (px(d0 + 2 * half) - px(d0)));
    g = el('g', { 'class': 'bars' }, s);
    for (k = 0; k < P; k++)
      if (fin(cn[k]) && cn[k] > 0)
        el('rect', { 'class': 'bar', x: num(px(X[k]) - bw / 2), y: num(pc(cn[k])), width: num(bw),
          height: num(B.cbot - pc(cn[k])) }, g);
    var f = fit(X, tf);
    if (f) {
      var a = f[0], b = f[1], xa = x0, xb = x1;
      if (b !== 0) {
        var u = (lo - a) / b, v = (hi - a) / b;
        xa = Math.max(x0, Math.min(u, v));
        xb = Math.min(x1, Math.max(u, v));
      }
      if (xa < xb && (b !== 0 || (a >= lo && a <= hi)))
        el('line', { 'class': 'fit', x1: num(px(xa)), y1: num(py(a + b * xa)), x2: num(px(xb)),
          y2: num(py(a + b * xb)) }, s);
    }
    g = el('g', { 'class': 'pts' }, s);
    var line = [];
    for (k = 0; k < P; k++) {
      if (!fin(tf[k])) continue;
      var cx = px(X[k]), cy = py(Math.min(hi, tf[k]));
      line.push(num(cx) + ',' + num(cy));
      if (fin(sd[k]) && sd[k] > 0 && tf[k] <= hi) {
        var ya = num(py(Math.max(lo, tf[k] - sd[k]))), yb = num(py(Math.min(hi, tf[k] + sd[k])));
        el('path', { 'class': 'eb', d: 'M' + num(cx - 3) + ' ' + ya + 'h6M' + num(cx) + ' ' + ya + 'V' +
          yb + 'M' + num(cx - 3) + ' ' + yb + 'h6' }, g);
      }
    }
    if (line.length > 1) el('polyline', { 'class': 'ln', points: line.join(' ') }, g);
    for (k = 0; k < P; k++) {
      if (!fin(tf[k])) continue;
      var off = tf[k] > hi;
      var c = el('circle', { 'class': 'pt' + (fl[k] ? ' flag' : '') + (off ? ' off' : ''),
        cx: num(px(X[k])), cy: num(py(Math.min(hi, tf[k]))), r: 3.5,
        'data-period': D.periods[k], 'data-tf': txt(tf[k]), 'data-sd': txt(sd[k]),
        'data-count': txt(cn[k]), 'data-flag': fl[k] }, g);
      el('title', {}, c, D.periods[k] + ': ' + txt(tf[k]) + ' \u00b1 ' + txt(sd[k]) + ', ' +
        txt(cn[k]) + ' records' + (fl[k] ? ' (' + fl[k].split(';').join(' ') + ')' : '') +
        (off ? ', off scale' : ''));
      if (off) el('path', { 'class': 'offmark', d: 'M' + num(px(X[k]) - 4) + ' ' + num(B.top - 2) + 'l4 -7l4 7z' }, g);
    }
    return s;
  }

  function values(i, parent) {
    var d = html('details', parent);
    html('summary', d, 'Values');
    var t = html('table', d, undefined, 'vals'), r = html('tr', t);
    [D.ptitle, 'time factor', 'st. dev.', 'records'].forEach(function (h) { html('th', r, h); });
    for (var k = 0; k < D.periods.length; k++) {
      r = html('tr', t);
      html('td', r, D.periods[k]);
      html('td', r, txt(D.tf[i][k]), 'n');
      html('td', r, txt(D.sd[i][k]), 'n');
      html('td', r, txt(D.n[i][k]), 'n');
    }
  }

  // Species table: sorting, filtering, choosing.
  var table = document.getElementById('sptable'), tbody = table.tBodies[0];
  var rows = Array.prototype.slice.call(tbody.rows);
  var heads = table.tHead.rows[0].cells, sortCol = -1, sortDir = 1;
  var lower = D.species.map(function (n) { return n.toLowerCase(); });
  function sortBy(c) {
    var kind = heads[c].getAttribute('data-kind');
    sortDir = c === sortCol ? -sortDir : 1;
    sortCol = c;
    var keyed = rows.map(function (r, i) {
      var cell = r.cells[c], v;
      if (kind === 'num') {
        v = cell.getAttribute('data-v');
        v = v === null || v === '' ? null : parseFloat(v);
        if (v !== null && isNaN(v)) v = null;
      } else {
        v = cell.textContent;
        if (v === '\u2013') v = null;
      }
      return { r: r, v: v, i: i };
    });
    // Empty values last in either direction; ties keep the file's order.
    keyed.sort(function (a, b) {
      if (a.v === null || b.v === null) return (a.v === null) - (b.v === null) || a.i - b.i;
      var d = kind === 'num' ? a.v - b.v : a.v < b.v ? -1 : a.v > b.v ? 1 : 0;
      return d * sortDir || a.i - b.i;
    });
    var frag = document.createDocumentFragment();
    keyed.forEach(function (k) { frag.appendChild(k.r); });
    tbody.appendChild(frag);
    for (var h = 0; h < heads.length; h++)
      heads[h].setAttribute('aria-sort', h === c ? (sortDir > 0 ? 'ascending' : 'descending') : 'none');
  }
  Array.prototype.forEach.call(heads, function (th, c) {
    th.querySelector('button').addEventListener('click', function () { sortBy(c); });
  });

  var filter = document.getElementById('filter'), shown = document.getElementById('shown');
  function applyFilter() {
    var q = filter.value.trim().toLowerCase(), n = 0;
    rows.forEach(function (r) {
      var ok = !q || lower[+r.getAttribute('data-i')].indexOf(q) >= 0;
      r.hidden = !ok;
      if (ok) n++;
    });
    shown.textContent = q ? n + ' of ' + rows.length + ' species' : rows.length + ' species';
  }
  filter.addEventListener('input', applyFilter);

  var chosen = document.getElementById('chosen'), selected = null;
  function choose(i) {
    chosen.textContent = '';
    html('h3', chosen, 'Chosen species: ' + D.species[i]);
    var fig = html('figure', chosen, undefined, 'chart');
    fig.appendChild(plot(i, 'chosen-plot'));
    html('figcaption', fig, title(i));
    values(i, fig);
    if (selected) selected.classList.remove('sel');
    selected = rows[i];
    selected.classList.add('sel');
    chosen.scrollIntoView({ block: 'nearest' });
  }
  tbody.addEventListener('click', function (e) {
    var b = e.target.closest('button.sp');
    if (b) choose(+b.closest('tr').getAttribute('data-i'));
  });

  // Effort map: the colours of the chosen period.
  var sel = document.getElementById('effort-period');
  if (sel) sel.addEventListener('change', function () {
    var k = +sel.value, m = document.getElementById('map-effort'), na = 0;
    var what = 'Samples coloured by sampling effort in ' + D.periods[k];
    m.querySelectorAll('circle.mk').forEach(function (c, j) {
      var v = D.effort[j][k];
      if (fin(v)) { c.setAttribute('class', 'mk'); c.setAttribute('fill', viridis(v)); }
      else { c.setAttribute('class', 'mk na'); c.setAttribute('fill', 'none'); na++; }
      c.firstChild.textContent = D.samples[j] + ': ' + (v === null ? 'NA' : String(v));
    });
    m.querySelector('title').textContent = what;
    m.querySelector('text.ttl').textContent = what;
    m.querySelector('text.nav').textContent = 'NA (' + na + ')';
    var desc = m.querySelector('desc');
    desc.textContent = desc.textContent.replace(/sampling effort in [\s\S]* from 0 /, function () {
      return 'sampling effort in ' + D.periods[k] + ' from 0 ';
    }).replace(/; \d+ samples? without a value (is a hollow grey ring|are hollow grey rings)/, na === 1 ?
      '; 1 sample without a value is a hollow grey ring' : '; ' + na + ' samples without a value are hollow grey rings');
  });

  document.documentElement.setAttribute('data-ready', '1');
})();
