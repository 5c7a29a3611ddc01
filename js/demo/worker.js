// The page's coding, off the main thread. Messages in:
//   { kind: "code", pcm: Int16Array, rate, vad, loss (0 to 1), seed }
//   { kind: "decode", coded: Uint8Array }
// Messages out: { kind: "progress", done (0 to 1) }, then
//   { kind: "result", coded, decoded, kinds, sizes } or { kind: "error", message }.
// decoded is the decoder's output as it comes (as `g7231 -d` writes it, the
// codec's delay included); kinds (KIND_* below) and sizes (coded bytes) hold
// one entry per frame.
import { createCodec } from "../dist/index.mjs";

const KIND_LOST = 4; // beside the frame type of the first byte's two low bits (0: 6.3, 1: 5.3, 2: SID, 3: untransmitted)
const CHUNK_FRAMES = 100; // frames between progress messages

const codecReady = createCodec();

function frameStarts(codec, coded) {
  const starts = [];
  for (let position = 0; position < coded.length; position += codec.frameBytes(coded[position])) starts.push(position);
  return starts;
}

// Decodes the frames at starts of coded, concealing those marked in lost; progress from base to base + share.
function decodeFrames(codec, coded, starts, lost, base, share) {
  const decoder = new codec.Decoder();
  try {
    const decoded = new Int16Array(starts.length * codec.frameSamples);
    for (let frame = 0; frame < starts.length; frame += CHUNK_FRAMES) {
      const last = Math.min(starts.length, frame + CHUNK_FRAMES);
      for (let f = frame; f < last; ++f) {
        const end = f + 1 < starts.length ? starts[f + 1] : coded.length;
        const pcm = lost[f] ? decoder.conceal() : decoder.decode(coded.subarray(starts[f], end));
        decoded.set(pcm, f * codec.frameSamples);
      }
      postMessage({ kind: "progress", done: base + (share * last) / starts.length });
    }
    return decoded;
  } finally {
    decoder.free();
  }
}

// The frames' kinds and sizes.
function framesOf(codec, coded, starts, lost) {
  return {
    kinds: Uint8Array.from(starts, (start, frame) => (lost[frame] ? KIND_LOST : coded[start] & 3)),
    sizes: Uint8Array.from(starts, (start) => codec.frameBytes(coded[start])),
  };
}

async function code({ pcm, rate, vad, loss, seed }) {
  const codec = await codecReady;
  const encoder = new codec.Encoder({ rate, vad });
  const parts = [];
  try {
    const frameSamples = codec.frameSamples;
    for (let start = 0; start < pcm.length; start += CHUNK_FRAMES * frameSamples) {
      parts.push(encoder.encode(pcm.subarray(start, start + CHUNK_FRAMES * frameSamples)));
      postMessage({ kind: "progress", done: (0.5 * Math.min(pcm.length, start + CHUNK_FRAMES * frameSamples)) / pcm.length });
    }
    parts.push(encoder.flush());
  } finally {
    encoder.free();
  }
  const coded = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  parts.reduce((offset, part) => (coded.set(part, offset), offset + part.length), 0);
  const starts = frameStarts(codec, coded);
  const lost = codec.lossMask(starts.length, { loss, seed });
  const decoded = decodeFrames(codec, coded, starts, lost, 0.5, 0.5);
  return { coded, decoded, ...framesOf(codec, coded, starts, lost) };
}

async function decode({ coded }) {
  const codec = await codecReady;
  if (coded.length === 0) throw new Error("the coded file is empty");
  const starts = frameStarts(codec, coded);
  const last = starts[starts.length - 1];
  if (last + codec.frameBytes(coded[last]) > coded.length) codec.decode(coded); // throws, naming the truncated frame's offset
  const lost = new Uint8Array(starts.length);
  return { coded, decoded: decodeFrames(codec, coded, starts, lost, 0, 1), ...framesOf(codec, coded, starts, lost) };
}

onmessage = async ({ data }) => {
  try {
    const result = data.kind === "code" ? await code(data) : await decode(data);
    postMessage({ kind: "result", ...result }, [result.coded.buffer, result.decoded.buffer, result.kinds.buffer, result.sizes.buffer]);
  } catch (error) {
    postMessage({ kind: "error", message: error.message });
  }
};
