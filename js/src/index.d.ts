// Types of the g7231 package (the ES module and the CommonJS module alike).

/** Samples per second, in and out: 8000. */
export declare const SAMPLE_RATE: number;
/** Samples per frame: 240 (30 ms). */
export declare const FRAME_SAMPLES: number;
/** Decoded speech lags the encoder's input by this many samples: 60. */
export declare const DELAY_SAMPLES: number;

/** A bad argument or a stream the codec cannot take; the message names the argument. */
export declare class G7231Error extends Error {}
/** A table text the loader refuses; the message is the loader's (line, table, row, entry). */
export declare class TableError extends G7231Error {}

/** The rates in kbit/s: 6.3 (MP-MLQ, 24-byte frames) and 5.3 (ACELP, 20-byte frames). */
export type Rate = 6.3 | 5.3;
/** Coded bytes: a Uint8Array, an ArrayBuffer or any view of one. */
export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView;

/** A table set parsed from a table text file, for any number of channels of its codec. */
export interface Tables {
  /** Returns its memory once no channel made with it is left; a second call does nothing. */
  free(): void;
}
export interface TablesConstructor {
  /** Parses the text of a table text file; TableError with the loader's message on a fault. */
  parse(text: string | Uint8Array): Tables;
}

export interface EncoderOptions {
  rate?: Rate;
  /** Silence compression: pauses coded as 4-byte SID frames or 1-byte untransmitted frames. */
  vad?: boolean;
  tables?: Tables;
}

/** A streaming encoder: 8 kHz int16 samples in, coded frames out. */
export interface Encoder {
  /** The rate; a new rate applies from the next frame on. */
  rate: Rate;
  /** Codes every whole frame of what waits and pcm; the rest waits. */
  encode(pcm: Int16Array): Uint8Array;
  /** As encode, one Uint8Array per coded frame (one per 240 samples), for packetisers. */
  frames(pcm: Int16Array): Uint8Array[];
  /** Pads what waits with zeros to a whole frame and codes it (empty when nothing waits). */
  flush(): Uint8Array;
  /** Returns the channel's memory; the encoder is unusable afterwards. */
  free(): void;
}

/** A streaming decoder: coded frames in, 8 kHz int16 samples out (240 per frame). */
export interface Decoder {
  /** Decodes every whole frame of what waits and data; a partial frame at the end waits. */
  decode(data: Bytes): Int16Array;
  /** Conceals packets that never arrived (default 1 frame) from the frames before. */
  conceal(frames?: number): Int16Array;
  /** Frames the sender left out during a pause (default 1): the comfort noise goes on. */
  untransmitted(frames?: number): Int16Array;
  /** Returns the channel's memory; the decoder is unusable afterwards. */
  free(): void;
}

export interface RoundtripOptions {
  rate?: Rate;
  vad?: boolean;
  /**
   * The probability that a frame is lost (frame i is lost when the i-th draw of
   * mulberry32(seed), divided by 2^32, is below it), or a mask with one entry
   * per frame of ceil((n + 60) / 240), true or nonzero for a lost frame.
   */
  loss?: number | boolean[] | Uint8Array;
  /** Seed of the loss draws, 0 to 2^32 - 1; without one, a random seed. */
  seed?: number;
  /** false (default): aligned with the input; true: the first n decoded samples, 60 samples late. */
  preserveDelay?: boolean;
  tables?: Tables;
}

/** The codec over one instance of its WebAssembly module. */
export interface Codec {
  /** The library's version, "MAJOR.MINOR.PATCH". */
  readonly version: string;
  /** SAMPLE_RATE, FRAME_SAMPLES and DELAY_SAMPLES. */
  readonly sampleRate: number;
  readonly frameSamples: number;
  readonly delaySamples: number;
  /** Codes pcm (8 kHz); a last partial frame is padded with zeros. */
  encode(pcm: Int16Array, options?: EncoderOptions): Uint8Array;
  /** Decodes every frame; a truncated last frame throws G7231Error with its byte offset. */
  decode(data: Bytes, options?: { tables?: Tables }): Int16Array;
  /** The signal as heard through the codec at 8 kHz, with the input's type and length. */
  roundtrip<T extends Int16Array | Float32Array>(x: T, options?: RoundtripOptions): T;
  /** The frames roundtrip decodes as lost with these loss and seed: 1 for a lost frame. */
  lossMask(frames: number, options?: { loss?: number | boolean[] | Uint8Array; seed?: number }): Uint8Array;
  /** Length of the coded frame that starts with firstByte: 24, 20, 4 or 1. */
  frameBytes(firstByte: number): 24 | 20 | 4 | 1;
  readonly Encoder: new (options?: EncoderOptions) => Encoder;
  readonly Decoder: new (options?: { tables?: Tables }) => Decoder;
  readonly Tables: TablesConstructor;
  readonly G7231Error: typeof G7231Error;
  readonly TableError: typeof TableError;
  /** The size of the module's memory in bytes (it grows and never shrinks). */
  readonly memoryBytes: number;
}

/** A codec with its own instance of the WebAssembly module, which serves any number of channels. */
export declare function createCodec(): Promise<Codec>;
