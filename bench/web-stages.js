'use strict';
// Appended by bench/web-page.mjs to the page's own worker source (the core's
// module and web/worker.js), in place of the page's message handler: times
// each stage of a picture's way to its program in the worker: the pixels
// read through a canvas, and by WebCodecs where the browser offers it (the
// page takes that way for an opaque picture), and the core's frame on pixels
// already in its heap, which is the work the native bench_stages times on
// the same pixels.
//   in:  {file, runs}
//   out: {stages: {name: [ms, ...]}, bytes (the CAT file), rgba, width, height}
const same = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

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
    const frame = new core.Frame(width, height, 'stretch', 'box', 'rgba');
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
    (stages['canvas: read pixels (drawImage, getImageData)'] ||= []).push(read);
    (stages['canvas: copy into the heap'] ||= []).push(copy);
    (stages['canvas: frame (in strips)'] ||= []).push(resample);

    // The same by WebCodecs, straight into the heap, when the page takes it.
    const video = opaqueVideoFrame(bitmap);
    if (video) {
      const into = core._malloc(4 * width * strip);
      const byVideo = new core.Frame(width, height, 'stretch', 'box', 'bgrx');
      let copied = 0;
      resample = 0;
      for (let y = 0; y < height; y += strip) {
        const rows = Math.min(strip, height - y);
        let t = performance.now();
        await video.copyTo(core.HEAPU8.subarray(into, into + 4 * width * rows), { rect: { x: 0, y, width, height: rows } });
        copied += performance.now() - t;
        t = performance.now();
        byVideo.addRows(into, rows);
        resample += performance.now() - t;
      }
      start = performance.now();
      byVideo.finish();
      resample += performance.now() - start;
      core._free(into);
      video.close();
      (stages['WebCodecs: copy into the heap'] ||= []).push(copied);
      (stages['WebCodecs: frame (in strips)'] ||= []).push(resample);
      const other = core.convert(byVideo, options, 'PHOTO', 0, 1).bytes;
      byVideo.delete();
      if (!same(other, core.convert(frame, options, 'PHOTO', 0, 1).bytes))
        throw new Error('the frames by canvas and by WebCodecs give different programs');
    }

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
