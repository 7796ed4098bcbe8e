"use strict";
// The stamp-launcher core, compiled to WebAssembly (web/core/maker_core.cpp):
// texts go in as UTF-16 code units and out as UTF-8 in the core's memory,
// bytes as copies. Every
// rule and message is the core's own; this only moves values across.

class StampCore {
  // wasmBytes: the core's module, which the page carries, so that Emscripten's
  // loader fetches nothing.
  static async load(wasmBytes) {
    return new StampCore(await createMakerCore({ wasmBinary: wasmBytes }));
  }

  constructor(module) {
    this.module = module;
  }

  // Calls the core's function name with texts and numbers; texts are copied
  // into the core's memory for the call. Gives the number the core gives.
  call(name, ...values) {
    const module = this.module;
    const copies = [];
    try {
      const words = values.map((value) => {
        if (typeof value !== "string") return value;
        const pointer = this.copyText(value);
        if (pointer === 0) throw new Error("out of memory");
        copies.push(pointer);
        return pointer;
      });
      return module[`_${name}`](...words);
    } finally {
      copies.forEach((pointer) => module._free(pointer));
    }
  }

  // A copy of a text in the core's memory, in UTF-8, for the core to free:
  // the core makes it from the text's UTF-16 code units, so that a lone
  // surrogate, which a field can hold, reaches its checks as one.
  copyText(value) {
    const module = this.module;
    const units = module._malloc(Math.max(2 * value.length, 2));
    try {
      const heap = new Uint16Array(module.HEAPU8.buffer, units, value.length);
      for (let index = 0; index < value.length; ++index) heap[index] = value.charCodeAt(index);
      return module._maker_text_of_utf16(units, value.length);
    } finally {
      module._free(units);
    }
  }

  // The same, for the core's functions that give a text.
  text(name, ...values) {
    return this.module.UTF8ToString(this.call(name, ...values));
  }

  // Runs work with a pointer to a copy of bytes in the core's memory.
  withBytes(bytes, work) {
    const pointer = this.module._malloc(Math.max(bytes.length, 1));
    try {
      this.module.HEAPU8.set(bytes, pointer);
      return work(pointer);
    } finally {
      this.module._free(pointer);
    }
  }

  // The catalogues' languages, English first: [{ tag, name }], each named
  // in its own words.
  languages() {
    return this.text("maker_languages").split("\n").filter((line) => line !== "")
      .map((line) => {
        const [tag, name] = line.split("\t");
        return { tag, name };
      });
  }

  // Makes the language of tag (such as "ru" or "pt-BR") that of the core's
  // refusals and of pageText; gives the tag taken, "en" for a language
  // without a catalogue.
  setLanguage(tag) {
    return this.text("maker_set_language", tag);
  }

  // A text of the page's catalogue in that language: id as the catalogue
  // names it, and its named arguments, texts or numbers. A number chooses
  // the plural form of {count}.
  pageText(id, values = {}) {
    // The core takes NAME=VALUE lines; no file name holds a line feed that
    // the page must keep.
    const lines = Object.entries(values)
      .map(([name, value]) => `${name}=${String(value).replace(/\n/g, " ")}\n`).join("");
    return this.text("maker_page_text", id, lines);
  }

  // Each of these gives "" when all is well, or the core's one-line refusal.
  setBase(name, bytes) {
    return this.withBytes(bytes, (pointer) => this.text("maker_set_base", name, pointer,
      bytes.length));
  }

  // A launcher the user made, to stamp over from now on; its settings are
  // then those of resultText.
  openLauncher(name, bytes) {
    return this.withBytes(bytes, (pointer) => this.text("maker_open_launcher", name, pointer,
      bytes.length));
  }

  // Whether a file is laid out as a launcher, genuine or not.
  isLauncher(bytes) {
    return this.withBytes(bytes, (pointer) => this.call("maker_is_launcher", pointer,
      bytes.length)) !== 0;
  }

  // What the file opened last was found to be, opened or refused, in the
  // current language: [{ kind, text }], kind "genuine", "runs-commands" or
  // "not-genuine"; one for a launcher, one for each launcher of a pack.
  verdicts() {
    const verdicts = [];
    for (let index = 0; index < this.call("maker_verdict_count"); ++index) {
      verdicts.push({ kind: this.text("maker_verdict_kind", index),
        text: this.text("maker_verdict_text", index) });
    }
    return verdicts;
  }

  // The warning for a download stamped over a signed launcher, or "".
  signatureWarning(fileName) {
    return this.text("maker_signature_warning", fileName);
  }

  // Stamps over the opened launcher (true) or the built one (false).
  useOpened(opened) {
    return this.text("maker_use_opened", opened ? 1 : 0);
  }

  // The name to save the opened launcher under, without .exe.
  openedName() {
    return this.text("maker_opened_name");
  }

  check(field, label, value) {
    return this.text("maker_check", field, label, value);
  }

  installerWarning(fileName) {
    return this.text("maker_installer_warning", fileName);
  }

  // The warning for a launcher, fileName without .exe, that starts a
  // program that runs commands rather than a game, or "".
  commandWarning(fileName, program) {
    return this.text("maker_command_warning", fileName, program);
  }

  // The options for the program chosen in place of oldProgram, a Steam
  // game's own, or "" when the options stay.
  steamOptions(program, oldProgram, oldOptions) {
    return this.text("maker_steam_options", program, oldProgram, oldOptions);
  }

  // The Steam games' choices of "Start from", as the launchers' list gives
  // them: [{ name, program, options, description }].
  steamPresets() {
    return this.text("maker_steam_presets").split("\n").filter((row) => row).map((row) => {
      const [name, program, options, description] = row.split("\t");
      return { name, program, options, description };
    });
  }

  // picture: { name, bytes } for the core to read, or { name, width, height,
  // pixels } that the browser decoded.
  setPicture(picture) {
    const bytes = picture.pixels || picture.bytes;
    return this.withBytes(bytes, (pointer) => this.text("maker_set_picture", picture.name,
      pointer, bytes.length, picture.width || 0, picture.height || 0));
  }

  // Why a picture, as setPicture takes it, cannot be the icon, in the
  // current language, or ""; the icon stays as it is.
  pictureProblem(picture) {
    const bytes = picture.pixels || picture.bytes;
    return this.withBytes(bytes, (pointer) => this.text("maker_picture_problem", picture.name,
      pointer, bytes.length, picture.width || 0, picture.height || 0));
  }

  clearPicture() {
    this.call("maker_clear_picture");
  }

  largestPictureSide() {
    return this.call("maker_largest_picture_side");
  }

  stamp({ options, description, maker, program, version }) {
    return this.text("maker_stamp", options, description, maker, program, version);
  }

  // What the last stamp made, read back from its bytes.
  resultBytes() {
    const pointer = this.call("maker_result_bytes");
    return this.module.HEAPU8.slice(pointer, pointer + this.call("maker_result_size"));
  }

  resultText(key) {
    return this.text("maker_result_text", key);
  }

  // The icon images as { width, height, bits, pixels } with RGBA pixels.
  resultIcons() {
    const icons = [];
    for (let index = 0; index < this.call("maker_icon_count"); ++index) {
      const width = this.call("maker_icon_width", index);
      const height = this.call("maker_icon_height", index);
      const pointer = this.call("maker_icon_pixels", index);
      icons.push({
        width,
        height,
        bits: this.call("maker_icon_bits", index),
        pixels: new Uint8ClampedArray(this.module.HEAPU8.slice(pointer, pointer + 4 * width * height)),
      });
    }
    return icons;
  }

  // Packs: the rows are stamped one by one, as the single launcher is, and
  // the core makes the zip of them.
  clearPack() {
    this.call("maker_pack_clear");
  }

  // Stamps a row after those before: { fileName, options, description,
  // maker, program, version }, fileName without .exe; gives "" or the
  // refusal.
  addPackRow({ fileName, options, description, maker, program, version }) {
    return this.text("maker_pack_add", fileName, options, description, maker, program, version);
  }

  packRowText(row, key) {
    return this.text("maker_pack_row_text", row, key);
  }

  // The icon images of a stamped row, as resultIcons gives them.
  packRowIcons(row) {
    const icons = [];
    for (let index = 0; index < this.call("maker_pack_icon_count", row); ++index) {
      const width = this.call("maker_pack_icon_width", row, index);
      const height = this.call("maker_pack_icon_height", row, index);
      const pointer = this.call("maker_pack_icon_pixels", row, index);
      icons.push({
        width,
        height,
        bits: this.call("maker_pack_icon_bits", row, index),
        pixels: new Uint8ClampedArray(this.module.HEAPU8.slice(pointer, pointer + 4 * width * height)),
      });
    }
    return icons;
  }

  // Makes the zip of the rows stamped, with README.txt and a README in each
  // language of tags, which give link ("" for none) as where players get
  // the tools; gives "" or the refusal.
  makePack(tags, link = "") {
    return this.text("maker_pack_make", tags.map((tag) => `${tag}\n`).join(""), link);
  }

  packBytes() {
    const pointer = this.call("maker_pack_bytes");
    return this.module.HEAPU8.slice(pointer, pointer + this.call("maker_pack_size"));
  }

  isZip(bytes) {
    return this.withBytes(bytes, (pointer) => this.call("maker_is_zip", pointer,
      bytes.length)) !== 0;
  }

  // Opens a pack: its first launcher becomes the opened one, as openLauncher
  // opens it; gives "" or the refusal, and then nothing changes.
  openPack(name, bytes) {
    return this.withBytes(bytes, (pointer) => this.text("maker_open_pack", name, pointer,
      bytes.length));
  }

  // The launchers of the pack opened: [{ "file-name", program, options,
  // description }], the tags of its READMEs' languages, and whether they
  // differ in their icon, maker or version.
  openedPack() {
    const launchers = [];
    for (let index = 0; index < this.call("maker_opened_pack_count"); ++index) {
      launchers.push(Object.fromEntries(["file-name", "program", "options", "description"]
        .map((key) => [key, this.text("maker_opened_pack_text", index, key)])));
    }
    const languages = this.text("maker_opened_pack_languages").split("\n").filter((tag) => tag);
    return { launchers, languages, differs: this.call("maker_opened_pack_differs") !== 0 };
  }

  // The three ways to start a launcher as rows: [{ "file-name", program,
  // options, description }].
  threeWays({ fileName, program, options, description }) {
    return this.text("maker_three_ways", fileName, program, options, description).split("\n")
      .filter((line) => line !== "").map((line) => {
        const [name, ...fields] = line.split("\t");
        return { "file-name": name, program: fields[0], options: fields[1], description: fields[2] };
      });
  }
}
