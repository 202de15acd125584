'use strict';
// Appended by bench/web-page.mjs to the page's own worker source (the core's
// module and web/worker.js), in place of the page's message handler: times
// each stage of a picture's way to its program in the worker, as the page
// runs them, and the core's frame on pixels already in its heap, which is
// the work the native bench_stages times on the same pixels.
//   in:  {file, runs}
//   out: {stages: {name: [ms, ...]}, bytes (the CAT file), rgba, width, height}
self.onmessage = async ({ data: { file, runs } }) => {
  const core = await corePromise;
  const stages = {};
  const time = (name, start) => (stages[name] ||= []).push(performance.now() - start);
  const options = { format: 'cat' };
  let bytes, rgba, width, height;
  for (let run = 0; run < runs; run++) {
    let start = performance.now();
    const bitmap = await createImageBitmap(file, {
      colorSpaceConversion: 'none', premultiplyAlpha: 'none', imageOrientation: 'from-image',
    });
    time('decode', start);
    width = bitmap.width; height = bitmap.height;

    // The worker's frameOf, its parts timed apart.
    const strip = Math.max(1, Math.min(height, Math.floor((4 << 20) / (4 * width))));
    const canvas = new OffscreenCanvas(width, strip);
    const context = canvas.getContext('2d', { willReadFrequently: true });
    const at = core._malloc(4 * width * strip);
    const frame = new core.Frame(width, height, 'stretch', 'box');
    let read = 0, copy = 0, resample = 0;
    for (let y = 0; y < height; y += strip) {
      const rows = Math.min(strip, height - y);
      let t = performance.now();
      context.clearRect(0, 0, width, strip);
      context.drawImage(bitmap, 0, y, width, rows, 0, 0, width, rows);
      const pixels = context.getImageData(0, 0, width, rows).data;
      read += performance.now() - t;
      t = performance.now();
      core.HEAPU8.set(pixels, at);
      copy += performance.now() - t;
      t = performance.now();
      frame.addRows(at, rows);
      resample += performance.now() - t;
    }
    start = performance.now();
    frame.finish();
    resample += performance.now() - start;
    core._free(at);
    (stages['read pixels (drawImage, getImageData)'] ||= []).push(read);
    (stages['copy into the heap'] ||= []).push(copy);
    (stages['frame (in strips)'] ||= []).push(resample);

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
    const alone = new core.Frame(width, height, 'stretch', 'box');
    alone.addRows(all, height);
    alone.finish();
    time('frame (from the heap)', start);
    start = performance.now();
    const again = core.convert(alone, options, 'PHOTO', 0, 1);
    time('convert (again)', start);
    alone.delete();
    core._free(all);
    if (again.bytes.length !== bytes.length || again.bytes.some((b, i) => b !== bytes[i]))
      throw new Error('the frame in strips and the frame at once give different programs');

    // The worker's own path, as the page takes it.
    start = performance.now();
    const picture = { bitmap, frames: new Map() };
    const own = frameOf(core, picture, 'stretch', 'box');
    core.convert(own, options, 'PHOTO', 0, 1);
    time("the worker's frameOf and convert", start);
    own.delete();
    bitmap.close();
  }
  const buffer = rgba.buffer;
  self.postMessage({ stages, bytes, rgba: buffer, width, height }, [buffer]);
};
