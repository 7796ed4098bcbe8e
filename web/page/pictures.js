"use strict";
// Turns a file the user chose into what the core takes as a picture: PNG,
// ICO, JPEG, GIF, BMP and Windows executables as their bytes, which the core
// decodes exactly as the command line does, to the same bytes; WebP and SVG,
// which the core does not read, as RGBA pixels that the browser decodes.
// Anything else goes to the core too, which names what the page takes.

// A picture that the browser cannot decode, named so that the page can say
// so in its language.
class PictureUnreadable extends Error {
  constructor(fileName) {
    super(fileName);
    this.fileName = fileName;
  }
}

const Pictures = {
  // The side at which an SVG, which has no pixels of its own, is drawn.
  svgSide: 256,

  startsWith(bytes, prefix, at = 0) {
    return prefix.every((byte, index) => bytes[at + index] === byte);
  },

  ascii(text) {
    return Array.from(text, (character) => character.charCodeAt(0));
  },

  // "core", "browser" (WebP) or "svg", from the file's first bytes, and for
  // SVG its name or text.
  kindOf(file, bytes) {
    const ascii = (text) => this.ascii(text);
    const forCore = [[0x89, ...ascii("PNG")], [0, 0, 1, 0], ascii("MZ"), [0xff, 0xd8, 0xff],
      ascii("GIF8"), ascii("BM")];
    if (forCore.some((magic) => this.startsWith(bytes, magic))) return "core";
    const isWebp = this.startsWith(bytes, ascii("RIFF")) && this.startsWith(bytes, ascii("WEBP"), 8);
    if (isWebp) return "browser";
    if (this.isSvg(file, bytes)) return "svg";
    return "core";
  },

  isSvg(file, bytes) {
    if (file.type === "image/svg+xml" || /\.svgz?$/i.test(file.name)) return true;
    const start = new TextDecoder().decode(bytes.subarray(0, 1024));
    return /^\s*(<\?xml[^>]*>\s*)?(<!--[\s\S]*?-->\s*)*(<!DOCTYPE[^>]*>\s*)?<svg[\s>]/i.test(start);
  },

  // Draws a decoded picture at width x height and gives its RGBA pixels,
  // straight alpha, the top row first.
  pixelsOf(source, width, height) {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    context.drawImage(source, 0, 0, width, height);
    return new Uint8Array(context.getImageData(0, 0, width, height).data.buffer);
  },

  // The size to draw a picture of width x height at: as it is, or smaller to
  // fit within largest pixels a side.
  fitted(width, height, largest) {
    const scale = Math.min(1, largest / Math.max(width, height));
    return [Math.max(1, Math.round(width * scale)), Math.max(1, Math.round(height * scale))];
  },

  async decodeBitmap(file, largest) {
    const bitmap = await createImageBitmap(file, {
      premultiplyAlpha: "none",
      colorSpaceConversion: "none",
    });
    try {
      const [width, height] = this.fitted(bitmap.width, bitmap.height, largest);
      return { width, height, pixels: this.pixelsOf(bitmap, width, height) };
    } finally {
      bitmap.close();
    }
  },

  async decodeSvg(file) {
    const url = URL.createObjectURL(file);
    try {
      const image = new Image();
      image.src = url;
      await image.decode();
      // Drawn at svgSide on its longer side, its own proportions kept.
      const [naturalWidth, naturalHeight] = [image.naturalWidth || 1, image.naturalHeight || 1];
      const scale = this.svgSide / Math.max(naturalWidth, naturalHeight);
      const width = Math.max(1, Math.round(naturalWidth * scale));
      const height = Math.max(1, Math.round(naturalHeight * scale));
      return { width, height, pixels: this.pixelsOf(image, width, height) };
    } finally {
      URL.revokeObjectURL(url);
    }
  },

  // Gives { name, bytes } or { name, width, height, pixels }; throws a
  // PictureUnreadable when the browser cannot decode it.
  async read(file, largestSide) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const kind = this.kindOf(file, bytes);
    if (kind === "core") return { name: file.name, bytes };
    try {
      const decoded = kind === "svg" ? await this.decodeSvg(file) : await this.decodeBitmap(file, largestSide);
      return { name: file.name, ...decoded };
    } catch (error) {
      throw new PictureUnreadable(file.name);
    }
  },
};
