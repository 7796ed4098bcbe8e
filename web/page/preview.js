"use strict";
// Shows the launcher as it will be saved, from its own bytes as the core
// reads them back: the eight icon images, the texts of Windows' file
// properties, and the line the launcher hands to the shell.

const Preview = {
  drawInto(canvas, icon) {
    canvas.width = icon.width;
    canvas.height = icon.height;
    canvas.getContext("2d").putImageData(new ImageData(icon.pixels, icon.width, icon.height), 0, 0);
  },

  depthOf(icon) {
    return icon.bits === 32 ? "full colour with transparency" : `${2 ** icon.bits} colours`;
  },

  item(icon) {
    const item = document.createElement("li");
    // One picture for the pair, described once: the canvases and the caption
    // are only its parts.
    const picture = document.createElement("div");
    picture.className = "icon";
    picture.setAttribute("role", "img");
    picture.setAttribute("aria-label",
      `Icon image of ${icon.width} by ${icon.height} pixels, ${this.depthOf(icon)}`);
    const actual = document.createElement("canvas");
    const enlarged = document.createElement("canvas");
    enlarged.className = "enlarged";
    this.drawInto(actual, icon);
    this.drawInto(enlarged, icon);
    const caption = document.createElement("span");
    caption.className = "caption";
    caption.textContent = `${icon.width} × ${icon.height}`;
    for (const part of [actual, enlarged, caption]) part.setAttribute("aria-hidden", "true");
    picture.append(enlarged, actual, caption);
    item.append(picture);
    return item;
  },

  // One row for each depth, in the icon group's order.
  showIcons(container, icons) {
    const depths = [...new Set(icons.map((icon) => icon.bits))];
    container.replaceChildren(...depths.map((bits) => {
      const group = icons.filter((icon) => icon.bits === bits);
      const title = document.createElement("p");
      title.className = "icon-depth";
      title.textContent = this.depthOf(group[0]).replace(/^./, (first) => first.toUpperCase());
      const list = document.createElement("ul");
      list.className = "icons";
      list.append(...group.map((icon) => this.item(icon)));
      const part = document.createElement("div");
      part.append(title, list);
      return part;
    }));
  },

  show(core) {
    this.showIcons(document.getElementById("icons"), core.resultIcons());
    const texts = {
      "detail-description": "description",
      "detail-version": "version",
      "detail-company": "maker",
      "detail-copyright": "copyright",
      "start-program": "program",
      "command-line": "command-line",
    };
    for (const [id, key] of Object.entries(texts)) {
      document.getElementById(id).textContent = core.resultText(key);
    }
    // The program as Windows looks for it, from the launcher's folder, which
    // stays the working folder either way.
    const folder = core.resultText("program-folder");
    const place = document.getElementById("start-folder");
    if (folder) {
      const code = document.createElement("code");
      code.textContent = folder;
      place.replaceChildren("the folder ", code, " below the launcher's folder");
    } else {
      place.replaceChildren("the launcher's own folder");
    }
  },

  // Marks the preview as that of the last settings without mistakes.
  markStale(stale) {
    document.getElementById("preview").classList.toggle("stale", stale);
    document.getElementById("preview-state").textContent = stale
      ? "This shows the last settings without mistakes; correct the marked fields to update it."
      : "";
  },
};
