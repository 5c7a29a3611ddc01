// The page: reads the input, hands the coding to the worker, and shows the
// original and the coded sound side by side. document.body's data-state tells
// where it is: idle, working, done or error.
import { DELAY_SAMPLES, FRAME_SAMPLES, SAMPLE_RATE } from "../dist/index.mjs";

const CODED_EXTENSIONS = /\.(g723|723|bit)$/i;
const KIND_COLOURS = ["#2f6fd6", "#20a070", "#e0a020", "#c8c8c8", "#d03030"]; // 6.3, 5.3, SID, untransmitted, lost
const SPECTRUM_SIZE = 256; // samples per spectrogram column's transform
const FLOOR_DB = -100; // the spectrograms' scale, dB of full scale
const SILENT_FRAME = 1e-5; // frames below this share of full-scale energy are left out of the segmental SNR

const $ = (id) => document.getElementById(id);
let worker = null;
let source = null; // { name, pcm } for a sound, { name, coded } for a coded file
let result = null;
let playing = null;
let hearingCoded = false;

function setState(state) {
  document.body.dataset.state = state;
}

// Shows text as the outcome, and stops a run under way, whose result would hide it.
function showMessage(text) {
  cancel();
  $("message").textContent = text;
  $("message").hidden = false;
  $("progress").hidden = true;
  setState("error");
}

// --- input ---------------------------------------------------------------

// Any sound the browser decodes, as 8 kHz int16: decoded (and so resampled) in an 8 kHz OfflineAudioContext,
// the channels averaged.
async function soundFromFile(file) {
  const data = await file.arrayBuffer();
  let audio;
  try {
    audio = await new OfflineAudioContext(1, 1, SAMPLE_RATE).decodeAudioData(data);
  } catch {
    throw new Error(`${file.name} is not a sound file this browser can decode.`);
  }
  const channels = Array.from({ length: audio.numberOfChannels }, (_, c) => audio.getChannelData(c));
  const pcm = new Int16Array(audio.length);
  for (let i = 0; i < pcm.length; ++i) {
    let sum = 0;
    for (const channel of channels) sum += channel[i];
    pcm[i] = Math.max(-32768, Math.min(32767, Math.round((sum / channels.length) * 32768)));
  }
  if (pcm.length === 0) throw new Error(`${file.name} holds no samples.`);
  return pcm;
}

async function bundledSample() {
  const response = await fetch(new URL("../../samples/speech.pcm", import.meta.url));
  if (!response.ok) throw new Error(`The bundled sample could not be read (${response.status}).`);
  const view = new DataView(await response.arrayBuffer());
  return Int16Array.from({ length: view.byteLength >> 1 }, (_, i) => view.getInt16(2 * i, true));
}

async function open(file) {
  try {
    if (CODED_EXTENSIONS.test(file.name)) source = { name: file.name, coded: new Uint8Array(await file.arrayBuffer()) };
    else source = { name: file.name, pcm: await soundFromFile(file) };
    run();
  } catch (error) {
    source = null;
    showMessage(error.message);
  }
}

function settings() {
  const rate = Number(document.querySelector('input[name="rate"]:checked').value);
  const loss = Number($("loss").value);
  const seed = Number($("seed").value);
  if (!(loss >= 0 && loss <= 100)) throw new Error("Packet loss must be a percentage from 0 to 100.");
  if (!(Number.isInteger(seed) && seed >= 0 && seed <= 4294967295)) throw new Error("The seed must be an integer from 0 to 4294967295.");
  return { rate, vad: $("vad").checked, loss: loss / 100, seed };
}

// --- coding in the worker ------------------------------------------------

function run() {
  if (source === null) return;
  let message;
  try {
    message = source.pcm ? { kind: "code", pcm: source.pcm, ...settings() } : { kind: "decode", coded: source.coded.slice() };
  } catch (error) {
    showMessage(error.message);
    return;
  }
  cancel(); // a new run replaces the one under way
  worker = new Worker(new URL("worker.js", import.meta.url), { type: "module" });
  stop();
  $("message").hidden = true;
  $("progress").hidden = false;
  $("progress").value = 0;
  setState("working");
  const coding = source;
  worker.onmessage = ({ data }) => {
    if (data.kind === "progress") $("progress").value = data.done;
    else if (data.kind === "error") showMessage(`${coding.name}: ${data.message}`);
    else show(coding, data);
  };
  worker.onerror = (event) => showMessage(`The coder stopped: ${event.message || "its script could not be loaded"}`);
  worker.postMessage(message);
}

function cancel() {
  if (worker !== null) worker.terminate();
  worker = null;
}

// --- the result ----------------------------------------------------------

function show({ name, pcm }, { coded, decoded, kinds, sizes }) {
  const original = pcm ?? null;
  const heard = original === null ? decoded : decoded.subarray(DELAY_SAMPLES, DELAY_SAMPLES + original.length);
  result = { original, heard, coded, decoded, kinds };
  $("progress").hidden = true;
  $("output").hidden = false;
  $("source-name").textContent = name;
  const scale = spectrogramScale(Math.max(heard.length, original?.length ?? 0), $("spectrogram-coded").width);
  drawSpectrogram($("spectrogram-original"), original, scale);
  drawSpectrogram($("spectrogram-coded"), heard, scale);
  const seconds = drawFrames($("frames"), kinds, sizes);
  const snr = original === null ? null : segmentalSnr(original, heard);
  const counts = KIND_COLOURS.map((_, kind) => kinds.reduce((n, k) => n + (k === kind), 0));
  $("summary").textContent =
    `${(decoded.length / SAMPLE_RATE).toFixed(1)} s, ${kinds.length} frames, ${((coded.length * 8) / seconds / 1000).toFixed(2)} kbit/s on average` +
    ` (${counts[0] + counts[1]} speech, ${counts[2]} SID, ${counts[3]} untransmitted, ${counts[4]} lost)` +
    (snr === null ? "" : `, segmental SNR ${snr.toFixed(1)} dB`);
  $("switch").disabled = original === null;
  hearingCoded = original === null;
  labelSwitch();
  link($("download-coded"), new Blob([coded], { type: "application/octet-stream" }), name.replace(/\.[^.]*$/, "") + ".g723");
  link($("download-decoded"), new Blob([wav(decoded)], { type: "audio/wav" }), name.replace(/\.[^.]*$/, "") + "-decoded.wav");
  setState("done");
}

function link(anchor, blob, fileName) {
  if (anchor.href.startsWith("blob:")) URL.revokeObjectURL(anchor.href);
  anchor.href = URL.createObjectURL(blob);
  anchor.download = fileName;
}

// A 16-bit mono WAV file at 8 kHz.
function wav(pcm) {
  const file = new DataView(new ArrayBuffer(44 + 2 * pcm.length));
  const text = (offset, value) => [...value].forEach((c, i) => file.setUint8(offset + i, c.charCodeAt(0)));
  text(0, "RIFF");
  file.setUint32(4, 36 + 2 * pcm.length, true);
  text(8, "WAVEfmt ");
  file.setUint32(16, 16, true);
  file.setUint16(20, 1, true); // PCM
  file.setUint16(22, 1, true); // one channel
  file.setUint32(24, SAMPLE_RATE, true);
  file.setUint32(28, 2 * SAMPLE_RATE, true);
  file.setUint16(32, 2, true);
  file.setUint16(34, 16, true);
  text(36, "data");
  file.setUint32(40, 2 * pcm.length, true);
  pcm.forEach((sample, i) => file.setInt16(44 + 2 * i, sample, true));
  return file.buffer;
}

// Mean over the frames of 240 samples that are not silent of their SNR in dB, each within [-10, 35].
function segmentalSnr(original, heard) {
  let sum = 0;
  let frames = 0;
  for (let start = 0; start + FRAME_SAMPLES <= original.length; start += FRAME_SAMPLES) {
    let signal = 0;
    let noise = 0;
    for (let i = start; i < start + FRAME_SAMPLES; ++i) {
      signal += original[i] * original[i];
      noise += (original[i] - heard[i]) ** 2;
    }
    if (signal < SILENT_FRAME * FRAME_SAMPLES * 32768 * 32768) continue;
    sum += Math.min(35, Math.max(-10, 10 * Math.log10(signal / Math.max(noise, 1))));
    frames += 1;
  }
  return frames === 0 ? 0 : sum / frames;
}

// --- drawing -------------------------------------------------------------

// One spectrogram column per canvas pixel, the same for both spectrograms: samples per column.
function spectrogramScale(samples, width) {
  return Math.max(1, samples / width);
}

// In-place radix-2 transform of re, im (length a power of two).
function fft(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; ++i) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let size = 2; size <= n; size <<= 1) {
    const step = (-2 * Math.PI) / size;
    for (let start = 0; start < n; start += size) {
      for (let k = 0; k < size / 2; ++k) {
        const [c, s] = [Math.cos(step * k), Math.sin(step * k)];
        const [a, b] = [start + k, start + k + size / 2];
        const tr = re[b] * c - im[b] * s;
        const ti = re[b] * s + im[b] * c;
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
      }
    }
  }
}

const COLOUR_STOPS = [
  [0, 0, 4],
  [80, 18, 123],
  [182, 54, 121],
  [251, 136, 97],
  [252, 253, 191],
];

function colour(level) {
  const x = Math.min(1, Math.max(0, level)) * (COLOUR_STOPS.length - 1);
  const i = Math.min(COLOUR_STOPS.length - 2, Math.floor(x));
  return COLOUR_STOPS[i].map((v, c) => v + (COLOUR_STOPS[i + 1][c] - v) * (x - i));
}

function drawSpectrogram(canvas, pcm, samplesPerColumn) {
  const context = canvas.getContext("2d");
  context.fillStyle = "#000004";
  context.fillRect(0, 0, canvas.width, canvas.height);
  if (pcm === null) {
    context.fillStyle = "#888";
    context.fillText("no original: a coded file was opened", 10, 20);
    return;
  }
  const image = context.createImageData(canvas.width, canvas.height);
  const window = Float64Array.from({ length: SPECTRUM_SIZE }, (_, i) => 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / SPECTRUM_SIZE));
  const gain = window.reduce((a, b) => a + b, 0) / 2; // a full-scale sine's peak
  const re = new Float64Array(SPECTRUM_SIZE);
  const im = new Float64Array(SPECTRUM_SIZE);
  const bins = SPECTRUM_SIZE / 2;
  for (let x = 0; x < canvas.width; ++x) {
    const centre = Math.floor((x + 0.5) * samplesPerColumn);
    if (centre >= pcm.length) break;
    for (let i = 0; i < SPECTRUM_SIZE; ++i) {
      const at = centre - SPECTRUM_SIZE / 2 + i;
      re[i] = at >= 0 && at < pcm.length ? (pcm[at] / 32768) * window[i] : 0;
      im[i] = 0;
    }
    fft(re, im);
    for (let y = 0; y < canvas.height; ++y) {
      const bin = Math.floor(((canvas.height - 1 - y) * bins) / canvas.height);
      const db = 10 * Math.log10((re[bin] ** 2 + im[bin] ** 2) / (gain * gain) + 1e-12);
      const [r, g, b] = colour((db - FLOOR_DB) / -FLOOR_DB);
      const p = 4 * (y * canvas.width + x);
      image.data.set([r, g, b, 255], p);
    }
  }
  context.putImageData(image, 0, 0);
}

// Frame kinds as a strip along the bottom, the bit rate of each second as bars above; returns the seconds shown.
function drawFrames(canvas, kinds, sizes) {
  const context = canvas.getContext("2d");
  const { width, height } = canvas;
  context.fillStyle = "#fff";
  context.fillRect(0, 0, width, height);
  const strip = 16;
  const perPixel = kinds.length / width;
  for (let x = 0; x < width; ++x) {
    context.fillStyle = KIND_COLOURS[kinds[Math.min(kinds.length - 1, Math.floor(x * perPixel))]];
    context.fillRect(x, height - strip, 1, strip);
  }
  const seconds = (kinds.length * FRAME_SAMPLES) / SAMPLE_RATE;
  const top = 8; // kbit/s at the top of the chart
  const chart = height - strip - 4;
  context.fillStyle = "#8fa8cc";
  for (let second = 0; second < Math.ceil(seconds); ++second) {
    const first = Math.floor((second * SAMPLE_RATE) / FRAME_SAMPLES);
    const last = Math.min(sizes.length, Math.floor(((second + 1) * SAMPLE_RATE) / FRAME_SAMPLES));
    const span = ((last - first) * FRAME_SAMPLES) / SAMPLE_RATE;
    const kbits = (8 * sizes.subarray(first, last).reduce((a, b) => a + b, 0)) / 1000 / span;
    const x0 = (first / kinds.length) * width;
    const x1 = (last / kinds.length) * width;
    const h = (chart * Math.min(top, kbits)) / top;
    context.fillRect(x0 + 1, chart - h, Math.max(1, x1 - x0 - 2), h);
  }
  context.strokeStyle = "rgba(0, 0, 0, 0.25)";
  context.fillStyle = "#333";
  for (const level of [2, 4, 6]) {
    const y = chart - (chart * level) / top;
    context.beginPath();
    context.moveTo(0, y);
    context.lineTo(width, y);
    context.stroke();
    context.fillText(`${level}`, 2, y - 2);
  }
  return seconds;
}

// --- playback ------------------------------------------------------------

let audioContext = null;

function stop() {
  if (playing !== null) {
    playing.sources.forEach((node) => node.stop());
    playing = null;
  }
  $("play").textContent = "Play";
}

function labelSwitch() {
  $("switch").textContent = hearingCoded ? "Hearing: through the codec (B)" : "Hearing: original (A)";
  $("switch").setAttribute("aria-pressed", String(hearingCoded));
  if (playing !== null) {
    playing.gains[0].gain.value = hearingCoded ? 0 : 1;
    playing.gains[1].gain.value = hearingCoded ? 1 : 0;
  }
}

// Both signals play at once, one of them muted, so that A/B switches at the same moment of the sound.
function play() {
  if (playing !== null || result === null) return stop();
  audioContext ??= new AudioContext();
  const signals = [result.original ?? result.heard, result.heard];
  const sources = [];
  const gains = [];
  for (const pcm of signals) {
    const buffer = audioContext.createBuffer(1, pcm.length, SAMPLE_RATE);
    buffer.getChannelData(0).set(Float32Array.from(pcm, (s) => s / 32768));
    const node = audioContext.createBufferSource();
    const gain = audioContext.createGain();
    node.buffer = buffer;
    node.connect(gain).connect(audioContext.destination);
    sources.push(node);
    gains.push(gain);
  }
  playing = { sources, gains };
  sources[1].onended = () => playing?.sources === sources && stop();
  labelSwitch();
  const at = audioContext.currentTime + 0.05;
  sources.forEach((node) => node.start(at));
  $("play").textContent = "Stop";
}

// --- wiring --------------------------------------------------------------

$("sound-file").addEventListener("change", (event) => event.target.files[0] && open(event.target.files[0]));
$("coded-file").addEventListener("change", (event) => event.target.files[0] && open(event.target.files[0]));
$("sample").addEventListener("click", async () => {
  try {
    source = { name: "speech.pcm (the bundled sample)", pcm: await bundledSample() };
    run();
  } catch (error) {
    showMessage(error.message);
  }
});
$("settings").addEventListener("change", () => source?.pcm && run());
$("settings").addEventListener("submit", (event) => event.preventDefault());
const drop = $("drop");
drop.addEventListener("dragover", (event) => (event.preventDefault(), drop.classList.add("over")));
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (event) => {
  event.preventDefault();
  drop.classList.remove("over");
  const file = event.dataTransfer.files[0];
  if (file) open(file);
});
document.querySelectorAll(".kind").forEach((swatch, kind) => swatch.style.setProperty("--swatch", KIND_COLOURS[kind]));
$("play").addEventListener("click", play);
$("switch").addEventListener("click", () => {
  hearingCoded = !hearingCoded;
  labelSwitch();
});
