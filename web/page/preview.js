"use strict";
// Shows the launcher as it will be saved, from its own bytes as the core
// reads them back: the eight icon images and the 256-pixel one when it has
// it, the texts of Windows' file properties, and the line the launcher hands
// to the shell; in the page's language (texts, a PageTexts).

// The characters after which browsers may break a line inside a word of
// ASCII: a hyphen, a slash, ! ? | and }.
const breakableAfter = /[-/!?|}]+\S?/gu;

const Preview = {
  // A text as nodes in which no option breaks across lines: each run of the
  // characters after which a line may break is kept on one line with the
  // character that follows it, so that -noborder never breaks after its
  // hyphen. Lines still break at spaces, and anywhere in a word longer than
  // the line.
  unbroken(text) {
    const nodes = [];
    let at = 0;
    for (const match of text.matchAll(breakableAfter)) {
      if (match.index > at) nodes.push(text.slice(at, match.index));
      const joined = document.createElement("span");
      joined.className = "unbroken";
      joined.textContent = match[0];
      nodes.push(joined);
      at = match.index + match[0].length;
    }
    if (at < text.length) nodes.push(text.slice(at));
    return nodes;
  },

  drawInto(canvas, icon) {
    canvas.width = icon.width;
    canvas.height = icon.height;
    canvas.getContext("2d").putImageData(new ImageData(icon.pixels, icon.width, icon.height), 0, 0);
  },

  depthOf(icon, texts) {
    return icon.bits === 32 ? texts.say("preview.full-colour")
      : texts.say("preview.colours", { count: 2 ** icon.bits });
  },

  depthHeading(icon, texts) {
    return icon.bits === 32 ? texts.say("preview.full-colour-heading")
      : texts.say("preview.colours-heading", { count: 2 ** icon.bits });
  },

  item(icon, texts) {
    const item = document.createElement("li");
    // One picture for the pair, described once: the canvases and the caption
    // are only its parts.
    const picture = document.createElement("div");
    picture.className = "icon";
    picture.setAttribute("role", "img");
    picture.setAttribute("aria-label", texts.say("preview.image",
      { width: icon.width, count: icon.height, depth: this.depthOf(icon, texts) }));
    const actual = document.createElement("canvas");
    // The small images enlarged, pixel by pixel; the 256-pixel one small,
    // as a desktop shows it.
    const enlarged = document.createElement("canvas");
    enlarged.className = icon.width === 256 ? "small" : "enlarged";
    this.drawInto(actual, icon);
    this.drawInto(enlarged, icon);
    const caption = document.createElement("span");
    caption.className = "caption";
    caption.textContent = texts.say("preview.size", { width: icon.width, height: icon.height });
    for (const part of [actual, enlarged, caption]) part.setAttribute("aria-hidden", "true");
    // The larger of the two first, as each image's pair reads top down.
    if (icon.width === 256) picture.append(actual, enlarged, caption);
    else picture.append(enlarged, actual, caption);
    item.append(picture);
    return item;
  },

  // One row for each depth, in the icon group's order.
  showIcons(container, icons, texts) {
    const depths = [...new Set(icons.map((icon) => icon.bits))];
    container.replaceChildren(...depths.map((bits) => {
      const group = icons.filter((icon) => icon.bits === bits);
      const title = document.createElement("p");
      title.className = "icon-depth";
      title.textContent = this.depthHeading(group[0], texts);
      const list = document.createElement("ul");
      list.className = "icons";
      list.append(...group.map((icon) => this.item(icon, texts)));
      const part = document.createElement("div");
      part.append(title, list);
      return part;
    }));
  },

  show(core, texts) {
    const icons = core.resultIcons();
    this.showIcons(document.getElementById("icons"), icons, texts);
    document.getElementById("icon-hint").textContent = texts.say(
      icons.some((icon) => icon.width === 256) ? "preview.icon-hint-large" : "preview.icon-hint");
    const fields = {
      "detail-description": "description",
      "detail-version": "version",
      "detail-company": "maker",
      "detail-copyright": "copyright",
      "start-program": "program",
    };
    for (const [id, key] of Object.entries(fields)) {
      document.getElementById(id).textContent = core.resultText(key);
    }
    document.getElementById("command-line").replaceChildren(
      ...this.unbroken(core.resultText("command-line")));
    // The program as Windows looks for it, from the launcher's folder, which
    // stays the working folder either way.
    const folder = core.resultText("program-folder");
    const place = document.getElementById("start-folder");
    if (folder) {
      const code = document.createElement("code");
      code.textContent = folder;
      place.replaceChildren(...texts.parts("start.folder-below", { folder: code }));
    } else {
      // A name alone is looked for in the launcher's folder first, then
      // where Windows finds programs.
      place.replaceChildren(...texts.parts("start.own-folder-first"));
    }
    // Where the launcher goes: beside its program, or in the folder where the
    // program's path begins.
    const program = document.createElement("code");
    program.textContent = core.resultText("program");
    const top = document.createElement("code");
    top.textContent = core.resultText("program-top-folder");
    document.getElementById("download-where").replaceChildren(...(folder
      ? texts.parts("download.where-below", { program, top })
      : texts.parts("download.where-beside", { program })));
  },

  // Marks the preview as that of the last settings without mistakes.
  markStale(stale, texts) {
    document.getElementById("preview").classList.toggle("stale", stale);
    document.getElementById("preview-state").textContent = stale ? texts.say("preview.stale") : "";
  },
};
