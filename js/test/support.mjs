// Shared by the tests: the package under test (the built dist/, or the module
// G7231_PACKAGE names), the sample recording and the native programs to compare with.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

export const source = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const speechPath = join(source, "samples", "speech.pcm");
export const tablesPath = join(source, "codec", "tables", "previous", "tables-1.0.0.tbl");
export const modes = [
  { rate: 6.3, vad: false, flags: ["-rate63"] },
  { rate: 6.3, vad: true, flags: ["-rate63", "-vad"] },
  { rate: 5.3, vad: false, flags: ["-rate53"] },
  { rate: 5.3, vad: true, flags: ["-rate53", "-vad"] },
];

export const packageUrl = process.env.G7231_PACKAGE
  ? pathToFileURL(process.env.G7231_PACKAGE).href
  : new URL("../dist/index.mjs", import.meta.url).href;
export const g7231 = await import(packageUrl);

/** A file of 16-bit little-endian samples as an Int16Array. */
export function readPcm(path) {
  const data = readFileSync(path);
  return new Int16Array(data.buffer.slice(data.byteOffset, data.byteOffset + (data.length & ~1)));
}

/** The speech sample, cut to whole frames (the command line drops a partial last one). */
export function speech() {
  const pcm = readPcm(speechPath);
  return pcm.subarray(0, pcm.length - (pcm.length % 240));
}

/** The path of a native program from the environment variable name. */
export function program(name) {
  const path = process.env[name];
  if (!path) throw new Error(`${name} must name the native program (see .ci/js)`);
  return path;
}

/** work(folder, run) in a scratch folder, removed when work (which may be async) ends; run(program, args) runs there. */
export function inScratch(work) {
  const folder = mkdtempSync(join(tmpdir(), "g7231-js-"));
  const remove = () => rmSync(folder, { recursive: true, force: true });
  const run = (file, args) => execFileSync(file, args, { cwd: folder, stdio: ["ignore", "ignore", "pipe"] });
  let result;
  try {
    result = work(folder, run);
  } catch (error) {
    remove();
    throw error;
  }
  if (result instanceof Promise) return result.finally(remove);
  remove();
  return result;
}

/** The bytes of a typed array, for byte-for-byte comparisons with files. */
export function bytesOf(array) {
  return Buffer.from(array.buffer, array.byteOffset, array.byteLength);
}
