// The page's speed in headless Chromium, opened from file:// as a user
// would open it: from choosing a picture to its preview drawn (the 127 x 63
// sample BMP and a 12-megapixel JPEG made from a bench photo), from
// changing an option to the preview drawn again (with and without
// optimise), the page's size, and the same conversions by tavorin-convert
// as the anchor. Medians of several runs, against their targets.
//
//   node bench/web-page.mjs PAGE CONVERT WORK [RUNS]    (default 7 runs; bench/run-all
//   runs it on build/web/tavorin.html; it needs tests/web's npm packages)
//
// Times are taken inside the page, from the control's change event to the
// page marking itself idle (the preview drawn), so the driver's own round
// trips are not counted.
import { execFileSync } from 'node:child_process';
import { availableParallelism, loadavg } from 'node:os';
import { statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PageDriver, withBrowser, convert, mkdirSync } from '../tests/web/harness.mjs';

const [page, program, work, runsArg] = process.argv.slice(2);
if (!page || !program || !work) {
  console.error('usage: node bench/web-page.mjs PAGE CONVERT WORK [RUNS]');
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
line('page / tavorin-convert, the 12 MP JPEG', `${ratioJpeg.toFixed(2)}x`, '<= 2x', ratioJpeg <= 2);
process.exit(ok && met ? 0 : 1);
