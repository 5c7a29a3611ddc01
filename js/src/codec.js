// The codec's JavaScript interface over its WebAssembly module. The build
// (scripts/build.mjs) wraps this file into the ES module and the CommonJS
// module of the package, with WASM_BASE64 (the module, base64) and the
// interface's numbers from g7231.h (SAMPLE_RATE, FRAME_SAMPLES,
// MAX_FRAME_BYTES, DELAY_SAMPLES, RATE_63, RATE_53) defined before it.

const MESSAGE_BYTES = 1024; // room for a table loader's message
const FULL_SCALE = 32768; // a floating-point sample of 1.0 is this int16 value
const UNTRANSMITTED = 0x03; // the 1-byte frame a sender leaves out during a pause
const RATES = new Map([
  [6.3, RATE_63],
  [5.3, RATE_53],
]); // kbit/s to the interface's rate codes

/** A bad argument or a stream the codec cannot take; the message names the argument. */
class G7231Error extends Error {
  constructor(message) {
    super(message);
    this.name = "G7231Error";
  }
}

/** A table text the loader refuses; the message is the loader's (line, table, row, entry). */
class TableError extends G7231Error {
  constructor(message) {
    super(message);
    this.name = "TableError";
  }
}

function describe(value) {
  if (typeof value === "string") return JSON.stringify(value);
  if (value === null || value === undefined || typeof value !== "object") return String(value);
  return value.constructor ? value.constructor.name : "object";
}

function rateCode(rate) {
  if (RATES.has(rate)) return RATES.get(rate);
  throw new G7231Error(`rate must be 6.3 or 5.3 (kbit/s), not ${describe(rate)}`);
}

function flag(value, name) {
  if (typeof value === "boolean") return value ? 1 : 0;
  throw new G7231Error(`${name} must be true or false, not ${describe(value)}`);
}

function count(value, name) {
  if (Number.isSafeInteger(value) && value >= 0) return value;
  throw new G7231Error(`${name} must be an integer of at least 0, not ${describe(value)}`);
}

function int16Samples(pcm, name) {
  if (pcm instanceof Int16Array) return pcm;
  throw new G7231Error(`${name} must be an Int16Array, not ${describe(pcm)}`);
}

function codedBytes(data, name) {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  throw new G7231Error(`${name} must be a Uint8Array, an ArrayBuffer or a view of one, not ${describe(data)}`);
}

function joined(first, second) {
  if (first.length === 0) return second;
  const all = new first.constructor(first.length + second.length);
  all.set(first);
  all.set(second, first.length);
  return all;
}

/**
 * The loss draws of roundtrip: mulberry32, a 32-bit generator with a 32-bit
 * state (the seed). Each draw adds 0x6D2B79F5 to the state and mixes it into a
 * 32-bit number; divided by 2^32 it is the draw within [0, 1).
 */
function mulberry32(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** The frames roundtrip decodes as lost: a Uint8Array of frames flags, 1 for lost. */
function lostFrames(loss, seed, frames) {
  if (Array.isArray(loss) || loss instanceof Uint8Array) {
    if (loss.length !== frames) {
      throw new G7231Error(
        `loss as a mask must have ${frames} entries (frames of 240 samples covering the input and the codec's delay), not ${loss.length}`,
      );
    }
    if (Array.isArray(loss) && !loss.every((lost) => typeof lost === "boolean")) {
      throw new G7231Error("loss as an Array mask must hold booleans");
    }
    return Uint8Array.from(loss, (lost) => (lost ? 1 : 0));
  }
  if (typeof loss !== "number" || !(loss >= 0 && loss <= 1)) {
    throw new G7231Error(`loss must be a probability within [0, 1] or a mask of frames, not ${describe(loss)}`);
  }
  if (seed !== undefined && !(Number.isInteger(seed) && seed >= 0 && seed <= 0xffffffff)) {
    throw new G7231Error(`seed must be an integer from 0 to 4294967295, not ${describe(seed)}`);
  }
  const draw = mulberry32(seed === undefined ? Math.floor(Math.random() * 4294967296) : seed);
  const mask = new Uint8Array(frames);
  for (let i = 0; i < frames; ++i) mask[i] = draw() < loss ? 1 : 0;
  return mask;
}

/** Values on the int16 scale, rounded to nearest (ties to even) and clipped to the int16 range. */
function quantised(value) {
  const scaled = value * FULL_SCALE;
  let rounded = Math.round(scaled);
  if (rounded - scaled === 0.5 && rounded % 2 !== 0) rounded -= 1; // Math.round takes ties upwards
  return Math.min(32767, Math.max(-32768, rounded));
}

/**
 * The codec over one instance of the WebAssembly module. Channels and table
 * sets hold memory of the module: .free() returns it, and channels dropped
 * without it are freed when collected.
 */
function makeCodec(instance) {
  const wasm = instance.exports;
  wasm._initialize();
  const bytes = () => new Uint8Array(wasm.memory.buffer);
  const text = (pointer) => {
    const all = bytes();
    let end = pointer;
    while (all[end] !== 0) ++end;
    return new TextDecoder().decode(all.subarray(pointer, end));
  };
  const allocate = (size) => {
    const pointer = wasm.malloc(Math.max(size, 1));
    if (pointer === 0) throw new RangeError("g7231: the WebAssembly memory is full");
    return pointer;
  };
  // Runs work(pointers) with blocks of the sizes given, freed afterwards.
  const withBlocks = (sizes, work) => {
    const pointers = [];
    try {
      for (const size of sizes) pointers.push(allocate(size));
      return work(...pointers);
    } finally {
      for (const pointer of pointers) wasm.free(pointer);
    }
  };
  const checked = (result) => {
    if (result < 0) throw new G7231Error(`g7231: ${text(wasm.g7231_strerror(result))}`);
    return result;
  };
  const frameBytesTable = Uint8Array.from({ length: 256 }, (_, first) => wasm.g7231_frame_bytes(first));

  const released = new FinalizationRegistry((release) => release());
  // An owner of memory of the module: destroy runs once, at .free() or when collected.
  class Owned {
    constructor(pointer, destroy, what) {
      if (pointer === 0) throw new RangeError(`g7231: the WebAssembly memory is full (${what})`);
      this._pointer = pointer;
      this._what = what;
      const state = { done: false };
      this._release = () => {
        if (!state.done) {
          state.done = true;
          destroy(pointer);
        }
      };
      released.register(this, this._release, this);
    }
    get _live() {
      if (this._pointer === 0) throw new G7231Error(`${this._what} is freed`);
      return this._pointer;
    }
    /** Returns the memory; the object is unusable afterwards. A second call does nothing. */
    free() {
      if (this._pointer === 0) return;
      released.unregister(this);
      this._pointer = 0;
      this._release();
    }
  }

  /** A table set parsed from the text of a table file, for any number of channels. */
  class Tables extends Owned {
    constructor(pointer) {
      const state = { channels: 0, freed: false };
      super(pointer, (p) => (state.freed = true) && state.channels === 0 && wasm.g7231_tables_free(p), "table set");
      this._state = state;
    }
    // Each channel made with the set holds it; the set's memory goes when it is freed and no channel holds it.
    _hold() {
      const pointer = this._live;
      this._state.channels += 1;
      return () => {
        this._state.channels -= 1;
        if (this._state.freed && this._state.channels === 0) wasm.g7231_tables_free(pointer);
      };
    }
    /**
     * Parses the text of a table text file (a string or its UTF-8 bytes).
     * Throws TableError with the loader's message.
     */
    static parse(source) {
      let data;
      if (typeof source === "string") data = new TextEncoder().encode(source);
      else if (source instanceof Uint8Array) data = source;
      else throw new G7231Error(`text must be a string or a Uint8Array, not ${describe(source)}`);
      const pointer = withBlocks([data.length, MESSAGE_BYTES], (textPointer, message) => {
        bytes().set(data, textPointer);
        const parsed = wasm.g7231_tables_parse(textPointer, data.length, message, MESSAGE_BYTES);
        if (parsed === 0) throw new TableError(text(message));
        return parsed;
      });
      return new Tables(pointer);
    }
  }

  function tablesOf(tables) {
    if (tables === undefined || tables === null) return null;
    if (tables instanceof Tables) return tables;
    throw new G7231Error(`tables must be a Tables of this codec or undefined, not ${describe(tables)}`);
  }

  // A channel with its table set held until it is freed.
  function channel(tables, create, destroy) {
    const held = tables === null ? () => {} : tables._hold();
    const pointer = create(tables === null ? 0 : tables._live);
    if (pointer === 0) held();
    return [pointer, (p) => (destroy(p), held())];
  }

  /** A streaming encoder: one channel, 8 kHz int16 samples in, coded frames out. */
  class Encoder extends Owned {
    constructor({ rate = 6.3, vad = false, tables } = {}) {
      const code = rateCode(rate);
      const on = flag(vad, "vad");
      const set = tablesOf(tables);
      const [pointer, destroy] = channel(
        set,
        (t) => wasm.g7231_encoder_create_with_tables(code, on, t),
        wasm.g7231_encoder_destroy,
      );
      super(pointer, destroy, "encoder");
      this._rate = rate;
      this._waiting = new Int16Array(0);
    }

    /** The rate in kbit/s, 6.3 or 5.3; a new rate applies from the next frame on. */
    get rate() {
      return this._rate;
    }
    set rate(rate) {
      checked(wasm.g7231_encoder_set_rate(this._live, rateCode(rate)));
      this._rate = rate;
    }

    // Codes every whole frame of what waits and pcm: the coded frames one after the other, and where each ends.
    _code(pcm) {
      const samples = joined(this._waiting, int16Samples(pcm, "pcm"));
      const encoder = this._live;
      const frames = Math.floor(samples.length / FRAME_SAMPLES);
      const ends = new Uint32Array(frames);
      const coded = withBlocks([FRAME_SAMPLES * 2, MAX_FRAME_BYTES], (input, output) => {
        const out = new Uint8Array(frames * MAX_FRAME_BYTES);
        let length = 0;
        for (let frame = 0; frame < frames; ++frame) {
          new Int16Array(wasm.memory.buffer, input, FRAME_SAMPLES).set(
            samples.subarray(frame * FRAME_SAMPLES, (frame + 1) * FRAME_SAMPLES),
          );
          const size = checked(wasm.g7231_encode(encoder, input, output));
          out.set(new Uint8Array(wasm.memory.buffer, output, size), length);
          length += size;
          ends[frame] = length;
        }
        return out.slice(0, length);
      });
      this._waiting = samples.slice(frames * FRAME_SAMPLES);
      return [coded, ends];
    }

    /** Codes every whole frame of what waits and pcm (Int16Array at 8 kHz); the rest waits. */
    encode(pcm) {
      return this._code(pcm)[0];
    }

    /** As encode, one Uint8Array per coded frame (one per 240 samples), for packetisers. */
    frames(pcm) {
      const [coded, ends] = this._code(pcm);
      return Array.from(ends, (end, frame) => coded.subarray(frame === 0 ? 0 : ends[frame - 1], end));
    }

    /** Pads the samples that wait with zeros to a whole frame and codes it (nothing when none wait). */
    flush() {
      if (this._waiting.length === 0) return new Uint8Array(0);
      return this.encode(new Int16Array(FRAME_SAMPLES - this._waiting.length));
    }
  }

  /** A streaming decoder: one channel, coded frames in, 8 kHz int16 samples out. */
  class Decoder extends Owned {
    constructor({ tables } = {}) {
      const set = tablesOf(tables);
      const [pointer, destroy] = channel(set, (t) => wasm.g7231_decoder_create_with_tables(t), wasm.g7231_decoder_destroy);
      super(pointer, destroy, "decoder");
      this._waiting = new Uint8Array(0);
    }

    // Decodes frames frames: data holds them one after the other (null when all are lost), lost[i] 1 for a lost one.
    _frames(data, lost, frames) {
      const decoder = this._live;
      return withBlocks([Math.max(data === null ? 0 : data.length, 1), FRAME_SAMPLES * 2], (input, output) => {
        if (data !== null) bytes().set(data, input);
        const pcm = new Int16Array(frames * FRAME_SAMPLES);
        let position = 0;
        for (let frame = 0; frame < frames; ++frame) {
          if (lost !== null && lost[frame] === 1) checked(wasm.g7231_decode(decoder, 0, 0, 1, output));
          else checked(wasm.g7231_decode(decoder, input + position, data.length - position, 0, output));
          if (data !== null) position += frameBytesTable[data[position]]; // a lost frame's bytes are skipped
          pcm.set(new Int16Array(wasm.memory.buffer, output, FRAME_SAMPLES), frame * FRAME_SAMPLES);
        }
        return pcm;
      });
    }

    /** Decodes every whole frame of what waits and data, in turn; a partial frame at the end waits. */
    decode(data) {
      const stream = joined(this._waiting, codedBytes(data, "data"));
      const [frames, end] = wholeFrames(stream);
      const pcm = this._frames(stream.subarray(0, end), null, frames);
      this._waiting = stream.slice(end);
      return pcm;
    }

    _withoutData(frames, name) {
      count(frames, "frames");
      if (this._waiting.length > 0) {
        throw new G7231Error(`${name}: ${this._waiting.length} bytes of a partial frame wait for the rest`);
      }
    }

    /** Conceals frames (default 1) packets that never arrived, from the frames before. */
    conceal(frames = 1) {
      this._withoutData(frames, "conceal");
      return this._frames(null, new Uint8Array(frames).fill(1), frames);
    }

    /** Decodes frames (default 1) that the sender left out during a pause: the comfort noise goes on. */
    untransmitted(frames = 1) {
      this._withoutData(frames, "untransmitted");
      return this._frames(new Uint8Array(frames).fill(UNTRANSMITTED), null, frames);
    }
  }

  // The number of whole frames at the start of data, and the bytes they take.
  function wholeFrames(data) {
    let frames = 0;
    let position = 0;
    while (position < data.length && position + frameBytesTable[data[position]] <= data.length) {
      position += frameBytesTable[data[position]];
      frames += 1;
    }
    return [frames, position];
  }

  /** Codes pcm (Int16Array at 8 kHz); a last partial frame is padded with zeros. */
  function encode(pcm, { rate = 6.3, vad = false, tables } = {}) {
    int16Samples(pcm, "pcm");
    const encoder = new Encoder({ rate, vad, tables });
    try {
      return joined(encoder.encode(pcm), encoder.flush());
    } finally {
      encoder.free();
    }
  }

  /** Decodes every frame of a coded stream; a truncated last frame throws with its byte offset. */
  function decode(data, { tables } = {}) {
    const stream = codedBytes(data, "data");
    const [frames, end] = wholeFrames(stream);
    if (end < stream.length) {
      throw new G7231Error(
        `data: truncated frame at byte ${end}: a ${frameBytesTable[stream[end]]}-byte frame with ${stream.length - end} bytes left`,
      );
    }
    const decoder = new Decoder({ tables });
    try {
      return decoder._frames(stream, null, frames);
    } finally {
      decoder.free();
    }
  }

  /**
   * The signal as heard through the codec at 8 kHz: Int16Array, or Float32Array
   * with full scale 1.0 (scaled by 32768, rounded to nearest and clipped); the
   * result has the input's type. The input is padded with zeros to whole frames
   * covering n + 60 samples, coded and decoded; the first 60 decoded samples
   * are dropped and the rest cut to n, or with preserveDelay the result is the
   * first n decoded samples. loss: the probability that a frame is lost (frame
   * i is lost when the i-th draw of mulberry32(seed) is below it), or a mask of
   * frames (Array of booleans or Uint8Array, nonzero for lost).
   */
  function roundtrip(x, { rate = 6.3, vad = false, loss = 0, seed, preserveDelay = false, tables } = {}) {
    if (!(x instanceof Int16Array) && !(x instanceof Float32Array)) {
      throw new G7231Error(`x must be an Int16Array or a Float32Array, not ${describe(x)}`);
    }
    const keepDelay = flag(preserveDelay, "preserveDelay");
    const n = x.length;
    const frames = n === 0 ? 0 : Math.ceil((n + DELAY_SAMPLES) / FRAME_SAMPLES);
    const lost = lostFrames(loss, seed, frames);
    const padded = new Int16Array(frames * FRAME_SAMPLES);
    if (x instanceof Int16Array) padded.set(x);
    else {
      for (let i = 0; i < n; ++i) {
        if (!Number.isFinite(x[i])) throw new G7231Error("x holds NaN or infinity");
        padded[i] = quantised(x[i]);
      }
    }
    const encoder = new Encoder({ rate, vad, tables });
    let decoder = null;
    try {
      decoder = new Decoder({ tables });
      const coded = encoder.encode(padded);
      const [, end] = wholeFrames(coded);
      const pcm = decoder._frames(coded.subarray(0, end), lost, frames);
      const heard = pcm.subarray(keepDelay ? 0 : DELAY_SAMPLES, (keepDelay ? 0 : DELAY_SAMPLES) + n);
      if (x instanceof Int16Array) return heard.slice();
      return Float32Array.from(heard, (sample) => sample / FULL_SCALE);
    } finally {
      encoder.free();
      if (decoder !== null) decoder.free();
    }
  }

  /** Length in bytes of the coded frame that starts with firstByte (0 to 255): 24, 20, 4 or 1. */
  function frameBytes(firstByte) {
    if (Number.isInteger(firstByte) && firstByte >= 0 && firstByte <= 255) return frameBytesTable[firstByte];
    throw new G7231Error(`firstByte must be an integer from 0 to 255, not ${describe(firstByte)}`);
  }

  /**
   * The frames of frames that roundtrip decodes as lost with these loss and
   * seed: a Uint8Array, 1 for a lost frame, for a Decoder's conceal().
   */
  function lossMask(frames, { loss = 0, seed } = {}) {
    return lostFrames(loss, seed, count(frames, "frames"));
  }

  return Object.freeze({
    version: text(wasm.g7231_version()),
    sampleRate: SAMPLE_RATE,
    frameSamples: FRAME_SAMPLES,
    delaySamples: DELAY_SAMPLES,
    encode,
    decode,
    roundtrip,
    frameBytes,
    lossMask,
    Encoder,
    Decoder,
    Tables,
    G7231Error,
    TableError,
    // The size of the module's memory in bytes, which grows and never shrinks: for leak checks.
    get memoryBytes() {
      return wasm.memory.buffer.byteLength;
    },
  });
}

let compiled = null;

function wasmBytes() {
  if (typeof Buffer === "function") return Buffer.from(WASM_BASE64, "base64");
  const text = atob(WASM_BASE64);
  const data = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) data[i] = text.charCodeAt(i);
  return data;
}

/**
 * A codec: its own instance of the WebAssembly module (compiled once), which
 * serves any number of channels.
 */
async function createCodec() {
  if (compiled === null) {
    compiled = WebAssembly.compile(wasmBytes()).catch((error) => {
      compiled = null;
      throw new Error(`g7231: this engine cannot compile the module, which needs WebAssembly's 128-bit SIMD: ${error.message}`);
    });
  }
  let memory = null;
  const instance = await WebAssembly.instantiate(await compiled, {
    env: { emscripten_notify_memory_growth: () => {} },
    wasi_snapshot_preview1: {
      proc_exit: (code) => {
        throw new Error(`g7231: the WebAssembly module stopped (exit ${code})`);
      },
      // The module sees an empty environment: the library's G7231_VECTOR_PATH
      // has nothing to choose between here, WebAssembly having one path.
      environ_sizes_get: (count, size) => {
        const view = new DataView(memory.buffer);
        view.setUint32(count, 0, true);
        view.setUint32(size, 0, true);
        return 0;
      },
      environ_get: () => 0,
    },
  });
  memory = instance.exports.memory;
  return makeCodec(instance);
}
