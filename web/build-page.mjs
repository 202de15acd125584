// Writes tavorin.html: the page with its styles, its script and the worker's
// source (the core's module, then worker.js) inlined, so that it is one
// file that requests nothing.
//   node build-page.mjs WEB-SOURCE-DIR MODULE.js OUTPUT.html
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [source, module, output] = process.argv.slice(2);
const read = (name) => readFileSync(join(source, name), 'utf8');

// Inlined text must not end its element early.
function inline(tag, attributes, text, what) {
  if (new RegExp(`</${tag}`, 'i').test(text)) throw new Error(`${what} holds </${tag}: it cannot be inlined`);
  return `<${tag}${attributes}>\n${text}\n</${tag}>`;
}

const parts = {
  styles: inline('style', '', read('page.css'), 'page.css'),
  // Not run by the page: the worker is made from its text.
  worker: inline('script', ' type="text/plain" id="worker-source"',
    `${readFileSync(module, 'utf8')}\n${read('worker.js')}`, 'the worker'),
  script: inline('script', '', `${read('messages.js')}\n${read('page.js')}`, 'the page script'),
};
let page = read('page.html');
for (const [name, text] of Object.entries(parts)) {
  const mark = `<!--@${name}@-->`;
  if (!page.includes(mark)) throw new Error(`page.html has no ${mark}`);
  page = page.replace(mark, () => text);
}
writeFileSync(output, page);
