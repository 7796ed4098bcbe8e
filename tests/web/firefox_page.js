// Drives Firefox ESR through puppeteer-core over WebDriver BiDi, for
// check_engines.py: it starts the browser, then answers one JSON request a
// line on standard input with one JSON line on standard output, until its
// input ends.
//
// Usage: node firefox_page.js FIREFOX PROFILE_FOLDER DOWNLOAD_FOLDER LANGUAGES WIDTH HEIGHT
//
// Requests: {"op": "goto", "url"}, {"op": "script", "body", "args"} (the
// body of a function that reads its arguments and returns a value or a
// promise), {"op": "choose", "id", "path"} (a file for a file field),
// {"op": "click", "id"}, {"op": "width", "width"} (the page's width in CSS
// pixels), {"op": "picture", "path"} (the whole page saved as a PNG) and
// {"op": "close"}. Answers: {"value"} or {"error"}; the first line answers
// the start.
"use strict";

const path = require("path");
const readline = require("readline");
const puppeteer = require(path.join(__dirname, "node_modules", "puppeteer-core"));

const [firefox, profile, downloads, languages, width, height] = process.argv.slice(2);

async function start() {
  const browser = await puppeteer.launch({
    browser: "firefox",
    executablePath: firefox,
    headless: true,
    userDataDir: profile,
    args: [`--width=${width}`, `--height=${height}`],
    extraPrefsFirefox: {
      // Every download goes to the folder without a question.
      "browser.download.dir": downloads,
      "browser.download.folderList": 2,
      "browser.download.useDownloadDir": true,
      "browser.download.start_downloads_in_tmp_dir": false,
      "browser.download.always_ask_before_handling_new_types": false,
      "browser.download.alwaysOpenPanel": false,
      "browser.safebrowsing.downloads.enabled": false,
      "intl.accept_languages": languages,
    },
  });
  const [page = await browser.newPage()] = await browser.pages();
  return { browser, page };
}

async function answer({ browser, page }, request) {
  switch (request.op) {
    case "goto":
      await page.goto(request.url);
      return null;
    case "script":
      // An expression, not a function made in the page: the page's policy
      // allows no eval, but what the driver evaluates is not the page's.
      return page.evaluate(`(function () { ${request.body}\n}).apply(null, ${JSON.stringify(request.args)})`);
    case "choose": {
      const field = await page.$(`#${request.id}`);
      await field.uploadFile(request.path);
      return null;
    }
    case "click":
      await page.click(`#${request.id}`);
      return null;
    case "width": {
      // Puppeteer sets a screen orientation beside the viewport, which
      // Firefox ESR 140 (Debian 12's for a time) does not know; the viewport
      // is set all the same, as the page's own width then tells.
      try {
        await page.setViewport({ width: request.width, height: Number(height) });
      } catch (error) {
        if (!String(error.message).includes("setScreenOrientationOverride")) throw error;
      }
      const laidOut = await page.evaluate(() => window.innerWidth);
      if (laidOut !== request.width) {
        throw new Error(`the page is ${laidOut} pixels wide, not ${request.width}`);
      }
      return null;
    }
    case "picture":
      await page.screenshot({ path: request.path, fullPage: true });
      return null;
    case "close":
      await browser.close();
      return null;
    default:
      throw new Error(`no such request: ${request.op}`);
  }
}

async function main() {
  let opened;
  try {
    opened = await start();
  } catch (error) {
    process.stdout.write(JSON.stringify({ error: `Firefox did not start: ${error.message}` }) + "\n");
    process.exit(1);
  }
  process.stdout.write(JSON.stringify({ value: "started" }) + "\n");
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    const request = JSON.parse(line);
    let reply;
    try {
      const value = await answer(opened, request);
      reply = { value: value === undefined ? null : value };
    } catch (error) {
      reply = { error: String(error && error.message ? error.message : error) };
    }
    process.stdout.write(JSON.stringify(reply) + "\n");
    if (request.op === "close") process.exit(0);
  }
  await opened.browser.close();
  process.exit(0);
}

main();
