// Drives tavorin.html in the system's Chromium as a user would: pictures
// through the file button or a drop, options through the controls,
// programs through the download button. One browser for all the cases of a
// test; every request the page makes is checked to stay on this machine.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

// --name value pairs from the command line.
export function parseArgs(argv = process.argv.slice(2)) {
  const args = {};
  for (let i = 0; i < argv.length; i += 2) args[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const key of ['page', 'convert', 'work'])
    if (!args[key]) throw new Error(`--${key} is required`);
  rmSync(args.work, { recursive: true, force: true });
  mkdirSync(args.work, { recursive: true });
  return args;
}

// Runs the cases, each a name and an async function; prints one line for
// each and a tally, and fails the process when any failed.
export async function runCases(cases) {
  let failed = 0;
  for (const [name, run] of cases) {
    try {
      await run();
      console.log(`ok   ${name}`);
    } catch (error) {
      failed++;
      console.log(`FAIL ${name}: ${error && error.stack || error}`);
    }
  }
  console.log(`${cases.length - failed} passed, ${failed} failed`);
  return failed === 0;
}

export function check(condition, message) {
  if (!condition) throw new Error(message);
}

// The browser, stopped by its handle when the test ends, however it ends.
// `allow` names the other addresses a test may ask for (its own server).
export async function withBrowser(use, { allow = () => false } = {}) {
  const browser = await chromium.launch({ executablePath: process.env.TAVORIN_CHROMIUM || '/usr/bin/chromium' });
  const offMachine = [];
  try {
    const context = await browser.newContext({ acceptDownloads: true });
    context.on('request', (request) => {
      if (!/^(file|blob|data):/.test(request.url()) && !allow(request.url())) offMachine.push(request.url());
    });
    const ok = await use(context);
    check(offMachine.length === 0, `the page requested ${offMachine.join(', ')}`);
    return ok;
  } finally {
    await browser.close();
  }
}

// The page's controls for the command line's options, and their defaults;
// the preset, the dither and the mode first, since they decide which
// others act (the page sets them in its own order: the preset first).
const defaults = {
  preset: 'drawing', mode: 'monochrome', dither: 'none', format: 'cat', fit: 'stretch', placement: 'window', resample: 'box',
  colours: 'rules', light: 'perceptual', 'threshold-auto': false, threshold: 135, invert: false, tone: false,
  gamma: 1, contrast: 0, brightness: 0, optimise: false, 'store-pict': 'none', name: '', picture: 1, 'max-size': 0,
};

// An option set: the command line's long options and values ({mode:
// 'colour', dither: 'atkinson', setup: false, optimise: true}).
export function cliArgs(set) {
  const args = [];
  for (const [key, value] of Object.entries(set)) {
    if (key === 'setup') args.push(value ? '--setup' : '--no-setup');
    else if (key === 'threshold-auto') args.push('--threshold', 'auto');  // the page's own checkbox
    else if (value === true) args.push(`--${key}`);
    else args.push(`--${key}`, String(value));
  }
  if (!('format' in set)) args.push('--format', 'cat');  // the page's default
  return args;
}

export class PageDriver {
  constructor(page) {
    this.page = page;
    this.errors = [];
    page.on('pageerror', (error) => this.errors.push(error.message));
  }

  static async open(context, url) {
    const driver = new PageDriver(await context.newPage());
    // Bytes cross between the test and the page as base64 text.
    await driver.page.addInitScript(() => {
      globalThis.base64 = (bytes) => {
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return btoa(text);
      };
      globalThis.fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      // What the page's content policy stopped before it became a request.
      globalThis.blocked = [];
      document.addEventListener('securitypolicyviolation', (event) => blocked.push(event.blockedURI));
    });
    await driver.page.goto(url);
    await driver.idle();
    return driver;
  }

  static fileUrl(path) {
    return pathToFileURL(path).href;
  }

  async idle() {
    await this.page.waitForFunction(() => document.body.dataset.state === 'idle', null, { timeout: 60000 });
    check(this.errors.length === 0, `the page threw: ${this.errors.join('; ')}`);
    const blocked = await this.page.evaluate(() => globalThis.blocked);
    check(blocked.length === 0, `the page tried to load ${blocked.join(', ')}`);
  }

  async choose(paths) {
    await this.page.setInputFiles('#files', paths);
    await this.idle();
  }

  // Drops the files on the page as a file manager would: a drop event
  // whose DataTransfer holds them.
  async drop(paths) {
    const files = paths.map((path) => ({ name: basename(path), bytes: readFileSync(path).toString('base64') }));
    const transfer = await this.page.evaluateHandle((list) => {
      const dt = new DataTransfer();
      for (const { name, bytes } of list) dt.items.add(new File([fromBase64(bytes)], name));
      return dt;
    }, files);
    await this.page.dispatchEvent('body', 'dragover', { dataTransfer: transfer });
    await this.page.dispatchEvent('body', 'drop', { dataTransfer: transfer });
    await this.idle();
  }

  // Sets every control that acts to the option set, the others to their
  // defaults, as a user would: one control at a time, only those that
  // differ, until none does.
  async setOptions(set) {
    const p = this.page;
    // With a preset, the controls it sets hold its choices unless the set
    // says otherwise: the page's own table of them, from the core.
    const preset = set.preset && set.preset !== 'drawing'
      ? await p.evaluate(({ preset, mode }) => state.presets[preset][mode], { preset: set.preset, mode: set.mode || 'monochrome' })
      : {};
    const wanted = { ...defaults, ...preset, setup: (set.format || defaults.format) === 'cat', ...set };
    for (let changes = 0; changes < 40; changes++) {
      const controls = await p.evaluate(() => [...document.querySelectorAll('[data-option]')].map((el) => ({
        key: el.dataset.option, id: el.id, type: el.type, value: el.value, checked: el.checked, enabled: !el.disabled,
      })));
      const change = controls.find(({ key, type, value, checked, enabled }) => {
        if (!enabled || !(key in wanted)) return false;
        if (type === 'radio') return value === String(wanted[key]) && !checked;
        if (type === 'checkbox') return checked !== Boolean(wanted[key]);
        return value !== String(wanted[key]);
      });
      if (!change) break;
      const { key, id, type } = change;
      if (type === 'radio') await p.check(`input[name=${key}][value="${wanted[key]}"]`);
      else if (type === 'checkbox') await p.setChecked(`#${id}`, Boolean(wanted[key]));
      else if (type.startsWith('select')) await p.selectOption(`#${id}`, String(wanted[key]));
      else await p.fill(`#${id}`, String(wanted[key]));
    }
    await this.idle();
  }

  async message() {
    return (await this.page.locator('#message').textContent()).trim();
  }

  // The file the download button gives: {name, bytes}.
  async download() {
    const [download] = await Promise.all([this.page.waitForEvent('download'), this.page.click('#download')]);
    return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
  }

  // A canvas's pixels, RGBA.
  async canvas(id) {
    return Buffer.from(await this.page.evaluate((canvasId) => {
      const c = document.getElementById(canvasId);
      return base64(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
    }, id), 'base64');
  }

  // A PNG's pixels as this browser decodes it, RGBA.
  async decodePng(bytes) {
    const { width, pixels } = await this.page.evaluate(async (png) => {
      const bitmap = await createImageBitmap(new Blob([fromBase64(png)]),
        { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      return { width: bitmap.width, pixels: base64(context.getImageData(0, 0, bitmap.width, bitmap.height).data) };
    }, bytes.toString('base64'));
    return { width, pixels: Buffer.from(pixels, 'base64') };
  }

  // The picture file's pixels as the page decodes them, written as a PNG
  // (lossless), so that the command line can be given the same pixels.
  async decodedAsPng(path) {
    const png = await this.page.evaluate(async (bytes) => {
      const bitmap = await createImageBitmap(new Blob([fromBase64(bytes)]), {
        colorSpaceConversion: 'none', premultiplyAlpha: 'none', imageOrientation: 'from-image',
      });
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      canvas.getContext('2d').drawImage(bitmap, 0, 0);
      return base64(new Uint8Array(await (await canvas.convertToBlob({ type: 'image/png' })).arrayBuffer()));
    }, readFileSync(path).toString('base64'));
    return Buffer.from(png, 'base64');
  }
}

// Runs tavorin-convert; returns its standard error, throws on failure.
export function convert(program, args) {
  try {
    return execFileSync(program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (error) {
    throw new Error(`tavorin-convert ${args.join(' ')} failed: ${error.stderr}`);
  }
}

// Where the two first differ, for a message.
export function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) if (a[i] !== b[i]) return `at byte ${i} (${a.length} and ${b.length} bytes)`;
  return a.length === b.length ? null : `in length (${a.length} and ${b.length} bytes)`;
}

export function sameBytes(actual, expected, what) {
  const where = firstDifference(actual, expected);
  check(where === null, `${what} differs from tavorin-convert's ${where}`);
}

export { join, writeFileSync, mkdirSync, readFileSync, basename };
