// Every download of the page against tavorin-convert, on the corpus and a
// table of option sets in both modes, and the preview canvases against the
// command line's preview PNG. The pictures are shared out in shards
// (--shard K --shards N), one browser each.
//   node bytes.mjs --page tavorin.html --convert tavorin-convert --source REPO --work DIR [--shard K --shards N]
import { makeCorpus } from './corpus.mjs';
import {
  PageDriver, check, cliArgs, convert, join, mkdirSync, parseArgs, readFileSync, runCases, sameBytes, withBrowser,
  writeFileSync,
} from './harness.mjs';

const optionSets = [
  { format: 'text' },
  {},
  { mode: 'colour', format: 'text' },
  { mode: 'colour' },
  { dither: 'atkinson', format: 'text' },
  { dither: 'floyd-steinberg' },
  { mode: 'colour', dither: 'atkinson' },
  { mode: 'colour', dither: 'floyd-steinberg', format: 'text' },
  { mode: 'colour', colours: 'nearest', format: 'text' },
  { threshold: 100, invert: true, format: 'text' },
  { fit: 'cover', placement: 'screen' },
  { mode: 'colour', fit: 'contain', resample: 'nearest', format: 'text' },
  { optimise: true, format: 'text' },
  { mode: 'colour', optimise: true, dither: 'atkinson' },
  { setup: false },
  { mode: 'colour', setup: true, format: 'text', placement: 'screen' },
  { name: 'HELLO2', mode: 'colour', fit: 'cover' },
  { tone: 'auto', dither: 'floyd-steinberg', light: 'linear', format: 'text' },
  { mode: 'colour', gamma: 1.6, contrast: 25, brightness: -10 },
  { 'threshold-auto': true, format: 'text' },
  { mode: 'colour', dither: 'search' },
  { 'store-pict': 2, optimise: true, format: 'text' },
  { preset: 'photo' },
  { preset: 'photo', mode: 'colour', format: 'text' },
  { preset: 'photo', dither: 'none', threshold: 120, fit: 'contain' },
  { preset: 'photo', mode: 'colour', dither: 'floyd-steinberg', 'max-size': 4000 },
  { format: 'picture' },
  { format: 'picture', picture: 4, mode: 'colour', dither: 'atkinson' },
  // The largest size target, the command line's, past what a 32-bit size holds.
  { mode: 'colour', dither: 'atkinson', 'max-size': 4294967296, format: 'text' },
];
// The option sets whose preview is compared too.
const previewSets = new Set([1, 6, 11, 23, 26]);
const only = process.env.TAVORIN_ONLY ? new RegExp(process.env.TAVORIN_ONLY) : null;

const args = parseArgs();
const shard = Number(args.shard || 0), shards = Number(args.shards || 1);
const pictures = makeCorpus(args.source, args.work).filter((p, i) => i % shards === shard && (!only || only.test(p.name)));
const stem = (name) => name.replace(/\.[^.]*$/, '');

const ok = await withBrowser(async (context) => {
  const page = await PageDriver.open(context, PageDriver.fileUrl(args.page));
  const cases = [];
  pictures.forEach((picture, index) => {
    const by = index % 2 ? 'drop' : 'file button';
    cases.push([`${picture.name} (${by}; ${picture.exact ? 'the file itself' : 'its decoded pixels'})`, async () => {
      // The command line is given the file, or the pixels the browser
      // decoded from it, under the same name.
      let input = picture.path;
      if (!picture.exact) {
        mkdirSync(join(args.work, 'decoded'), { recursive: true });
        input = join(args.work, 'decoded', `${stem(picture.name)}.png`);
        writeFileSync(input, await page.decodedAsPng(picture.path));
      }
      if (by === 'drop') await page.drop([picture.path]);
      else await page.choose([picture.path]);
      check(await page.message() === '', `the page says: ${await page.message()}`);

      for (const [i, set] of optionSets.entries()) {
        const what = `${JSON.stringify(set)}`;
        await page.setOptions(set);
        const got = await page.download();
        const extension = set.format === 'text' ? 'txt' : 'cat';
        check(got.name === `${stem(picture.name)}.${extension}`, `${what}: downloaded as ${got.name}`);
        const out = join(args.work, `out-${stem(picture.name)}-${i}.${extension}`);
        const preview = previewSets.has(i) ? join(args.work, `preview-${stem(picture.name)}-${i}.png`) : null;
        convert(args.convert, [...cliArgs(set), '-q', '-f', '-o', out, ...(preview ? ['-p', preview] : []), input]);
        sameBytes(got.bytes, readFileSync(out), `${what}: the download`);
        if (preview) await checkPreview(page, readFileSync(preview), what);
      }
    }]);
  });
  return runCases(cases);
});
process.exit(ok ? 0 : 1);

// The 2x canvas is the command line's preview pixel for pixel; the 4x one
// is the same, each pixel doubled.
async function checkPreview(page, png, what) {
  const expected = await page.decodePng(png);
  check(expected.width === 256, `${what}: the preview PNG is ${expected.width} wide`);
  const twice = await page.canvas('preview2');
  sameBytes(twice, expected.pixels, `${what}: the 2x preview`);
  const four = await page.canvas('preview4');
  for (let y = 0; y < 256; y++)
    for (let x = 0; x < 512; x++)
      for (let k = 0; k < 4; k++)
        if (four[(y * 512 + x) * 4 + k] !== twice[((y >> 1) * 256 + (x >> 1)) * 4 + k])
          throw new Error(`${what}: the 4x preview differs from the 2x at (${x}, ${y})`);
}
