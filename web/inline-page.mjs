// Puts the launcher maker into one HTML file that works opened from disk:
// the template with its styles and scripts inlined, the Content-Security-
// Policy that allows exactly those (by their SHA-256), and as data blocks the
// launchers' manifest, the base launcher and the WebAssembly core.
//
//   node inline-page.mjs --template T.html --output OUT.html --manifest launchers.tsv
//        --base run-css.exe --wasm core.wasm [--style S.css]... [--script S.js]...
//
// The same inputs give the same bytes. OUT.html appears only once complete.
import { createHash } from "node:crypto";
import { readFileSync, renameSync, writeFileSync } from "node:fs";
import { basename } from "node:path";

function fail(message) {
  process.stderr.write(`inline-page: ${message}\n`);
  process.exit(2);
}

function readArguments(words) {
  const single = new Set(["--template", "--output", "--manifest", "--base", "--wasm"]);
  const repeated = new Set(["--style", "--script"]);
  const found = { "--style": [], "--script": [] };
  for (let index = 0; index < words.length; index += 2) {
    const [flag, value] = [words[index], words[index + 1]];
    if (value === undefined) fail(`${flag} needs a value`);
    if (single.has(flag)) found[flag] = value;
    else if (repeated.has(flag)) found[flag].push(value);
    else fail(`unknown option ${flag}`);
  }
  for (const flag of single) if (!(flag in found)) fail(`give ${flag}`);
  return found;
}

function readText(path) {
  try {
    return readFileSync(path, "utf8");
  } catch (error) {
    fail(`${path}: cannot be read (${error.code})`);
  }
}

// One line a launcher: name, options, description, program.
function readManifest(path) {
  return readText(path).split("\n").filter((line) => line !== "").map((line) => {
    const columns = line.split("\t");
    if (columns.length !== 4) fail(`${path}: "${line}" has not the four columns name, options, description, program`);
    const [name, options, description, program] = columns;
    return { name, options, description, program };
  });
}

// An inlined text must not end its element early.
function checkInlinable(path, text, element) {
  if (text.toLowerCase().includes(`</${element}`)) fail(`${path} holds "</${element}"; it cannot be inlined`);
}

const sha256 = (text) => `'sha256-${createHash("sha256").update(text, "utf8").digest("base64")}'`;

const options = readArguments(process.argv.slice(2));
const styles = options["--style"].map((path) => {
  const text = readText(path);
  checkInlinable(path, text, "style");
  return text;
});
const scripts = options["--script"].map((path) => {
  const text = readText(path);
  checkInlinable(path, text, "script");
  return text;
});
const base = readFileSync(options["--base"]);
const wasm = readFileSync(options["--wasm"]);
// JSON in a script element: "<" written as \u003c so that no text ends it.
const manifest = JSON.stringify(readManifest(options["--manifest"])).replace(/</g, "\\u003c");

const policy = [
  "default-src 'none'",
  `script-src ${scripts.map(sha256).join(" ")} 'wasm-unsafe-eval'`,
  `style-src ${styles.map(sha256).join(" ")}`,
  "img-src blob: data:",
  "connect-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");

const data = [
  `<script type="application/json" id="launchers">${manifest}</script>`,
  `<script type="application/octet-stream" id="base-launcher" data-name="${basename(options["--base"])}">${base.toString("base64")}</script>`,
  `<script type="application/wasm" id="core-wasm">${wasm.toString("base64")}</script>`,
].join("\n");

let page = readText(options["--template"]);
const markers = {
  "@CONTENT_SECURITY_POLICY@": policy,
  "<!--@STYLES@-->": styles.map((text) => `<style>${text}</style>`).join("\n"),
  "<!--@DATA@-->": data,
  "<!--@SCRIPTS@-->": scripts.map((text) => `<script>${text}</script>`).join("\n"),
};
for (const [marker, value] of Object.entries(markers)) {
  const parts = page.split(marker);
  if (parts.length !== 2) fail(`${options["--template"]} must hold ${marker} once`);
  page = parts[0] + value + parts[1];
}
const partial = `${options["--output"]}.partial`;
writeFileSync(partial, page);
renameSync(partial, options["--output"]);
