'use strict';
// The page: the controls, the pictures, the preview and the downloads. The
// conversion runs in a worker made from the source inlined in the page.

const $ = (id) => document.getElementById(id);
const worker = new Worker(URL.createObjectURL(
  new Blob([$('worker-source').textContent], { type: 'text/javascript' })));

const state = {
  lang: 'fr',
  pictures: [],   // {id, file, name}
  selected: -1,
  nextId: 1,
  seq: 0,         // the latest conversion asked for
  result: null,   // its answer
  message: null,  // [key, ...arguments] of the line shown, to show it again in the other language
  answered: 0,    // the latest conversion answered
  opening: 0,     // pictures being opened
  // From the core once it is loaded: the memory a program may take (the
  // GRAPH 65's practical ceiling, what the 32 KiB models have free), and
  // each preset's choices in each mode.
  ceilings: null,
  presets: null,
};

// Whether the page is still working on what it was asked, for the tests
// and the benchmark that drive it: "busy" or "idle" on the body.
function showBusy() {
  document.body.dataset.state = !state.presets || state.opening || state.answered !== state.seq ? 'busy' : 'idle';
}

function text(key, ...args) {
  const entry = messages[state.lang][key];
  return typeof entry === 'function' ? entry(...args) : entry;
}

function showLanguage() {
  document.documentElement.lang = state.lang;
  document.title = text('title');
  for (const el of document.querySelectorAll('[data-text]')) el.textContent = text(el.dataset.text);
  for (const el of document.querySelectorAll('[data-label]')) el.setAttribute('aria-label', text(el.dataset.label));
  $('language').textContent = text('language');
  $('language').lang = state.lang === 'fr' ? 'en' : 'fr';
  $('language').setAttribute('aria-label', text('languageLabel'));
  $('how-to-steps').innerHTML = text('howToSteps').map((step) => `<li>${step}</li>`).join('');
  showHints();
  showMessage(state.message);
  showResult();
}

// A select's chosen option told in full on the line below it: the options
// themselves stay short enough for a narrow column.
function showHints() {
  for (const hint of document.querySelectorAll('.hint')) {
    const option = document.querySelector(`[aria-describedby="${hint.id}"]`).selectedOptions[0];
    const told = option && option.dataset.hint ? text(option.dataset.hint) : '';
    if (hint.textContent !== told) hint.textContent = told;  // else no new layout
  }
}

function showMessage(message) {
  state.message = message;
  $('message').textContent = message ? text(...message) : '';
}

// ---- Options ---------------------------------------------------------------

function controlValue(el) {
  if (el.type === 'checkbox') return el.checked;
  if (el.type === 'number') return Number(el.value);
  return el.value;
}

// The controls' values, keyed by the command line's long option names.
function controls() {
  const values = {};
  for (const el of document.querySelectorAll('[data-option]')) {
    if (el.type === 'radio' && !el.checked) continue;
    values[el.dataset.option] = controlValue(el);
  }
  return values;
}

// When each conditional control acts, from the other controls' values.
const applies = {
  colour: (v) => v.mode === 'colour' && v.dither === 'none',
  monochrome: (v) => v.mode === 'monochrome',
  rules: (v) => v.dither === 'none' && (v.mode === 'monochrome' || v.colours === 'rules'),
  cat: (v) => v.format === 'cat',
  program: (v) => v.format !== 'picture',
  records: (v) => v.format === 'picture',
  dithered: (v) => v.dither !== 'none',
  manualThreshold: (v) => applies.rules(v) && !v['threshold-auto'],
};

// What the command line takes when an option is not given; with a preset,
// the preset's choices for the picture.
const plain = {
  mode: 'monochrome', fit: 'stretch', placement: 'window', resample: 'box', colours: 'rules', dither: 'none',
  light: 'perceptual', tone: 'none', threshold: 135, invert: false, gamma: 1, contrast: 0, brightness: 0,
  optimise: false, 'store-pict': 'none', picture: '1', name: '', 'max-size': 0, preset: 'drawing',
};

function presetChoices(preset, mode) {
  const choices = { ...state.presets[preset][mode] };
  choices.tone = choices.tone ? 'auto' : 'none';
  return choices;
}

// The options that act, as the command line would be given them: a control
// that does not act (the threshold while dithering, say) is left out, and
// so is one that holds what the command line would take without it.
function options() {
  const values = controls();
  const acting = {};
  for (const el of document.querySelectorAll('[data-option]')) {
    const when = el.closest('[data-when]');
    const acts = !when || applies[when.dataset.when](values);
    if (when) {
      when.classList.toggle('disabled', !acts);
      el.disabled = !acts;
    }
    if (acts) acting[el.dataset.option] = values[el.dataset.option];
  }
  if (acting['threshold-auto']) acting.threshold = 'auto';
  delete acting['threshold-auto'];
  acting.tone = acting.tone ? 'auto' : 'none';
  for (const key of ['threshold', 'gamma', 'contrast', 'brightness', 'picture'])
    if (Number.isNaN(acting[key])) delete acting[key];
  const taken = state.presets ? { ...plain, ...presetChoices(values.preset, values.mode) } : plain;
  for (const key of Object.keys(acting)) if (key in taken && acting[key] === taken[key]) delete acting[key];
  if ('store-pict' in acting) acting['store-pict'] = Number(acting['store-pict']);
  if ('picture' in acting) acting.picture = Number(acting.picture);
  if ('max-size' in acting) acting['max-size'] = Number(acting['max-size']);
  return acting;
}

// The controls a preset chooses, set to its choices in this mode.
function showPreset(preset, mode) {
  const choices = presetChoices(preset, mode);
  for (const [key, value] of Object.entries(choices)) {
    const el = document.querySelector(`[data-option="${key}"]`);
    if (el.type === 'checkbox') el.checked = key === 'tone' ? value === 'auto' : value;
    else el.value = value;
  }
}

// ---- Pictures --------------------------------------------------------------

function stem(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

function refusal(name, answer) {
  switch (answer.reason) {
    case 'empty': return ['refusedEmpty', name];
    case 'not-picture': return ['refusedNotPicture', name];
    case 'unsupported': return ['refusedUnsupported', name, answer.format];
    case 'too-large': return ['refusedTooLarge', name, answer.width, answer.height, answer.max];
    default: return ['refusedDamaged', name];
  }
}

const waiting = new Map();  // request id -> resolve
worker.onmessage = ({ data }) => {
  if (data.type === 'ready') return ready(data);
  if (data.type === 'converted' || (data.type === 'failed' && data.seq)) return converted(data);
  const resolve = waiting.get(data.id);
  waiting.delete(data.id);
  if (resolve) resolve(data);
};

function ready({ ceilings, presets }) {
  state.ceilings = ceilings;
  state.presets = presets;
  showResult();
  showBusy();
}

function ask(request) {
  return new Promise((resolve) => {
    waiting.set(request.id, resolve);
    worker.postMessage(request);
  });
}

// The pictures chosen replace the ones loaded; those the browser cannot
// read are told in one line and left out. When none can be read, the
// pictures loaded stay.
async function openFiles(files) {
  if (!files.length) return;
  showMessage(['loading']);
  state.opening++;
  showBusy();
  const answers = await Promise.all([...files].map((file) => ask({ type: 'open', id: state.nextId++, file })
    .then((answer) => ({ file, answer }))));
  state.opening--;
  showBusy();
  const opened = answers.filter(({ answer }) => answer.type === 'opened');
  const refused = answers.filter(({ answer }) => answer.type !== 'opened');
  showMessage(refused.length ? refusal(refused[0].file.name, refused[0].answer) : null);
  if (refused.length > 1) $('message').textContent = refused.map(({ file, answer }) => text(...refusal(file.name, answer))).join(' ');
  if (!opened.length) return;
  worker.postMessage({ type: 'forget', ids: state.pictures.map((p) => p.id) });
  state.pictures = opened.map(({ file, answer }) => ({ id: answer.id, name: file.name }));
  state.selected = 0;
  const list = $('picture-list');
  list.innerHTML = '';
  for (const picture of state.pictures) list.add(new Option(picture.name));
  list.selectedIndex = 0;
  $('picture-list-box').hidden = false;
  refresh();
}

// ---- Conversion and preview --------------------------------------------------

function refresh() {
  if (!state.pictures.length) {
    options();  // which controls act follows the choices before any picture too
    return showResult();
  }
  const seq = ++state.seq;
  showBusy();
  worker.postMessage({
    type: 'convert', seq, options: options(),
    ids: state.pictures.map((p) => p.id), names: state.pictures.map((p) => p.name),
    selected: state.pictures[state.selected].id,
  });
}

function converted(answer) {
  if (answer.seq !== state.seq) return;
  state.answered = answer.seq;
  state.result = answer.programs ? answer : null;
  const over = overSize(answer);
  if (answer.error) showMessage(['optionError', answer.error]);
  else if (answer.message) showMessage(['failed', answer.message]);
  else if (answer.nothingFits) showMessage(['nothingFits', options()['max-size']]);
  else if (over) showMessage(['overSize', over, options()['max-size']]);
  else if (state.message && ['optionError', 'nothingFits', 'overSize'].includes(state.message[0])) showMessage(null);
  showResult();
  showBusy();
}

function album() {
  return state.result && state.result.programs.length > 1 && options().format !== 'text';
}

// Past the size target, the bytes the file takes on the calculator: as on
// the command line, nothing is then written.
function overSize(answer) {
  const target = options()['max-size'];
  if (!answer.programs || !target) return 0;
  const programs = album() ? answer.programs : [answer.programs[state.selected]];
  const size = programs.reduce((n, p) => n + p.storedSize, 0);
  return size > target ? size : 0;
}

function downloadable() {
  return state.result && !state.result.nothingFits && !overSize(state.result);
}

function shown() {
  if (!state.result) return null;
  if (!album()) return state.result.programs[state.selected] || null;
  const programs = state.result.programs;
  return {
    statements: programs.reduce((n, p) => n + p.statements, 0),
    storedSize: programs.reduce((n, p) => n + p.storedSize, 0),
    bytes: { length: programs.reduce((n, p) => n + p.bytes.length, 0) },
  };
}

function showResult() {
  const program = shown();
  const preview2 = $('preview2').getContext('2d');
  const preview4 = $('preview4').getContext('2d');
  preview2.clearRect(0, 0, 256, 128);
  preview4.clearRect(0, 0, 512, 256);
  $('download').disabled = !program || !downloadable();
  $('download').textContent = `${text('download')} ${program ? downloadName() : ''}`.trim();
  if (!program) {
    $('statements').textContent = text('noPicture');
    $('file-bytes').textContent = $('stored').textContent = $('album').textContent = '';
    showGauges(0);
    return;
  }
  const picture = state.result.programs[state.selected];
  $('name').placeholder = picture ? picture.name : '';
  preview2.putImageData(new ImageData(state.result.preview, 256, 128), 0, 0);
  preview4.imageSmoothingEnabled = false;
  preview4.drawImage($('preview2'), 0, 0, 512, 256);
  $('statements').textContent = text('statements', program.statements);
  $('file-bytes').textContent = text('fileBytes', program.bytes.length);
  $('stored').textContent = text('stored', program.storedSize);
  $('album').textContent = album()
    ? text('album', state.result.programs.length, state.result.programs.map((p) => p.name).join(', ')) : '';
  showGauges(program.storedSize);
}

function showGauges(size) {
  if (!state.ceilings) return;
  const { practical, smallModel } = state.ceilings;
  for (const [id, limit, key] of [['gauge-graph65', practical, 'gaugeGraph65'], ['gauge-32k', smallModel, 'gauge32']]) {
    const meter = $(id);
    meter.max = limit;
    meter.high = 0.9 * limit;
    meter.optimum = 0;
    meter.value = Math.min(size, limit);
    const colon = state.lang === 'fr' ? ' : ' : ': ';
    $(`${id}-label`).textContent =
      `${text(key, limit)}${colon}${Math.round(100 * size / limit)} %${size > limit ? ` — ${text('tooBig')}` : ''}`;
  }
}

// ---- Downloads -------------------------------------------------------------

function downloadName() {
  const format = options().format;
  if (album()) return `${options().name || 'album'}.cat`;
  return `${stem(state.pictures[state.selected].name)}.${format === 'text' ? 'txt' : 'cat'}`;
}

function download() {
  if (!downloadable()) return;
  const programs = album() ? state.result.programs : [state.result.programs[state.selected]];
  const blob = new Blob(programs.map((p) => p.bytes), { type: 'application/octet-stream' });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = downloadName();
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// ---- Wiring ----------------------------------------------------------------

let setupTouched = false;
for (const el of document.querySelectorAll('[data-option]')) {
  el.addEventListener(el.type === 'text' || el.type === 'number' ? 'input' : 'change', () => {
    if (el.id === 'setup') setupTouched = true;
    if (el.id === 'name') el.value = el.value.toUpperCase();
    // The set-up follows the file's kind, as on the command line, until
    // the user sets it.
    if (el.dataset.option === 'format' && !setupTouched) $('setup').checked = el.value === 'cat';
    if (el.id === 'preset' && state.presets) showPreset(el.value, controls().mode);
    // The preset's choices that depend on the mode follow it, unless the
    // user changed them.
    if (el.dataset.option === 'mode' && state.presets) {
      const mode = el.value, other = mode === 'colour' ? 'monochrome' : 'colour';
      const preset = $('preset').value, was = presetChoices(preset, other), now = presetChoices(preset, mode);
      for (const key of ['dither', 'colours'])
        if ($(key).value === was[key]) $(key).value = now[key];
    }
    showHints();
    refresh();
  });
}
$('files').addEventListener('change', () => openFiles($('files').files));
$('picture-list').addEventListener('change', () => {
  state.selected = $('picture-list').selectedIndex;
  refresh();
});
$('download').addEventListener('click', download);
$('language').addEventListener('click', () => {
  state.lang = state.lang === 'fr' ? 'en' : 'fr';
  showLanguage();
});

const zone = document.body;
zone.addEventListener('dragover', (event) => {
  event.preventDefault();
  $('drop-zone').classList.add('over');
});
zone.addEventListener('dragleave', () => $('drop-zone').classList.remove('over'));
zone.addEventListener('drop', (event) => {
  event.preventDefault();
  $('drop-zone').classList.remove('over');
  openFiles(event.dataTransfer.files);
});

options();
showLanguage();
showBusy();
