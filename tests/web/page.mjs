// The page as a user meets it: its languages, labels and keyboard, bad
// files, an album, and the same page served over http.
//   node page.mjs --page tavorin.html --convert tavorin-convert --readback tavorin-cat-readback --source REPO --work DIR
import { execFileSync } from 'node:child_process';
import { copyFileSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { deflateSync } from 'node:zlib';
import { PageDriver, check, convert, join, parseArgs, runCases, sameBytes, withBrowser } from './harness.mjs';

const args = parseArgs();
const url = PageDriver.fileUrl(args.page);
const sample = join(args.source, 'examples/sample.bmp');

// A PNG of width x height, one bit a pixel, every pixel black.
function png(width, height) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([1, 0, 0, 0, 0], 8);
  const row = Buffer.alloc(1 + Math.ceil(width / 8));
  const rows = Buffer.alloc(row.length * height);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

function crc32(bytes) {
  let crc = ~0;
  for (const b of bytes) {
    crc ^= b;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

const file = (name, bytes) => {
  const path = join(args.work, name);
  writeFileSync(path, bytes);
  return path;
};

// The screen's colour codes as the 2x preview shows them, rows 1 to 63.
async function previewCells(page) {
  const pixels = await page.canvas('preview2');
  const colours = ['191,191,191', '0,64,128', '0,128,0', '255,128,64'];
  let cells = '';
  for (let y = 0; y < 63; y++)
    for (let x = 0; x < 127; x++) {
      const at = (2 * y * 256 + 2 * x) * 4;
      cells += colours.indexOf(`${pixels[at]},${pixels[at + 1]},${pixels[at + 2]}`);
    }
  return cells;
}

async function noDownload(page, what) {
  check(await page.page.locator('#download').isDisabled(), `${what}: the download button is enabled`);
}

const ok = await withBrowser(async (context) => {
  const cases = [
    ['opens from file:// in French and switches to English and back', async () => {
      const page = await PageDriver.open(context, url);
      const heading = () => page.page.locator('h1').textContent();
      check(await page.page.getAttribute('html', 'lang') === 'fr', 'the page is not French at first');
      check((await heading()).startsWith('Tavorin : une image'), `the heading is ${await heading()}`);
      await page.page.click('#language');
      check(await page.page.getAttribute('html', 'lang') === 'en', 'the switch gives no English');
      check((await heading()).startsWith('Tavorin: a picture'), `the heading is ${await heading()}`);
      await page.choose([sample]);
      check((await page.page.locator('#statements').textContent()).endsWith('statements'), 'figures not in English');
      await page.page.click('#language');
      check((await page.page.locator('#statements').textContent()).endsWith('instructions'), 'figures not in French');
    }],

    ['every control has a label and the keyboard reaches it', async () => {
      const page = await PageDriver.open(context, url);
      await page.choose([sample, join(args.source, 'tests/data/bmpsuite/good/rgb24.bmp')]);
      const controls = await page.page.evaluate(() => [...document.querySelectorAll('input, select, button')]
        .filter((el) => !el.disabled && !el.closest('[hidden]'))
        .map((el) => {
          const label = el.getAttribute('aria-label') ||
            [...(el.labels || [])].map((l) => l.textContent).join(' ') ||
            (el.type === 'radio' ? el.closest('label')?.textContent : '') ||
            (el.tagName === 'BUTTON' ? el.textContent : '');
          return { key: el.id || `${el.name}=${el.value}`, label: label.trim() };
        }));
      const unlabelled = controls.filter((c) => !c.label).map((c) => c.key);
      check(unlabelled.length === 0, `controls without a label: ${unlabelled.join(', ')}`);
      // Tab reaches every control; a radio group is one stop, its
      // buttons reached with the arrows.
      const reached = new Set();
      for (let i = 0; i < 3 * controls.length; i++) {
        await page.page.keyboard.press('Tab');
        const key = await page.page.evaluate(() => {
          const el = document.activeElement;
          return el.id || (el.name ? `${el.name}=` : el.tagName);
        });
        reached.add(key);
      }
      const missed = controls.map((c) => (c.key.includes('=') ? `${c.key.split('=')[0]}=` : c.key))
        .filter((key) => !reached.has(key));
      check(missed.length === 0, `Tab never reaches ${[...new Set(missed)].join(', ')}`);
      await page.page.focus('input[name=mode][value=monochrome]');
      await page.page.keyboard.press('ArrowDown');
      await page.idle();
      check(await page.page.isChecked('input[name=mode][value=colour]'), 'the arrow does not choose Colour');
    }],

    ['a bad file is told in one line, nothing is downloaded and the next picture converts', async () => {
      const whole = join(args.work, 'whole.png');
      execFileSync('gm', ['convert', join(args.source, 'bench/photos/chelsea.jpg'), '-resize', '127x63!', whole]);
      const half = readFileSync(whole).subarray(0, readFileSync(whole).length / 2);
      const jpeg = readFileSync(join(args.source, 'bench/photos/chelsea.jpg'));
      const bad = [
        ['notes.txt', Buffer.from('This is not a picture.\n'), /ce n’est pas une image/],
        ['cut.png', half, /abîmé/],
        ['empty.png', Buffer.alloc(0), /vide/],
        ['huge.png', png(20000, 20000), /20.000 × 20.000 pixels, trop grande/],
        ['cut.jpg', jpeg.subarray(0, 400), /abîmé/],
      ];
      const page = await PageDriver.open(context, url);
      for (const [name, bytes, expected] of bad) {
        await page.page.reload();
        await page.idle();
        await page.choose([file(name, bytes)]);
        const message = await page.message();
        check(expected.test(message) && message.startsWith(name) && !message.includes('\n'),
          `${name}: the page says "${message}"`);
        await noDownload(page, name);
        await page.choose([sample]);
        check(await page.message() === '', `after ${name} the page says "${await page.message()}"`);
        const got = await page.download();
        check(got.name === 'sample.cat', `after ${name} the download is ${got.name}`);
      }
    }],

    ['an album of 3 is one CAT file that the reader reads back as the previews show', async () => {
      const dir = join(args.work, 'album');
      execFileSync('mkdir', ['-p', dir]);
      const pictures = [join(dir, 'house.bmp'), join(dir, 'house.png'), join(dir, 'holiday in summer.bmp')];
      copyFileSync(sample, pictures[0]);
      execFileSync('gm', ['convert', join(args.source, 'bench/photos/rocket.jpg'), '-resize', '127x63!', pictures[1]]);
      execFileSync('gm', ['convert', join(args.source, 'bench/photos/chelsea.jpg'), '-resize', '127x63!',
        `BMP3:${pictures[2]}`]);
      const page = await PageDriver.open(context, url);
      await page.drop(pictures);
      await page.setOptions({ mode: 'colour' });
      const got = await page.download();
      check(got.name === 'album.cat', `the album is downloaded as ${got.name}`);
      const expected = join(args.work, 'album.cat');
      convert(args.convert, ['--format', 'cat', '--mode', 'colour', '-q', '-o', expected, ...pictures]);
      sameBytes(got.bytes, readFileSync(expected), 'the album');
      const records = execFileSync(args.readback, [file('page-album.cat', got.bytes)], { encoding: 'utf8' })
        .trim().split('\n').map((line) => line.split(' '));
      check(records.map((r) => r[0]).join(',') === 'HOUSE,HOUSE2,HOLIDAYI', `records ${records.map((r) => r[0])}`);
      for (const [i, [name, cells]] of records.entries()) {
        await page.page.selectOption('#picture-list', { index: i });
        await page.idle();
        check(await previewCells(page) === cells, `${name} read back is not the screen the preview shows`);
      }
    }],

    ['the Images panel lists the names of the pictures chosen', async () => {
      const page = await PageDriver.open(context, url);
      const listed = () => page.page.evaluate(() => ($('picture-list-box').hidden ? null
        : [...$('picture-list').options].map((o) => o.textContent)));
      check(await listed() === null, 'a list is shown before any picture is chosen');
      await page.choose([sample]);
      check(JSON.stringify(await listed()) === '["sample.bmp"]', `one picture listed as ${await listed()}`);
      const rgb24 = join(args.source, 'tests/data/bmpsuite/good/rgb24.bmp');
      await page.drop([rgb24, sample]);
      check(JSON.stringify(await listed()) === '["rgb24.bmp","sample.bmp"]', `two pictures listed as ${await listed()}`);
    }],

    ['the previews show at 2x and 4x, never shrunk, and the 4x whole where the window has room', async () => {
      const page = await PageDriver.open(context, url);
      await page.choose([sample]);
      for (const width of [380, 1280]) {
        await page.page.setViewportSize({ width, height: 800 });
        const shown = await page.page.evaluate(() => ({
          sizes: ['preview2', 'preview4'].map((id) => `${$(id).clientWidth}x${$(id).clientHeight}`).join(' '),
          inView: $('preview4').parentElement.clientWidth >= $('preview4').offsetWidth,
          sideways: document.documentElement.scrollWidth > document.documentElement.clientWidth,
        }));
        check(shown.sizes === '256x128 512x256', `at ${width} px the previews are ${shown.sizes} CSS pixels`);
        check(!shown.sideways, `at ${width} px the page scrolls sideways`);
        if (width === 1280) check(shown.inView, 'at 1280 px the 4x preview is cut');
      }
    }],

    ['the photo preset sets its controls, which follow the mode and can be changed', async () => {
      const page = await PageDriver.open(context, url);
      const photo = join(args.source, 'bench/photos/chelsea.jpg');
      await page.choose([photo]);
      const shown = () => page.page.evaluate(() => ({
        fit: $('fit').value, placement: $('placement').value, dither: $('dither').value, colours: $('colours').value,
        tone: $('tone').checked, optimise: $('optimise').checked,
      }));
      await page.page.selectOption('#preset', 'photo');
      await page.idle();
      const mono = await shown();
      // The option's text stays short; what it does is told on the line below.
      const hint = () => page.page.evaluate(() => [$('preset').selectedOptions[0].textContent, $('preset-hint').textContent]);
      const [label, told] = await hint();
      check(label === 'Photo' && told.startsWith('Remplir'), `the preset reads ${label} / ${told}`);
      check(JSON.stringify(mono) === JSON.stringify({ fit: 'cover', placement: 'screen', dither: 'floyd-steinberg',
        colours: 'rules', tone: true, optimise: true }), `Photo shows ${JSON.stringify(mono)}`);
      await page.page.check('input[name=mode][value=colour]');
      await page.idle();
      const colour = await shown();
      check(colour.dither === 'atkinson' && colour.colours === 'nearest', `in Colour Photo shows ${JSON.stringify(colour)}`);
      const expected = (name, extra) => {
        const out = join(args.work, name);
        convert(args.convert, ['--format', 'cat', '--preset', 'photo', '--mode', 'colour', ...extra, '-q', '-f', '-o', out, photo]);
        return readFileSync(out);
      };
      sameBytes((await page.download()).bytes, expected('photo.cat', []), 'the photo preset in Colour');
      await page.page.selectOption('#fit', 'contain');
      await page.idle();
      sameBytes((await page.download()).bytes, expected('photo-contain.cat', ['--fit', 'contain']),
        'the photo preset with its fit changed');
      await page.page.selectOption('#preset', 'drawing');
      await page.idle();
      check((await shown()).fit === 'stretch' && !(await shown()).optimise, 'Drawing does not set the defaults back');
    }],

    ['an album stores into the next Picture memories, and past the sixth is refused', async () => {
      const pictures = ['house.bmp', 'rgb24.bmp', 'pal8.bmp'].map((name, i) => {
        const path = join(args.work, name);
        copyFileSync(i ? join(args.source, `tests/data/bmpsuite/good/${name}`) : sample, path);
        return path;
      });
      const readBack = (bytes, name) => execFileSync(args.readback, [file(name, bytes)], { encoding: 'utf8' })
        .trim().split('\n').map((line) => line.split(' '));
      const cases = [
        [{ 'store-pict': 5 }, ['--format', 'cat', '--store-pict', '5'], 'HOUSE:5,RGB24:6'],
        [{ format: 'picture', picture: 4, mode: 'colour' }, ['--format', 'picture', '--picture', '4', '-m', 'colour'],
          'Picture4:4,Picture5:5,Picture6:6'],
      ];
      const page = await PageDriver.open(context, url);
      for (const [set, cli, records] of cases) {
        const count = records.split(',').length;
        await page.choose(pictures.slice(0, count));
        await page.setOptions(set);
        check(await page.message() === '', `${records}: the page says "${await page.message()}"`);
        const got = await page.download();
        check(got.name === 'album.cat', `${records}: downloaded as ${got.name}`);
        const out = join(args.work, `memories-${count}.cat`);
        convert(args.convert, [...cli, '-q', '-f', '-o', out, ...pictures.slice(0, count)]);
        sameBytes(got.bytes, readFileSync(out), `the album ${records}`);
        const read = readBack(got.bytes, `page-memories-${count}.cat`).map(([name, , stored]) => `${name}:${stored}`);
        check(read.join(',') === records, `${records}: read back as ${read.join(',')}`);
      }
      // One picture more than the memories left: refused in the page's
      // words, as the command line refuses it.
      await page.setOptions({ 'store-pict': 5 });
      await page.choose(pictures);
      check(/3 images à partir de la mémoire Picture 5 demandent les mémoires jusqu’à 7/.test(await page.message()),
        `the page says "${await page.message()}"`);
      await noDownload(page, 'past the sixth memory');
      await page.page.click('#language');
      check(/3 pictures from Picture memory 5 on need memories up to 7/.test(await page.message()),
        `in English the page says "${await page.message()}"`);
      await page.setOptions({ format: 'picture', picture: 5 });
      check(/memories up to 7/.test(await page.message()), `picture records: the page says "${await page.message()}"`);
      await noDownload(page, 'picture records past the sixth memory');
    }],

    ['settings that cannot go together, or a program past the size target, are told and not downloaded', async () => {
      const page = await PageDriver.open(context, url);
      await page.choose([sample]);
      await page.setOptions({ invert: true, dither: 'search' });
      check(/Réglages impossibles ensemble : la recherche .* l’inversion/.test(await page.message()),
        `the page says "${await page.message()}"`);
      await noDownload(page, 'invert with the search');
      await page.page.click('#language');
      check(/cannot act together: the search .* inverting/.test(await page.message()),
        `in English the page says "${await page.message()}"`);
      await page.setOptions({ 'max-size': 100 });
      check(/more than the size target of 100: nothing is downloaded/.test(await page.message()),
        `the page says "${await page.message()}"`);
      await noDownload(page, 'past the size target');
      let failed = false;
      try {
        convert(args.convert, ['--format', 'cat', '--max-size', '100', '-q', '-f', '-o', join(args.work, 'small.cat'), sample]);
      } catch {
        failed = true;
      }
      check(failed, 'the command line writes the program past --max-size');
      await page.setOptions({});
      check(await page.message() === '', `with the defaults back the page says "${await page.message()}"`);
      const plain = join(args.work, 'plain.cat');
      convert(args.convert, ['--format', 'cat', '-q', '-f', '-o', plain, sample]);
      sameBytes((await page.download()).bytes, readFileSync(plain), 'the download with the defaults back');
    }],

    ['served over http it works the same, asking for the page alone', async () => {
      const requests = [];
      const server = createServer((request, response) => {
        requests.push(request.url);
        if (request.url !== '/tavorin.html') return response.writeHead(404).end();
        response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(readFileSync(args.page));
      });
      await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
      try {
        const base = `http://127.0.0.1:${server.address().port}`;
        const page = await PageDriver.open(context, `${base}/tavorin.html`);
        await page.choose([sample]);
        const got = await page.download();
        const expected = join(args.work, 'http.cat');
        convert(args.convert, ['--format', 'cat', '-q', '-f', '-o', expected, sample]);
        sameBytes(got.bytes, readFileSync(expected), 'the download over http');
        check(requests.join(',') === '/tavorin.html', `the page asked the server for ${requests.join(', ')}`);
      } finally {
        server.close();
      }
    }],
  ];
  return runCases(cases);
}, { allow: (u) => /^http:\/\/127\.0\.0\.1:\d+\/tavorin\.html$/.test(u) });
process.exit(ok ? 0 : 1);
