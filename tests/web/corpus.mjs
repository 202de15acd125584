// The browser tests' pictures, made from the repository's own (the sample,
// the benchmark photos, the BMP Suite) with GraphicsMagick: every format
// the page reads, the screen's own size and others.
//   exact: the page must write the command line's bytes for the file
//   itself (a 127 x 63 BMP or PNG, a PNG of any size); the others are
//   compared on the pixels the browser decodes from them.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';

const bmpSuite = ['pal1', 'pal1bg', 'pal4', 'pal4rle', 'pal8', 'pal8rle', 'pal8topdown', 'pal8os2', 'rgb16-565',
  'rgb24', 'rgb32'];
const photos = ['astronaut', 'chelsea', 'coffee', 'rocket'];

export function makeCorpus(source, work) {
  const dir = join(work, 'corpus');
  mkdirSync(dir, { recursive: true });
  const pictures = [];
  const gm = (...args) => execFileSync('gm', ['convert', ...args]);
  const add = (name, exact) => {
    pictures.push({ path: join(dir, name), name, exact });
  };

  copyFileSync(join(source, 'examples/sample.bmp'), join(dir, 'sample.bmp'));
  add('sample.bmp', true);
  gm(join(source, 'examples/sample.bmp'), join(dir, 'sample.gif'));
  add('sample.gif', false);
  for (const name of bmpSuite) {
    copyFileSync(join(source, `tests/data/bmpsuite/good/${name}.bmp`), join(dir, `suite-${name}.bmp`));
    add(`suite-${name}.bmp`, false);
  }
  for (const photo of photos) {
    const jpeg = join(source, `bench/photos/${photo}.jpg`);
    copyFileSync(jpeg, join(dir, `${photo}.jpg`));
    add(`${photo}.jpg`, false);
    gm(jpeg, '-resize', '127x63!', join(dir, `${photo}-screen.png`));
    add(`${photo}-screen.png`, true);
    gm(jpeg, '-resize', '127x63!', `BMP3:${join(dir, `${photo}-screen.bmp`)}`);
    add(`${photo}-screen.bmp`, true);
  }
  gm(join(source, 'bench/photos/chelsea.jpg'), join(dir, 'chelsea-photo.png'));
  add('chelsea-photo.png', true);
  gm(join(source, 'bench/photos/coffee.jpg'), '-resize', '90x120!', join(dir, 'coffee-tall.png'));
  add('coffee-tall.png', true);
  gm(join(source, 'bench/photos/rocket.jpg'), '-define', 'webp:lossless=true', join(dir, 'rocket.webp'));
  add('rocket.webp', false);
  return pictures;
}
