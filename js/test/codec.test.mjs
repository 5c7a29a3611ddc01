// The package against the native command line and C library: the same bytes
// and samples in every mode, streaming, concealment, roundtrip's alignment,
// table sets, refused input and the release of memory.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { bytesOf, g7231, inScratch, modes, packageUrl, program, source, speech, tablesPath } from "./support.mjs";

const codec = await g7231.createCodec();
const pcm = speech();

// Encodes with the command line: its stream, and the samples it decodes from it
// (tables: the table file both use).
function native(flags, tables) {
  const tableFlags = tables === undefined ? [] : ["-tables", tables];
  return inScratch((folder, run) => {
    writeFileSync(join(folder, "in.pcm"), bytesOf(pcm));
    run(program("G7231_BINARY"), ["-e", ...flags, ...tableFlags, "in.pcm", "coded.bit"]);
    run(program("G7231_BINARY"), ["-d", ...tableFlags, "coded.bit", "out.pcm"]);
    return { coded: readFileSync(join(folder, "coded.bit")), decoded: readFileSync(join(folder, "out.pcm")) };
  });
}

// Cuts an array into pieces of the given sizes in turn, the last piece holding the rest.
function pieces(array, sizes) {
  const parts = [];
  let start = 0;
  for (let i = 0; start < array.length; ++i) {
    const size = sizes[i % sizes.length];
    parts.push(array.subarray(start, start + size));
    start += size;
  }
  return parts;
}

const concatenated = (parts, Type) => {
  const all = new Type(parts.reduce((sum, part) => sum + part.length, 0));
  parts.reduce((offset, part) => (all.set(part, offset), offset + part.length), 0);
  return all;
};

for (const mode of modes) {
  test(`rate ${mode.rate}${mode.vad ? " with silence compression" : ""}: the command line's bytes and samples`, () => {
    const expected = native(mode.flags);
    assert.deepEqual(bytesOf(codec.encode(pcm, mode)), expected.coded);
    assert.deepEqual(bytesOf(codec.decode(expected.coded)), expected.decoded);
    // Streaming in pieces that split frames gives the same.
    const encoder = new codec.Encoder(mode);
    const coded = concatenated([...pieces(pcm, [1000, 17, 240, 3]).map((p) => encoder.encode(p)), encoder.flush()], Uint8Array);
    assert.deepEqual(bytesOf(coded), expected.coded);
    const decoder = new codec.Decoder();
    const decoded = concatenated(pieces(expected.coded, [5, 100, 1, 23]).map((p) => decoder.decode(p)), Int16Array);
    assert.deepEqual(bytesOf(decoded), expected.decoded);
    // One packet per frame, as long as its first byte says.
    const framer = new codec.Encoder(mode);
    const packets = [framer.frames(pcm.subarray(0, 1000)), framer.frames(pcm.subarray(1000))].flat();
    assert.equal(packets.length, pcm.length / 240);
    assert.ok(packets.every((packet) => packet.length === codec.frameBytes(packet[0])));
    assert.deepEqual(bytesOf(concatenated(packets, Uint8Array)), expected.coded);
    framer.free();
    encoder.free();
    decoder.free();
  });
}

test("a last partial frame is padded with zeros", () => {
  const short = pcm.subarray(0, 240 * 3 + 100);
  const padded = new Int16Array(240 * 4);
  padded.set(short);
  assert.deepEqual(codec.encode(short), codec.encode(padded));
  const encoder = new codec.Encoder();
  assert.equal(encoder.encode(short).length, 3 * 24);
  assert.deepEqual(encoder.flush(), codec.encode(padded).subarray(3 * 24));
  assert.equal(encoder.flush().length, 0);
});

test("a rate change applies from the next frame on, as a new encoder's frames at that rate", () => {
  const encoder = new codec.Encoder({ rate: 6.3 });
  const first = encoder.encode(pcm.subarray(0, 480));
  encoder.rate = 5.3;
  assert.equal(encoder.rate, 5.3);
  const second = encoder.encode(pcm.subarray(480, 960));
  assert.deepEqual([first.length, second.length], [48, 40]);
  assert.deepEqual([...second].map((_, i) => i % 20 === 0 && codec.frameBytes(second[i])).filter(Boolean), [20, 20]);
});

test("concealment equals the C library's (every 7th frame lost)", () => {
  for (const mode of [modes[0], modes[3]]) {
    const { coded } = native(mode.flags);
    const expected = inScratch((folder, run) => {
      writeFileSync(join(folder, "coded.bit"), coded);
      run(program("G7231_DECODE_FILE"), ["-lose", "7", "coded.bit", "out.pcm"]);
      return readFileSync(join(folder, "out.pcm"));
    });
    const decoder = new codec.Decoder();
    const parts = [];
    for (let position = 0, frame = 0; position < coded.length; ++frame) {
      const size = codec.frameBytes(coded[position]);
      parts.push((frame + 1) % 7 === 0 ? decoder.conceal() : decoder.decode(coded.subarray(position, position + size)));
      position += size;
    }
    assert.deepEqual(bytesOf(concatenated(parts, Int16Array)), expected);
  }
});

test("untransmitted frames continue the comfort noise as the 1-byte frames do", () => {
  const { coded } = native(["-rate63", "-vad"]);
  const [a, b] = [new codec.Decoder(), new codec.Decoder()];
  a.decode(coded);
  b.decode(coded);
  assert.deepEqual(a.untransmitted(5), b.decode(new Uint8Array(5).fill(3)));
  assert.deepEqual(a.conceal(0), new Int16Array(0));
});

test("roundtrip: aligned with the input, or as decoded with preserveDelay", () => {
  const x = pcm.subarray(0, 240 * 50 + 77);
  const frames = Math.ceil((x.length + 60) / 240);
  const padded = new Int16Array(frames * 240);
  padded.set(x);
  for (const mode of [modes[0], modes[3]]) {
    const decoded = codec.decode(codec.encode(padded, mode));
    const options = { rate: mode.rate, vad: mode.vad };
    assert.deepEqual(codec.roundtrip(x, { ...options, preserveDelay: true }), decoded.slice(0, x.length));
    assert.deepEqual(codec.roundtrip(x, options), decoded.slice(60, 60 + x.length));
  }
  // Floating point: scaled by 32768, rounded to nearest, clipped; out as int16 / 32768.
  const floats = Float32Array.from(x, (s) => s / 32768);
  const heard = codec.roundtrip(floats);
  assert.ok(heard instanceof Float32Array);
  assert.deepEqual(heard, Float32Array.from(codec.roundtrip(x), (s) => s / 32768));
  // Ties go to the even neighbour; beyond full scale, to the ends of the int16 range.
  const tied = Float32Array.from(x, (s) => (s + 0.5) / 32768);
  const even = Int16Array.from(x, (s) => (s % 2 === 0 ? s : s + 1));
  assert.deepEqual(codec.roundtrip(tied), Float32Array.from(codec.roundtrip(even), (s) => s / 32768));
  const loud = Float32Array.from(x, (s) => (s * 4) / 32768);
  const clipped = Int16Array.from(x, (s) => Math.min(32767, Math.max(-32768, s * 4)));
  assert.deepEqual(codec.roundtrip(loud), Float32Array.from(codec.roundtrip(clipped), (s) => s / 32768));
  assert.deepEqual(codec.roundtrip(new Int16Array(0)), new Int16Array(0));
});

test("roundtrip: lost frames as a mask equal a decoder concealing them; seeded draws", () => {
  const x = pcm.subarray(0, 240 * 100);
  const frames = Math.ceil((x.length + 60) / 240);
  const lost = Array.from({ length: frames }, (_, i) => [0, 10, 11, 12, 13, 40, frames - 1].includes(i));
  const padded = new Int16Array(frames * 240);
  padded.set(x);
  const coded = codec.encode(padded, { rate: 5.3, vad: true });
  const decoder = new codec.Decoder();
  const parts = [];
  for (let position = 0, frame = 0; frame < frames; ++frame) {
    const size = codec.frameBytes(coded[position]);
    parts.push(lost[frame] ? decoder.conceal() : decoder.decode(coded.subarray(position, position + size)));
    position += size;
  }
  const expected = concatenated(parts, Int16Array).slice(0, x.length);
  assert.deepEqual(codec.roundtrip(x, { rate: 5.3, vad: true, loss: lost, preserveDelay: true }), expected);
  assert.deepEqual(codec.roundtrip(x, { rate: 5.3, vad: true, loss: Uint8Array.from(lost, Number), preserveDelay: true }), expected);

  const first = codec.roundtrip(x, { loss: 0.3, seed: 7 });
  assert.deepEqual(codec.roundtrip(x, { loss: 0.3, seed: 7 }), first);
  assert.notDeepEqual(codec.roundtrip(x, { loss: 0.3, seed: 8 }), first);
  assert.deepEqual(codec.roundtrip(x, { loss: 1 }), codec.roundtrip(x, { loss: new Array(frames).fill(true) }));
  assert.deepEqual(codec.roundtrip(x, { loss: 0, seed: 3 }), codec.roundtrip(x));
  const drawn = codec.lossMask(frames, { loss: 0.3, seed: 7 });
  assert.deepEqual(codec.roundtrip(x, { loss: drawn }), first);
  assert.ok(drawn.includes(0) && drawn.includes(1));
});

test("a table set codes as the command line does with the same file", () => {
  const text = readFileSync(tablesPath, "utf8");
  const tables = codec.Tables.parse(text);
  for (const mode of [modes[0], modes[3]]) {
    const expected = native(mode.flags, tablesPath);
    const coded = codec.encode(pcm, { ...mode, tables });
    assert.deepEqual(bytesOf(coded), expected.coded);
    assert.notDeepEqual(coded, codec.encode(pcm, mode));
    assert.deepEqual(bytesOf(codec.decode(coded, { tables })), expected.decoded);
  }
  // Freed while a channel holds it, the set lives on until the channel is freed.
  const decoder = new codec.Decoder({ tables });
  tables.free();
  tables.free();
  const expected = native(["-rate63"], tablesPath);
  assert.deepEqual(bytesOf(decoder.decode(expected.coded)), expected.decoded);
  decoder.free();
  assert.throws(() => new codec.Encoder({ tables }), { name: "G7231Error", message: "table set is freed" });
});

test("bad arguments throw G7231Error naming them", () => {
  const cases = [
    [() => codec.encode(new Float32Array(240)), /^pcm must be an Int16Array, not Float32Array$/],
    [() => codec.encode([1, 2, 3]), /^pcm must be an Int16Array, not Array$/],
    [() => codec.encode(pcm, { rate: 6 }), /^rate must be 6\.3 or 5\.3 \(kbit\/s\), not 6$/],
    [() => codec.encode(pcm, { rate: "6.3" }), /^rate must be 6\.3 or 5\.3 \(kbit\/s\), not "6\.3"$/],
    [() => codec.encode(pcm, { vad: 1 }), /^vad must be true or false, not 1$/],
    [() => codec.encode(pcm, { tables: {} }), /^tables must be a Tables of this codec or undefined, not Object$/],
    [() => codec.decode("text"), /^data must be a Uint8Array, an ArrayBuffer or a view of one, not "text"$/],
    [() => codec.decode(new Uint8Array([0x02, 1, 2, 3, 0x02, 1])), /^data: truncated frame at byte 4: a 4-byte frame with 2 bytes left$/],
    [() => codec.decode(new Uint8Array([0x00])), /^data: truncated frame at byte 0: a 24-byte frame with 1 bytes left$/],
    [() => new codec.Decoder().conceal(-1), /^frames must be an integer of at least 0, not -1$/],
    [() => new codec.Decoder().untransmitted(1.5), /^frames must be an integer of at least 0, not 1\.5$/],
    [() => codec.roundtrip(new Float64Array(3)), /^x must be an Int16Array or a Float32Array, not Float64Array$/],
    [() => codec.roundtrip(new Float32Array([0, NaN])), /^x holds NaN or infinity$/],
    [() => codec.roundtrip(pcm, { loss: 1.5 }), /^loss must be a probability within \[0, 1\]/],
    [() => codec.roundtrip(pcm, { loss: NaN }), /^loss must be a probability within \[0, 1\]/],
    [() => codec.roundtrip(new Int16Array(10), { loss: [true, false] }), /^loss as a mask must have 1 entries .*, not 2$/],
    [() => codec.roundtrip(new Int16Array(10), { loss: [1] }), /^loss as an Array mask must hold booleans$/],
    [() => codec.roundtrip(pcm, { loss: 0.1, seed: -1 }), /^seed must be an integer from 0 to 4294967295, not -1$/],
    [() => codec.roundtrip(pcm, { preserveDelay: "yes" }), /^preserveDelay must be true or false/],
    [() => codec.frameBytes(256), /^firstByte must be an integer from 0 to 255, not 256$/],
    [() => codec.Tables.parse(42), /^text must be a string or a Uint8Array, not 42$/],
  ];
  for (const [call, message] of cases) assert.throws(call, (error) => error instanceof g7231.G7231Error && message.test(error.message), String(message));
  assert.deepEqual([0x00, 0x01, 0x02, 0x03, 0xfe].map(codec.frameBytes), [24, 20, 4, 1, 4]);
});

test("a faulty table text throws TableError with the loader's message", () => {
  const text = readFileSync(tablesPath, "utf8");
  const broken = text.replace(/^(\s*-?\d+\.\d+)/m, "$1x");
  assert.throws(() => codec.Tables.parse(broken), (error) => {
    assert.ok(error instanceof g7231.TableError && error instanceof g7231.G7231Error && error instanceof Error);
    assert.match(error.message, /^<memory>:\d+: /);
    return true;
  });
  assert.throws(() => codec.Tables.parse(""), g7231.TableError);
});

test("a data file of the sources: its computed tables read and checked as the native loader does", () => {
  // Equal values written otherwise pass; a changed one is reported with the value the codec computes.
  const text = readFileSync(join(source, "codec", "tables", "data", "postfilter_tables.tbl"), "utf8")
    .replace(/^0\.65 0\.4225 /m, "0.65 0.42250 ")
    .replace(/^0\.75 0\.5625 0\.421875 0\.31640625 0\.23730469 /m, "0.75 0.5625 0.421875 3.1640625e-1 0.23730470 ");
  const message = inScratch((folder) => {
    writeFileSync(join(folder, "changed.tbl"), text);
    const run = spawnSync(program("G7231_BINARY"), ["-e", "-tables", "changed.tbl", "none.pcm", "none.bit"], { cwd: folder, encoding: "utf8" });
    return run.stderr;
  });
  assert.match(message, /^changed\.tbl:12: pf_pole_factors row 4: 0\.23730470, but the codec computes 0\.23730469/);
  assert.throws(() => codec.Tables.parse(text), (error) => message.startsWith(error.message.replace("<memory>", "changed.tbl")));
});

test("a refused call leaves the encoder or decoder as it was", () => {
  const expected = codec.encode(pcm.subarray(0, 2400));
  const encoder = new codec.Encoder();
  const parts = [encoder.encode(pcm.subarray(0, 1000))];
  assert.throws(() => encoder.encode(new Float32Array(10)), g7231.G7231Error);
  assert.throws(() => (encoder.rate = 8), g7231.G7231Error);
  assert.equal(encoder.rate, 6.3);
  parts.push(encoder.encode(pcm.subarray(1000, 2400)));
  assert.deepEqual(concatenated(parts, Uint8Array), expected);

  const decoder = new codec.Decoder();
  const first = decoder.decode(expected.subarray(0, 30)); // one frame and 6 bytes of the next
  assert.throws(() => decoder.conceal(), /^G7231Error: conceal: 6 bytes of a partial frame wait for the rest$/);
  assert.throws(() => decoder.untransmitted(), /untransmitted: 6 bytes/);
  assert.throws(() => decoder.decode(42), g7231.G7231Error);
  assert.deepEqual(concatenated([first, decoder.decode(expected.subarray(30))], Int16Array), codec.decode(expected));

  encoder.free();
  encoder.free();
  assert.throws(() => encoder.encode(pcm), { name: "G7231Error", message: "encoder is freed" });
  decoder.free();
  assert.throws(() => decoder.decode(expected), { name: "G7231Error", message: "decoder is freed" });
});

test("100 channels created, used and freed, again and again, leave the module's memory as it was", () => {
  const frame = pcm.subarray(0, 240);
  const round = () => {
    const channels = Array.from({ length: 100 }, () => [new codec.Encoder({ vad: true }), new codec.Decoder()]);
    for (const [encoder, decoder] of channels) decoder.decode(encoder.encode(frame));
    for (const [encoder, decoder] of channels) (encoder.free(), decoder.free());
  };
  round();
  const before = codec.memoryBytes;
  for (let i = 0; i < 100; ++i) round(); // 10000 encoders and decoders: megabytes, were they kept
  assert.equal(codec.memoryBytes, before);
});

test("channels dropped without free() are freed when collected", () => {
  // In a child with the collector exposed: 20000 channels dropped (about 120 MB, were they kept); the memory stays as it was.
  const script = `
    const { createCodec } = await import(${JSON.stringify(packageUrl)});
    const codec = await createCodec();
    const round = () => { for (let i = 0; i < 1000; ++i) { new codec.Encoder(); new codec.Decoder(); } };
    round();
    round(); // room for two rounds, should the collector lag a round behind
    for (let i = 0; i < 3; ++i) { gc(); await new Promise((resolve) => setTimeout(resolve, 10)); }
    const before = codec.memoryBytes;
    for (let i = 0; i < 20; ++i) { round(); gc(); await new Promise((resolve) => setTimeout(resolve, 10)); }
    console.log(before === codec.memoryBytes ? "same" : before + " -> " + codec.memoryBytes);`;
  const child = spawnSync(process.execPath, ["--expose-gc", "--input-type=module", "-e", script], { encoding: "utf8" });
  assert.equal(child.stderr, "");
  assert.equal(child.stdout.trim(), "same");
});

test("the version is the library's", () => {
  const cmake = readFileSync(join(source, "CMakeLists.txt"), "utf8");
  assert.equal(codec.version, /project\(g7231 VERSION (\S+)/.exec(cmake)[1]);
  assert.deepEqual([g7231.SAMPLE_RATE, g7231.FRAME_SAMPLES, g7231.DELAY_SAMPLES], [8000, 240, 60]);
});
