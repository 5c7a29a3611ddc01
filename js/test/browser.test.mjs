// The page in Debian's Chromium, headless, served from 127.0.0.1 by a static
// server of the checkout that the test starts and stops: the sample fed as a
// WAV and coded at both rates, its downloads equal to the command line's; a
// coded file opened; the spectrograms drawn; bad files answered with a
// message. The page may reach nothing but that server. The screenshot goes to
// G7231_ARTIFACTS (default: build-js/ of the checkout).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createReadStream, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize, sep } from "node:path";
import { after, before, test } from "node:test";

import { chromium } from "playwright-core";

import { bytesOf, inScratch, program, readPcm, source, speechPath } from "./support.mjs";

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript", ".css": "text/css" };
const artifacts = process.env.G7231_ARTIFACTS || join(source, "build-js");

// Files of the checkout, GET only, never above its root.
function serve(request, response) {
  const path = normalize(join(source, decodeURIComponent(new URL(request.url, "http://x").pathname)));
  const file = path.endsWith(sep) ? join(path, "index.html") : path;
  if (request.method !== "GET" || !file.startsWith(source + sep) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { "Content-Type": TYPES[extname(file)] || "application/octet-stream" });
  createReadStream(file).pipe(response);
}

let server;
let browser;
let page;
let origin;
const foreign = []; // requests the page made elsewhere than the server
const errors = []; // the page's uncaught errors

before(async () => {
  server = createServer(serve);
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  const args = ["--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"];
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args, chromiumSandbox: process.getuid() !== 0 });
  page = await (await browser.newContext({ acceptDownloads: true })).newPage();
  await page.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith(origin) || url.startsWith("blob:") || url.startsWith("data:")) return route.continue();
    foreign.push(url);
    return route.abort();
  });
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(`${origin}/js/demo/`);
});

after(async () => {
  await browser?.close();
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
});

// Waits for the page to finish the work started by act(): "done" or "error".
async function settle(act) {
  await page.evaluate(() => (document.body.dataset.state = "idle"));
  await act();
  await page.waitForFunction(() => ["done", "error"].includes(document.body.dataset.state), null, { timeout: 60000 });
  return page.evaluate(() => document.body.dataset.state);
}

async function downloaded(selector) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click(selector)]);
  return readFileSync(await download.path());
}

const wavSamples = (file) => file.subarray(44);

test("the sample as a WAV, at both rates: the command line's stream and samples", async () => {
  const pcm = readPcm(speechPath);
  await inScratch(async (folder, run) => {
    // The page pads a last partial frame with zeros; the command line gets the padded input.
    const padded = new Int16Array(Math.ceil(pcm.length / 240) * 240);
    padded.set(pcm);
    writeFileSync(join(folder, "padded.pcm"), bytesOf(padded));
    execFileSync("sox", ["-t", "raw", "-r", "8000", "-e", "signed", "-b", "16", "-c", "1", speechPath, join(folder, "speech.wav")]);
    for (const [rate, flag] of [["6.3", "-rate63"], ["5.3", "-rate53"]]) {
      run(program("G7231_BINARY"), ["-e", flag, "padded.pcm", "coded.bit"]);
      run(program("G7231_BINARY"), ["-d", "coded.bit", "decoded.pcm"]);
      await page.check(`input[name="rate"][value="${rate}"]`);
      assert.equal(await settle(() => page.setInputFiles("#sound-file", join(folder, "speech.wav"))), "done");
      assert.deepEqual(await downloaded("#download-coded"), readFileSync(join(folder, "coded.bit")), rate);
      const wav = await downloaded("#download-decoded");
      assert.equal(wav.subarray(0, 4).toString(), "RIFF");
      assert.deepEqual(wavSamples(wav), readFileSync(join(folder, "decoded.pcm")), rate);
    }
    assert.match(await page.textContent("#summary"), /segmental SNR \d+\.\d dB/);
  });
});

test("a 44.1 kHz stereo file is resampled to 8 kHz", async () => {
  await inScratch(async (folder) => {
    const wide = join(folder, "wide.flac");
    execFileSync("sox", ["-t", "raw", "-r", "8000", "-e", "signed", "-b", "16", "-c", "1", speechPath, "-r", "44100", "-c", "2", wide]);
    assert.equal(await settle(() => page.setInputFiles("#sound-file", wide)), "done");
    assert.match(await page.textContent("#summary"), /^10\.7 s, 355 frames, .*segmental SNR \d+\.\d dB/);
  });
});

test("the bundled sample with silence compression and lost frames, played with the A/B switch", async () => {
  await page.check("#vad");
  await page.fill("#loss", "10");
  assert.equal(await settle(() => page.click("#sample")), "done");
  assert.match(await page.textContent("#summary"), /^10\.7 s, 355 frames, .* [1-9]\d* SID, [1-9]\d* untransmitted, [1-9]\d* lost\), segmental SNR/);
  await page.click("#play");
  assert.equal(await page.textContent("#play"), "Stop");
  await page.click("#switch");
  assert.equal(await page.getAttribute("#switch", "aria-pressed"), "true");
  await page.click("#play");
  assert.equal(await page.textContent("#play"), "Play");
});

test("the spectrograms and the frames are drawn, and a screenshot is kept", async () => {
  const spread = await page.evaluate(() =>
    ["spectrogram-original", "spectrogram-coded", "frames"].map((id) => {
      const canvas = document.getElementById(id);
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      const colours = new Set();
      for (let i = 0; i < data.length; i += 4 * 37) colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      return colours.size;
    }),
  );
  for (const colours of spread) assert.ok(colours > 20, `only ${colours} colours on a canvas`);
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: join(artifacts, "demo-page.png"), fullPage: true });
});

test("a coded file from the command line, opened and dropped: its samples as the command line decodes them", async () => {
  await inScratch(async (folder, run) => {
    run(program("G7231_BINARY"), ["-e", "-rate53", "-vad", speechPath, "speech.g723"]);
    run(program("G7231_BINARY"), ["-d", "speech.g723", "decoded.pcm"]);
    assert.equal(await settle(() => page.setInputFiles("#coded-file", join(folder, "speech.g723"))), "done");
    assert.deepEqual(wavSamples(await downloaded("#download-decoded")), readFileSync(join(folder, "decoded.pcm")));
    assert.match(await page.textContent("#summary"), /\d+ SID, \d+ untransmitted, 0 lost/);
    // The same file dropped on the page.
    const bytes = [...readFileSync(join(folder, "speech.g723"))];
    const dataTransfer = await page.evaluateHandle((data) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(data)], "dropped.g723"));
      return transfer;
    }, bytes);
    assert.equal(await settle(() => page.dispatchEvent("#drop", "drop", { dataTransfer })), "done");
    assert.equal(await page.textContent("#source-name"), "dropped.g723");
    assert.deepEqual(wavSamples(await downloaded("#download-decoded")), readFileSync(join(folder, "decoded.pcm")));
  });
});

test("bad files give a message on the page", async () => {
  const cases = [
    [{ name: "notes.wav", mimeType: "audio/wav", buffer: Buffer.from("these are not samples\n") }, "#sound-file", /notes\.wav is not a sound file this browser can decode/],
    [{ name: "cut.g723", mimeType: "application/octet-stream", buffer: Buffer.from([0x02, 1, 2, 3, 0x00, 1, 2]) }, "#coded-file", /cut\.g723: data: truncated frame at byte 4: a 24-byte frame with 3 bytes left/],
    [{ name: "empty.g723", mimeType: "application/octet-stream", buffer: Buffer.alloc(0) }, "#coded-file", /empty\.g723: the coded file is empty/],
  ];
  for (const [file, input, message] of cases) {
    assert.equal(await settle(() => page.setInputFiles(input, file)), "error");
    assert.match(await page.textContent("#message"), message);
    assert.ok(await page.isVisible("#message"));
  }
  assert.deepEqual(foreign, []);
  assert.deepEqual(errors, []);
});
