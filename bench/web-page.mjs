// The page's speed in headless Chromium, opened from file:// as a user
// would open it: from choosing a picture to its preview drawn (the 127 x 63
// sample BMP and a 12-megapixel JPEG made from a bench photo), from
// changing an option to the preview drawn again (with and without
// optimise), the page's size, and the same conversions by tavorin-convert
// as the anchor. Medians of several runs, against their targets. Then where
// the time goes on the 12 MP JPEG, stage by stage, in the page's worker and
// natively (bench_stages), with the core's conversion of the same decoded
// pixels in WebAssembly and in native code: the fair comparison of the two,
// since the command line decodes a JPEG shrunk and the browser cannot.
//
//   node bench/web-page.mjs PAGE CONVERT BENCH_STAGES WORK [RUNS]    (default 7 runs;
//   bench/run-all runs it on build/web/tavorin.html; it needs tests/web's npm packages)
//
// Times are taken inside the page, from the control's change event to the
// page marking itself idle (the preview drawn), so the driver's own round
// trips are not counted.
import { execFileSync } from 'node:child_process';
import { availableParallelism, loadavg } from 'node:os';
import { readFileSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PageDriver, withBrowser, convert, mkdirSync } from '../tests/web/harness.mjs';

const [page, program, stagesProgram, work, runsArg] = process.argv.slice(2);
if (!page || !program || !stagesProgram || !work) {
  console.error('usage: node bench/web-page.mjs PAGE CONVERT BENCH_STAGES WORK [RUNS]');
  process.exit(2);
}
const runs = Number(runsArg || 7);
const root = join(dirname(fileURLToPath(import.meta.url)), '..');
mkdirSync(work, { recursive: true });

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const ms = (value) => `${value.toFixed(1)} ms`;
// The spread of the runs, beside the median, as the machine is shared.
const spreads = {};
const spread = (what, values) => { spreads[what] = `${Math.min(...values).toFixed(1)}-${Math.max(...values).toFixed(1)}`; return median(values); };

const load = loadavg().map((l) => l.toFixed(2)).join(' ');
console.log(`${availableParallelism()} processors to run on, load average ${load}`);

const bmp = join(root, 'examples/sample.bmp');
const jpeg = join(work, 'photo-12mp.jpg');
execFileSync('gm', ['convert', join(root, 'bench/photos/astronaut.jpg'), '-resize', '4000x3000!', '-quality', '90', jpeg]);

// Waits, in the page, for the next change event (started by the caller) and
// then for the page to be idle again; gives the time between, in ms.
async function armTimer(p) {
  await p.evaluate(() => {
    globalThis.benchTime = new Promise((resolve) => {
      document.addEventListener('change', () => {
        const start = performance.now();
        const observer = new MutationObserver(() => {
          if (document.body.dataset.state !== 'idle') return;
          observer.disconnect();
          resolve(performance.now() - start);
        });
        observer.observe(document.body, { attributes: true, attributeFilter: ['data-state'] });
      }, { capture: true, once: true });
    });
  });
}

async function timeChoice(driver, path) {
  await armTimer(driver.page);
  await driver.page.setInputFiles('#files', path);
  const time = await driver.page.evaluate(() => globalThis.benchTime);
  await driver.idle();
  return time;
}

// Flips a checkbox control (by its option's name) and times the redraw.
async function timeToggle(driver, option) {
  await armTimer(driver.page);
  await driver.page.evaluate((key) => document.querySelector(`input[type=checkbox][data-option="${key}"]`).click(), option);
  const time = await driver.page.evaluate(() => globalThis.benchTime);
  await driver.idle();
  return time;
}

async function setChecked(driver, option, on) {
  await driver.page.setChecked(`input[type=checkbox][data-option="${option}"]`, on);
  await driver.idle();
}

// The native converter on the same file with the page's default options
// (a CAT file), process start and decoding included.
function timeNative(path) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint();
    convert(program, [path, '--format', 'cat', '--force', '-o', join(work, 'native.cat')]);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return spread(path, times);
}

// The stages of the JPEG's way in the page's worker (bench/web-stages.js run
// in a worker made from the page's own worker source); saves the decoded
// pixels for bench_stages and gives the CAT file made of them.
async function pageStages(context, path) {
  const driver = await PageDriver.open(context, PageDriver.fileUrl(page));
  const p = driver.page;
  await p.evaluate(() => {
    const input = Object.assign(document.createElement('input'), { type: 'file', id: 'bench-file', hidden: true });
    document.body.append(input);
  });
  await p.setInputFiles('#bench-file', path);
  const saved = p.waitForEvent('download');
  const extra = readFileSync(join(root, 'bench/web-stages.js'), 'utf8');
  const result = await p.evaluate(async ({ extra, runs }) => {
    const source = `${document.getElementById('worker-source').textContent}\n${extra}`;
    const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
    const reply = await new Promise((resolve, reject) => {
      worker.onmessage = ({ data }) => { if (data.stages) resolve(data); };
      worker.onerror = (event) => reject(new Error(event.message));
      worker.postMessage({ file: document.getElementById('bench-file').files[0], runs });
    });
    worker.terminate();
    const link = Object.assign(document.createElement('a'), { href: URL.createObjectURL(new Blob([reply.rgba])), download: 'pixels.rgba' });
    link.click();
    return { stages: reply.stages, bytes: base64(reply.bytes), width: reply.width, height: reply.height };
  }, { extra, runs });
  const rgba = join(work, 'pixels.rgba');
  await (await saved).saveAs(rgba);
  await p.close();
  return { ...result, rgba };
}

const figures = {};
const ok = await withBrowser(async (context) => {
  const driver = await PageDriver.open(context, PageDriver.fileUrl(page));
  // The two pictures in turn, so that each choice is a change.
  const bmpTimes = [], jpegTimes = [];
  for (let i = 0; i < runs + 1; i++) {
    const b = await timeChoice(driver, bmp);
    const j = await timeChoice(driver, jpeg);
    if (i > 0) { bmpTimes.push(b); jpegTimes.push(j); }  // the first warms the worker up
  }
  figures.bmp = spread('bmp', bmpTimes);
  figures.jpeg = spread('jpeg', jpegTimes);

  // Option changes on the sample (invert flipped back and forth).
  await timeChoice(driver, bmp);
  for (const optimise of [false, true]) {
    await setChecked(driver, 'optimise', optimise);
    const times = [];
    for (let i = 0; i < 2 * runs + 1; i++) times.push(await timeToggle(driver, 'invert'));
    const key = optimise ? 'optionOptimised' : 'option';
    figures[key] = spread(key, times.slice(1));
  }
  figures.stages = await pageStages(context, jpeg);
  return true;
});

figures.size = statSync(page).size;
figures.nativeBmp = timeNative(bmp);
figures.nativeJpeg = timeNative(jpeg);

let met = true;
const line = (what, value, target, pass, key) => {
  if (target) met &&= pass;
  console.log(`${what.padEnd(52)} ${value.padStart(12)}${key ? ` (${spreads[key]})` : ''}${target ? `   target ${target}: ${pass ? 'met' : 'MISSED'}` : ''}`);
};
console.log(`medians of ${runs} runs (${2 * runs} for option changes), fastest-slowest in brackets`);
line('page size', `${figures.size} B`);
line('choose the 127 x 63 BMP -> preview drawn', ms(figures.bmp), '', true, 'bmp');
line('choose a 12 MP JPEG -> preview drawn', ms(figures.jpeg), '< 1000 ms', figures.jpeg < 1000, 'jpeg');
line('option changed -> preview redrawn', ms(figures.option), '<= 16 ms', figures.option <= 16, 'option');
line('option changed -> preview redrawn, optimise', ms(figures.optionOptimised), '<= 100 ms', figures.optionOptimised <= 100, 'optionOptimised');
line('tavorin-convert, the BMP (process included)', ms(figures.nativeBmp), '', true, bmp);
line('tavorin-convert, the 12 MP JPEG (process included)', ms(figures.nativeJpeg), '', true, jpeg);
const ratioBmp = figures.bmp / figures.nativeBmp, ratioJpeg = figures.jpeg / figures.nativeJpeg;
line('page / tavorin-convert, the BMP', `${ratioBmp.toFixed(2)}x`, '<= 2x', ratioBmp <= 2);
// Not the same work: the command line decodes the JPEG shrunk, the browser
// whole. The 2x target is held below, on the same decoded pixels.
line('page / tavorin-convert, the 12 MP JPEG (decoded whole / shrunk)', `${ratioJpeg.toFixed(2)}x`);

// Where the time goes on the 12 MP JPEG: in the page's worker, and natively
// on the same file and on the page's own decoded pixels.
const { stages, width, height, rgba, bytes } = figures.stages;
const nativeCat = join(work, 'native-stages.cat');
const nativeOut = execFileSync(stagesProgram, [jpeg, rgba, String(width), String(height), nativeCat, String(runs)], { encoding: 'utf8' });
const native = Object.fromEntries(nativeOut.split('\n').filter((l) => l && !l.startsWith('#')).map((l) => {
  const at = l.lastIndexOf(' ');
  return [l.slice(0, at), Number(l.slice(at + 1))];
}));
const sameBytes = Buffer.from(bytes, 'base64').equals(readFileSync(nativeCat));
console.log(`\nthe 12 MP JPEG (${width} x ${height}) stage by stage, medians of ${runs} runs`);
console.log('in the page\'s worker (WebAssembly):');
for (const [name, times] of Object.entries(stages)) line(`  ${name}`, ms(median(times)));
console.log('native (bench_stages, the same core in C++):');
line('  decode shrunk by the size hint + frame (the command line)', ms(native['decode-hinted+frame']));
line('  decode whole + frame by nearest sampling', ms(native['decode-whole+frame']));
line('  frame from the page\'s decoded pixels', ms(native.frame));
line('  convert (classify, program, preview)', ms(native.convert));
line('the CAT file from the same pixels, page and native', sameBytes ? 'equal' : 'DIFFERENT', 'equal', sameBytes);
const wasmCore = median(stages['frame (from the heap)']) + median(stages.convert);
const nativeCore = native.frame + native.convert;
const ratioCore = wasmCore / nativeCore;
line('core on the same pixels: WebAssembly', ms(wasmCore));
line('core on the same pixels: native', ms(nativeCore));
line('core on the same pixels: WebAssembly / native', `${ratioCore.toFixed(2)}x`, '<= 2x', ratioCore <= 2);
process.exit(ok && met ? 0 : 1);
