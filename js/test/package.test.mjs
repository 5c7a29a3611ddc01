// The packed tarball, installed into a scratch project: its files, the
// package imported by name from an ES module and required from CommonJS, and
// the README's JavaScript examples run there.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { source, speechPath } from "./support.mjs";

const packageRoot = join(dirname(fileURLToPath(import.meta.url)), "..");
const npm = (args, cwd) => execFileSync("npm", [...args, "--no-audit", "--no-fund", "--offline"], { cwd, encoding: "utf8" });

test("npm pack, then install in a scratch project: import and require by name", (t) => {
  const scratch = mkdtempSync(join(tmpdir(), "g7231-pack-"));
  t.after(() => rmSync(scratch, { recursive: true, force: true }));
  const [packed] = JSON.parse(npm(["pack", "--json", "--pack-destination", scratch], packageRoot));
  assert.deepEqual(packed.files.map((file) => file.path).sort(), [
    "README.md",
    "dist/LICENSE",
    "dist/index.cjs",
    "dist/index.d.cts",
    "dist/index.d.mts",
    "dist/index.mjs",
    "package.json",
  ]);
  const project = join(scratch, "project");
  execFileSync("mkdir", [project]);
  writeFileSync(join(project, "package.json"), JSON.stringify({ name: "scratch", private: true }));
  npm(["install", join(scratch, packed.filename)], project);
  assert.deepEqual(readdirSync(join(project, "node_modules")).filter((name) => !name.startsWith(".")), ["g7231"]);

  const use = `const codec = await createCodec();
    const coded = codec.encode(new Int16Array(480), { rate: 5.3 });
    const heard = codec.decode(coded);
    console.log(codec.version, coded.length, heard.length, new G7231Error("x") instanceof Error);`;
  writeFileSync(join(project, "esm.mjs"), `import { createCodec, G7231Error } from "g7231";\n${use}\n`);
  writeFileSync(
    join(project, "cjs.cjs"),
    `const { createCodec, G7231Error } = require("g7231");\n(async () => {\n${use}\n})();\n`,
  );
  for (const script of ["esm.mjs", "cjs.cjs"]) {
    const output = execFileSync(process.execPath, [script], { cwd: project, encoding: "utf8" });
    assert.match(output, /^\d+\.\d+\.\d+ 40 480 true\n$/, script);
  }
  // The declarations, as TypeScript reads them for an ES module (.mts) and for CommonJS (.cts).
  const typed = `import { createCodec, G7231Error, TableError, type Codec } from "g7231";
    export async function use(): Promise<number> {
      const codec: Codec = await createCodec();
      const encoder = new codec.Encoder({ rate: 5.3, vad: true });
      const coded: Uint8Array = encoder.encode(new Int16Array(240));
      encoder.rate = 6.3;
      const heard: Float32Array = codec.roundtrip(new Float32Array(480), { loss: [true, false, false], preserveDelay: true });
      // @ts-expect-error: samples are an Int16Array
      codec.encode(new Float32Array(240));
      // @ts-expect-error: rates are 6.3 and 5.3
      new codec.Encoder({ rate: 8 });
      const error: G7231Error = new TableError("x");
      return coded.length + heard.length + codec.decode(coded).length + codec.frameBytes(coded[0]) + error.message.length;
    }\n`;
  writeFileSync(join(project, "typed.mts"), typed);
  writeFileSync(join(project, "typed.cts"), typed);
  execFileSync("tsc", ["--noEmit", "--strict", "--module", "nodenext", "--moduleResolution", "nodenext", "--target", "es2022", "typed.mts", "typed.cts"], { cwd: project, stdio: ["ignore", "inherit", "inherit"] });

  const readme = readFileSync(join(source, "README.md"), "utf8");
  const examples = [...readme.matchAll(/^```js\n([\s\S]*?)^```$/gm)].map((match) => match[1]);
  assert.ok(examples.length > 0);
  copyFileSync(speechPath, join(project, "speech.pcm"));
  examples.forEach((example, i) => {
    writeFileSync(join(project, `readme-${i}.mjs`), example);
    execFileSync(process.execPath, [`readme-${i}.mjs`], { cwd: project, stdio: ["ignore", "ignore", "inherit"] });
  });
});
