// Drives the HTML 3D viewer page in Debian's headless Chromium for the viewer tests.
// usage: node viewer-driver.mjs <node_modules folder>
// Reads one request a line on stdin, {"url": ..., "actions": [...]}, and answers each with one
// JSON line: what each action read, and every request the page made. One browser serves a
// whole test program, since its start costs seconds; each request gets a context of its own, so
// no cookie, storage, cache or WebGL context outlives its case.
import { createRequire } from 'node:module';
import { createInterface } from 'node:readline';

const [modules] = process.argv.slice(2);
const require = createRequire(`${modules.replace(/\/$/, '')}/`);
const { chromium } = require('playwright-core');

const browser = await chromium.launch({
  executablePath: process.env.TG_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  // SwiftShader gives WebGL 2 without a GPU.
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
});
// A browser that went away would fail every later request: end, so that the next one starts anew.
const gone = () => {
  process.stderr.write('the browser went away\n');
  process.exit(1);
};
browser.on('disconnected', gone);

async function serve(url, actions) {
  const out = { requests: [], reads: [], console: [] };
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  try {
    const page = await context.newPage();
    page.on('console', (m) => out.console.push(`${m.type()}: ${m.text()}`));
    page.on('pageerror', (e) => out.console.push(`pageerror: ${e.message}`));
    // Everything the page asks for is logged; nothing may leave the loopback.
    await page.route('**/*', (route) => {
      const r = route.request();
      out.requests.push(`${r.method()} ${r.url()}`);
      const target = new URL(r.url());
      if (r.url() === url || target.protocol === 'data:' || target.protocol === 'blob:' || target.hostname === '127.0.0.1') route.continue();
      else route.abort();
    });
    const settled = () => page.waitForFunction(() => {
      const s = document.getElementById('status').textContent;
      return s.startsWith('WebGL ·') || s === 'Viewer initialization failed' || s === 'Some textures could not be loaded.'
        || document.querySelector('.pin-form') !== null;
    }, null, { timeout: 60000 });
    // WebGL 2 is probed once per page: each probe is a context of its own, costly on a software GPU.
    let webgl;
    const read = async () => {
      if (webgl === undefined)
        webgl = await page.evaluate(() => { const gl = document.createElement('canvas').getContext('webgl2'); return gl ? gl.getParameter(gl.VERSION) : null; });
      return { ...await readPage(), webgl };
    };
    const readPage = () => page.evaluate(() => {
      const $ = (id) => document.getElementById(id);
      const toggles = [...document.querySelectorAll('nav label')].map((l) => ({
        text: l.textContent, enabled: !l.querySelector('input').disabled, checked: l.querySelector('input').checked }));
      const select = $('object-select');
      const alertLine = document.querySelector('.pin-alert');
      return {
        status: $('status').textContent,
        title: $('title').textContent,
        documentTitle: document.title,
        message: $('message').hidden ? null : $('loading-title') && $('loading-title').isConnected ? $('loading-title').textContent : $('message').textContent,
        navHidden: document.querySelector('nav').hidden,
        options: [...select.options].map((o) => o.textContent),
        selected: select.selectedOptions.length ? select.selectedOptions[0].textContent : '',
        focus: $('focus').textContent,
        info: $('projector-info').hidden ? null : $('projector-info').textContent,
        labels: [...document.querySelectorAll('#labels > *')].filter((e) => e.style.display !== 'none').map((e) => e.title),
        toggles,
        alert: alertLine ? alertLine.textContent : null,
        markupElements: document.querySelectorAll('nav b, nav img, #title *, #status *, #projector-info *, #labels b').length,
      };
    });
    const pixel = async (fx, fy) => {
      const canvas = await page.$('#viewport canvas');
      const box = await canvas.boundingBox();
      const png = await page.screenshot({ clip: { x: box.x + box.width * fx, y: box.y + box.height * fy, width: 1, height: 1 } });
      return png.toString('base64');
    };
    await page.goto(url);
    await settled();
    for (const a of actions) {
      if (a.do === 'select') await page.selectOption('#object-select', { label: a.label });
      else if (a.do === 'press') await page.keyboard.press(a.key);
      else if (a.do === 'hold') {
        for (let i = 0; i < a.count; ++i) await page.keyboard.down(a.key);
        await page.keyboard.up(a.key);
      } else if (a.do === 'click') {
        const canvas = await page.$('#viewport canvas');
        const box = await canvas.boundingBox();
        await page.mouse.click(box.x + box.width * a.x, box.y + box.height * a.y);
      } else if (a.do === 'pin') {
        const fields = await page.$$('.pin-fields input');
        await fields[0].focus();
        await page.keyboard.type(a.pin);
        const before = await page.evaluate(() => document.querySelector('.pin-alert').textContent);
        await page.click('.pin-form button');
        if (a.expectFailure) {
          await page.waitForFunction((b) => { const t = document.querySelector('.pin-alert').textContent; return t && t !== 'Verifying…' && t !== b; }, before, { timeout: 30000 });
        } else {
          await settled();
          await page.waitForFunction(() => document.querySelector('.pin-form') === null && document.getElementById('status').textContent !== 'WebGL', null, { timeout: 60000 });
        }
      } else if (a.do === 'read') {
        // Two frames so that the visibility change has been drawn.
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        const r = await read();
        if (a.pixel) r.pixel = await pixel(a.pixel[0], a.pixel[1]);
        out.reads.push(r);
      }
    }
    if (actions.length === 0) out.reads.push(await read());
  } catch (e) {
    out.error = String(e && e.stack || e);
  } finally {
    await context.close();
  }
  return out;
}

for await (const line of createInterface({ input: process.stdin, crlfDelay: Infinity })) {
  if (!line.trim()) continue;
  let answer;
  try {
    const { url, actions } = JSON.parse(line);
    answer = await serve(url, actions || []);
  } catch (e) {
    answer = { error: String(e && e.stack || e) };
  }
  process.stdout.write(`${JSON.stringify(answer)}\n`);
}
browser.off('disconnected', gone);
await browser.close();
