'use strict';
// Appended by bench/web-page.mjs to the page's own worker source (the core's
// module and web/worker.js), in place of the page's message handler: times
// each stage of a picture's way to its program in the worker: the pixels
// read through a canvas, and by WebCodecs where the browser offers it (the
// page takes that way for an opaque picture), and the core's frame on pixels
// already in its heap, which is the work the native bench_stages times on
// the same pixels. The pixels go into the frame by the worker's own frameOf,
// told the time of each stage through its hook.
//   in:  {file, runs}
//   out: {stages: {name: [ms, ...]}, bytes (the CAT file), rgba, width, height}
const same = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

// The worker's frameOf on a picture of its own (so that nothing is cached),
// its stages summed over the strips; `byCanvas` reads the pixels through a
// canvas even where the page would take WebCodecs.
async function timedFrame(core, bitmap, byCanvas) {
  const sums = {};
  const pageWay = opaqueVideoFrame;
  if (byCanvas) opaqueVideoFrame = () => null;
  try {
    const frame = await frameOf(core, { bitmap, frames: new Map() }, 'stretch', 'box',
      (stage, ms) => { sums[stage] = (sums[stage] || 0) + ms; });
    return { frame, sums };
  } finally {
    opaqueVideoFrame = pageWay;
  }
}

self.onmessage = async ({ data: { file, runs } }) => {
  const core = await corePromise;
  const stages = {};
  const record = (name, ms) => (stages[name] ||= []).push(ms);
  const time = (name, start) => record(name, performance.now() - start);
  const options = { format: 'cat' };
  let bytes, rgba, width, height;
  for (let run = 0; run < runs; run++) {
    let start = performance.now();
    const bitmap = await createImageBitmap(file, {
      colorSpaceConversion: 'none', premultiplyAlpha: 'none', imageOrientation: 'from-image',
    });
    time('decode', start);
    width = bitmap.width; height = bitmap.height;

    // The worker's frameOf, its stages timed apart: by a canvas, then by
    // WebCodecs when the page takes it (no canvas read is told).
    const canvas = await timedFrame(core, bitmap, true);
    const frame = canvas.frame;
    record('canvas: read pixels (drawImage, getImageData)', canvas.sums.read);
    record('canvas: copy into the heap', canvas.sums.copy);
    record('canvas: frame (in strips)', canvas.sums.frame);
    const video = await timedFrame(core, bitmap, false);
    if (!video.sums.read) {
      record('WebCodecs: copy into the heap', video.sums.copy);
      record('WebCodecs: frame (in strips)', video.sums.frame);
      const other = core.convert(video.frame, options, 'PHOTO', 0, 1).bytes;
      if (!same(other, core.convert(frame, options, 'PHOTO', 0, 1).bytes))
        throw new Error('the frames by canvas and by WebCodecs give different programs');
    }
    video.frame.delete();

    start = performance.now();
    const result = core.convert(frame, options, 'PHOTO', 0, 1);
    time('convert', start);
    frame.delete();
    bytes = result.bytes;

    // The whole picture in the heap at once, then the core alone.
    if (!rgba) {
      const whole = new OffscreenCanvas(width, height).getContext('2d', { willReadFrequently: true });
      whole.drawImage(bitmap, 0, 0);
      rgba = whole.getImageData(0, 0, width, height).data;
    }
    const all = core._malloc(rgba.length);
    core.HEAPU8.set(rgba, all);
    start = performance.now();
    const alone = new core.Frame(width, height, 'stretch', 'box', 'rgba');
    alone.addRows(all, height);
    alone.finish();
    time('frame (from the heap)', start);
    start = performance.now();
    const again = core.convert(alone, options, 'PHOTO', 0, 1);
    time('convert (again)', start);
    alone.delete();
    core._free(all);
    if (!same(again.bytes, bytes))
      throw new Error('the frame in strips and the frame at once give different programs');

    // The worker's own path, as the page takes it.
    start = performance.now();
    const picture = { bitmap, frames: new Map() };
    const own = await frameOf(core, picture, 'stretch', 'box');
    core.convert(own, options, 'PHOTO', 0, 1);
    time("the worker's frameOf and convert", start);
    own.delete();
    bitmap.close();
  }
  const buffer = rgba.buffer;
  self.postMessage({ stages, bytes, rgba: buffer, width, height }, [buffer]);
};
