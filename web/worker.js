'use strict';
// The conversion, off the page's thread: decodes the pictures, keeps each
// one and its frames, and converts on request. It follows the module's
// script (createTavorinCore) in one worker source.

// Sides and areas past these are refused from the header, before any pixel
// is decoded: a tab has far less memory than the command line's decoder.
const kMaxSide = 32767;
const kMaxMegapixels = 50;
// What the header reader sees of a file: enough for a JPEG's frame header
// behind its metadata.
const kHeadBytes = 1 << 20;
// The browser decodes these; the others are refused with their name.
const kDecoded = new Set(['BMP', 'PNG', 'JPEG', 'GIF', 'WEBP']);

const corePromise = createTavorinCore();
// What the page takes from the core once: the calculator's ceilings and
// the presets' choices in each mode, for its controls.
corePromise.then((core) => {
  const presets = {};
  for (const preset of ['drawing', 'photo'])
    presets[preset] = { monochrome: core.presetOptions(preset, 'monochrome'), colour: core.presetOptions(preset, 'colour') };
  self.postMessage({ type: 'ready', ceilings: core.ceilings(), presets });
});
const pictures = new Map();  // id -> {bitmap, frames: Map('fit/resample' -> Frame)}
let queue = Promise.resolve();

self.onmessage = ({ data }) => {
  queue = queue.then(() => handle(data)).catch((error) => {
    self.postMessage({ type: 'failed', id: data.id, seq: data.seq, message: String(error && error.message || error) });
  });
};

async function handle(request) {
  const core = await corePromise;
  if (request.type === 'open') self.postMessage(await open(core, request));
  else if (request.type === 'convert') self.postMessage(await convert(core, request));
  else if (request.type === 'forget') forget(request.ids);
}

function withHeap(core, bytes, use) {
  const at = core._malloc(Math.max(bytes.length, 1));
  try {
    core.HEAPU8.set(bytes, at);
    return use(at);
  } finally {
    core._free(at);
  }
}

// {type: 'opened', id, width, height} or {type: 'refused', id, reason, ...}.
async function open(core, { id, file }) {
  const refused = (reason, extra) => ({ type: 'refused', id, reason, ...extra });
  if (file.size === 0) return refused('empty');
  const head = new Uint8Array(await file.slice(0, kHeadBytes).arrayBuffer());
  const header = withHeap(core, head, (at) => core.sniff(at, head.length));
  if (!header.format) return refused('not-picture');
  if (!kDecoded.has(header.format)) return refused('unsupported', { format: header.format });
  if (!header.width || !header.height) return refused('damaged');
  const tooLarge = (w, h) => w > kMaxSide || h > kMaxSide || w * h > kMaxMegapixels * 1e6;
  if (tooLarge(header.width, header.height))
    return refused('too-large', { width: header.width, height: header.height, max: kMaxMegapixels });

  let bitmap;
  try {
    // The stored pixels as they are: no colour management, no
    // premultiplied alpha; a JPEG turned as its EXIF orientation says.
    bitmap = await createImageBitmap(file, {
      colorSpaceConversion: 'none', premultiplyAlpha: 'none', imageOrientation: 'from-image',
    });
  } catch (error) {
    return refused('damaged');
  }
  if (tooLarge(bitmap.width, bitmap.height)) {
    bitmap.close();
    return refused('too-large', { width: bitmap.width, height: bitmap.height, max: kMaxMegapixels });
  }
  pictures.set(id, { bitmap, frames: new Map() });
  return { type: 'opened', id, width: bitmap.width, height: bitmap.height };
}

function forget(ids) {
  for (const id of ids) {
    const picture = pictures.get(id);
    if (!picture) continue;
    picture.bitmap.close();
    for (const frame of picture.frames.values()) frame.delete();
    pictures.delete(id);
  }
}

// The picture's pixels as WebCodecs gives them, when the browser offers it
// and the picture is opaque: the browser's own layout, copied straight into
// the core's heap with no canvas in between. Null otherwise.
function opaqueVideoFrame(bitmap) {
  if (typeof VideoFrame !== 'function') return null;  // WebCodecs needs a secure context
  try {
    const video = new VideoFrame(bitmap, { timestamp: 0 });
    if (video.format === 'BGRX' && video.codedWidth === bitmap.width && video.codedHeight === bitmap.height) return video;
    video.close();
  } catch (error) {
    // No frame of this bitmap: the canvas reads it.
  }
  return null;
}

// The picture in the frame for this fit and resampling, made from its
// pixels in strips so that a large photo needs no second full copy. When
// `time` is given, time(stage, ms) is told each strip's stages as they end:
// 'read' (the canvas's pixels), 'copy' (into the heap) and 'frame' (the
// core's work, its finish included).
async function frameOf(core, picture, fit, resample, time) {
  const key = `${fit}/${resample}`;
  let frame = picture.frames.get(key);
  if (frame) return frame;
  const { bitmap } = picture;
  const width = bitmap.width, height = bitmap.height;
  const strip = Math.max(1, Math.min(height, Math.floor((4 << 20) / (4 * width))));
  const video = opaqueVideoFrame(bitmap);
  let context = null;
  if (!video) {
    const canvas = new OffscreenCanvas(width, strip);
    context = canvas.getContext('2d', { willReadFrequently: true });
  }
  const at = core._malloc(4 * width * strip);
  frame = new core.Frame(width, height, fit, resample, video ? 'bgrx' : 'rgba');
  let last = time && performance.now();
  const lap = time ? (stage) => { const now = performance.now(); time(stage, now - last); last = now; } : () => {};
  try {
    for (let y = 0; y < height; y += strip) {
      const rows = Math.min(strip, height - y);
      if (video) {
        // Nothing else runs in this worker meanwhile, so the heap cannot grow.
        await video.copyTo(core.HEAPU8.subarray(at, at + 4 * width * rows), { rect: { x: 0, y, width, height: rows } });
      } else {
        context.clearRect(0, 0, width, strip);
        context.drawImage(bitmap, 0, y, width, rows, 0, 0, width, rows);
        const pixels = context.getImageData(0, 0, width, rows).data;
        lap('read');
        core.HEAPU8.set(pixels, at);
      }
      lap('copy');
      frame.addRows(at, rows);
      lap('frame');
    }
    frame.finish();
    lap('frame');
  } catch (error) {
    frame.delete();
    throw error;
  } finally {
    core._free(at);
    if (video) video.close();
  }
  picture.frames.set(key, frame);
  return frame;
}

// {type: 'converted', seq, programs: [{name, bytes, statements, storedSize}],
// preview, nothingFits} for the pictures `ids` with the page's options; the
// preview is the selected picture's. An error in the options gives {error:
// {word, pictures, first}}. In a CAT file the pictures are one album.
async function convert(core, { seq, ids, names, selected, options }) {
  const album = options.format !== 'text' && ids.length > 1;
  const count = album ? ids.length : 1;
  const checked = core.checkOptions(options, count);
  if (checked.error) {
    const first = options.format === 'picture' ? options.picture || 1 : options['store-pict'];
    return { type: 'converted', seq, error: { word: checked.error, pictures: count, first } };
  }
  const programNames = core.albumNames(names, options.name || '');
  const programs = [];
  let preview = null, nothingFits = false;
  for (const [i, id] of ids.entries()) {
    const frame = await frameOf(core, pictures.get(id), checked.fit, checked.resample);
    const result = core.convert(frame, options, programNames[i], album ? i : 0, count);
    if (id === selected) preview = result.preview;
    nothingFits = nothingFits || result.nothingFits;
    programs.push({ name: programNames[i], bytes: result.bytes, statements: result.statements, storedSize: result.storedSize });
  }
  return { type: 'converted', seq, programs, preview, nothingFits };
}
