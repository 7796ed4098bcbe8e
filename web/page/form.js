"use strict";
// Wires the form to the core: each field is checked by the command line's
// own rule as it is typed, the preview follows every good change, and the
// download saves exactly the bytes the preview was read from. Every text is
// the catalogue's, in the language chosen (PageTexts), and is worded anew
// when the language changes.

// The text fields, by id; the core checks each by the rule of the same name.
const textFields = ["file-name", "program", "options", "description", "maker", "version"];
// The fields that the core stamps, all but the file name.
const stampedFields = ["options", "description", "maker", "program", "version"];
// The preset choices that stand for the launcher the user opened and for
// settings changed from what a choice filled in; no launcher's name holds a
// colon.
const openedChoice = ":opened";
const changedChoice = ":changed";
// The mark of each kind of verdict, which its word says too.
const verdictMarks = { genuine: "\u2713", "runs-commands": "\u26a0", "not-genuine": "\u2717" };

const element = (id) => document.getElementById(id);
const labelOf = (id) => document.querySelector(`label[for="${id}"]`).textContent.trim();
// A Windows program's first bytes, as the picture reader tells them.
const isProgram = (bytes) => Pictures.startsWith(bytes, Pictures.ascii("MZ"));

function decodeBase64(text) {
  const binary = atob(text.trim());
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; ++index) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

class LauncherMaker {
  constructor(core, texts, presets, builtName) {
    this.core = core;
    this.texts = texts;
    this.presets = presets;
    this.builtName = builtName;
    this.problems = new Map();
    // Counts the pictures and launchers asked for, so that a slow one read
    // after a newer choice (or after going back to the own icon) is dropped.
    this.choices = 0;
    // The chosen icon: { name, from: "picture" | "program" }, or none.
    this.picture = undefined;
    // The launcher opened: { fileName, settings, settingsFileName }, or none;
    // fromOpened tells whether downloads are stamped over it.
    this.opened = undefined;
    this.fromOpened = false;
    // Whether the verdicts of the file opened last are shown: not for a file
    // that the browser could not read.
    this.verdictsShown = false;
    // The texts that the script shows, by element id: each a function that
    // words it in the current language ("" for none).
    this.shown = new Map();
  }

  say(id, values) {
    return this.texts.say(id, values);
  }

  // Shows word() in the element id, and again whenever the language changes.
  show(id, word = () => "") {
    this.shown.set(id, word);
    element(id).textContent = word();
  }

  // A refusal of the core as a function for show: the refusal given, and
  // in another language what again() gives, the core's same refusal worded
  // in it.
  reworded(problem, again) {
    let language = this.texts.language;
    return () => {
      if (language !== this.texts.language) {
        language = this.texts.language;
        problem = again();
      }
      return problem;
    };
  }

  value(id) {
    return element(id).value;
  }

  // What the core stamps: every field but the file name.
  settings() {
    return Object.fromEntries(stampedFields.map((id) => [id, this.value(id)]));
  }

  showProblem(id, problem) {
    const input = element(id);
    element(`${id}-error`).textContent = problem;
    if (problem) {
      input.setAttribute("aria-invalid", "true");
      this.problems.set(id, problem);
    } else {
      input.removeAttribute("aria-invalid");
      this.problems.delete(id);
    }
  }

  check(id) {
    this.showProblem(id, this.core.check(id, labelOf(id), this.value(id)));
    if (id === "file-name") {
      // A name that Windows takes for an installer's is saved all the same.
      element("file-name-warning").textContent =
        this.problems.has(id) ? "" : this.core.installerWarning(this.value(id));
    }
    if (id === "file-name" || id === "program") {
      // So is a launcher of a program that runs commands rather than a game.
      element("program-warning").textContent = this.problems.has("program") ? ""
        : this.core.commandWarning(this.value("file-name"), this.value("program"));
    }
  }

  // Stamps the settings when all are good, and shows the result; otherwise
  // keeps the last good preview, marked as such, and disables the download.
  // keepSaved leaves the line of a download just saved, for a change of
  // language, which changes no setting.
  update({ keepSaved = false } = {}) {
    const download = element("download");
    let problem = this.problems.size > 0 ? this.say("download.correct-fields") : "";
    if (!problem) {
      problem = this.core.stamp(this.settings());
      if (!problem) Preview.show(this.core, this.texts);
    }
    Preview.markStale(problem !== "", this.texts);
    download.disabled = problem !== "";
    download.textContent = (problem || this.problems.has("file-name"))
      ? this.say("download.button")
      : this.say("download.button-named", { file: `${this.value("file-name")}.exe` });
    if (problem || !keepSaved) {
      this.show("download-state", () => (problem ? this.say("download.nothing-yet", { problem }) : ""));
    }
    // A download stamped over a signed launcher is not signed.
    element("download-signature").textContent =
      this.problems.has("file-name") ? "" : this.core.signatureWarning(this.value("file-name"));
    // The pack's rows share the picture, maker and version.
    this.pack?.update({ keepSaved });
  }

  withNote(icon, note) {
    return note ? this.say("icon.with-note", { icon, note }) : icon;
  }

  // Shows what the icon is made of, and note(), a function that words a
  // note after it.
  showIconState(note = () => "") {
    const icon = this.picture ? { ...this.picture } : undefined;
    const opened = this.fromOpened ? this.opened.fileName : undefined;
    this.show("picture-state", () => {
      if (icon) {
        const id = icon.from === "program" ? "icon.from-program" : "icon.from-picture";
        return this.withNote(this.say(id, { file: icon.name }), note());
      }
      return this.withNote(opened ? this.say("icon.kept", { file: opened }) : this.say("icon.own"),
        note());
    });
    element("picture-clear").hidden = !this.picture;
    this.show("picture-clear", () => (opened ? this.say("icon.use-opened", { file: opened })
      : this.say("icon.use-own")));
  }

  // What the current choice of "Start from" filled in, by field id.
  sourceSettings() {
    if (this.fromOpened) return { "file-name": this.opened.settingsFileName, ...this.opened.settings };
    const preset = this.presets.find((launcher) => launcher.name === this.lastPreset);
    return { "file-name": preset.name, program: preset.program, options: preset.options,
      description: preset.description };
  }

  // Shows in "Start from" whether a field differs from what its choice
  // filled in: then a choice of its own stands for the changed settings, and
  // choosing the launcher again fills it in again.
  showChanged() {
    const preset = element("preset");
    const changed = Object.entries(this.sourceSettings()).some(([id, value]) => this.value(id) !== value);
    let choice = preset.querySelector(`option[value="${changedChoice}"]`);
    if (changed && !choice) {
      choice = document.createElement("option");
      choice.value = changedChoice;
      preset.prepend(choice);
    } else if (!changed && choice) {
      choice.remove();
    }
    this.namePresets();
    preset.value = changed ? changedChoice : this.fromOpened ? openedChoice : this.lastPreset;
  }

  fillFromPreset(name) {
    const preset = this.presets.find((launcher) => launcher.name === name);
    element("file-name").value = preset.name;
    element("program").value = preset.program;
    element("options").value = preset.options;
    element("description").value = preset.description;
    for (const id of ["file-name", "program", "options", "description"]) this.check(id);
  }

  fillFromOpened() {
    element("file-name").value = this.opened.settingsFileName;
    for (const id of stampedFields) element(id).value = this.opened.settings[id];
    this.textFieldsChecked();
  }

  // A choice of "Start from": one of the project's launchers, stamped over
  // the built one, or the launcher opened, stamped over itself.
  choosePreset(choice) {
    if (choice === changedChoice) {
      this.showChanged();
      return;
    }
    const wantsOpened = choice === openedChoice;
    if (wantsOpened !== this.fromOpened) {
      const problem = this.core.useOpened(wantsOpened);
      if (problem) {
        // The core's refusal to move the icon, which it cannot word again
        // without moving it.
        this.show("preset-state", () => problem);
        this.showChanged();
        return;
      }
      this.fromOpened = wantsOpened;
    }
    if (wantsOpened) {
      this.fillFromOpened();
      const file = this.opened.fileName;
      this.show("preset-state", () => this.say("preset.back-to-opened", { file }));
    } else {
      this.lastPreset = choice;
      this.fillFromPreset(choice);
      const base = this.builtName;
      this.show("preset-state", () => (this.opened
        ? this.say("preset.back-to-built", { base, preset: choice }) : ""));
    }
    this.showChanged();
    this.showIconState();
    this.update();
  }

  // The settings of the launcher that the core has just opened, as it reads
  // them back, fill every field. state words the line of what was opened,
  // for a pack that holds it.
  acceptOpened(fileName, dropped, state = undefined) {
    this.opened = {
      fileName,
      settingsFileName: this.core.openedName(),
      settings: Object.fromEntries(stampedFields.map((id) => [id, this.core.resultText(id)])),
    };
    this.fromOpened = true;
    this.picture = undefined;
    element("picture").value = "";
    element("picture").removeAttribute("aria-invalid");
    this.show("picture-error");
    const preset = element("preset");
    let choice = preset.querySelector(`option[value="${openedChoice}"]`);
    if (!choice) {
      choice = document.createElement("option");
      choice.value = openedChoice;
      preset.prepend(choice);
    }
    this.show("preset-state");
    this.fillFromOpened();
    this.showChanged();
    this.showOpenProblem();
    this.show("open-launcher-state",
      state || (() => this.say(dropped ? "open.dropped" : "open.opened", { file: fileName })));
    this.showIconState();
    this.update();
  }

  // word: a function that words the refusal, as for show; refused tells
  // whether the file was refused, which a verdict may say instead.
  showOpenProblem(word = () => "", refused = word() !== "") {
    this.show("open-launcher-error", word);
    if (refused) element("open-launcher").setAttribute("aria-invalid", "true");
    else element("open-launcher").removeAttribute("aria-invalid");
  }

  // Shows what the file opened last was found to be, in place of what the
  // one before was: a box for each verdict, with a mark and a word for its
  // kind besides its colour; or nothing (shown false).
  showVerdicts(shown = this.verdictsShown) {
    this.verdictsShown = shown;
    const verdicts = shown ? this.core.verdicts() : [];
    element("launcher-verdict").replaceChildren(...verdicts.map(({ kind, text }) => {
      const box = document.createElement("div");
      box.className = `verdict ${kind}`;
      const mark = document.createElement("span");
      mark.className = "verdict-mark";
      mark.setAttribute("aria-hidden", "true");
      mark.textContent = verdictMarks[kind];
      const word = document.createElement("strong");
      word.className = "verdict-word";
      word.textContent = this.say(`verdict.${kind}`);
      const line = document.createElement("p");
      line.className = "verdict-line";
      line.append(...Preview.unbroken(text));
      box.append(mark, word, line);
      return box;
    }));
    return verdicts.length > 0;
  }

  // A launcher chosen in its own field: opened, or refused with the core's
  // words and the form left as it was.
  async openLauncher(file) {
    const choice = ++this.choices;
    this.show("open-launcher-state", () => this.say("reading", { file: file.name }));
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      bytes = undefined;
    }
    if (choice !== this.choices) return;
    this.openBytes(file, bytes, false);
  }

  // Opens the bytes of a launcher or of a pack of them, or shows why they
  // are refused.
  openBytes(file, bytes, dropped) {
    const isPack = bytes && this.core.isZip(bytes);
    let problem;
    if (!bytes) problem = this.say("file-unreadable", { file: file.name });
    else if (isPack) problem = this.pack.open(file, bytes, dropped);
    else problem = this.core.openLauncher(file.name, bytes);
    // What the core found replaces what it found in the file before, also
    // when it refuses this one; the refusal is then its verdict.
    const verdictShown = this.showVerdicts(bytes !== undefined);
    if (problem) {
      const word = bytes ? () => problem : () => this.say("file-unreadable", { file: file.name });
      this.showOpenProblem(verdictShown ? () => "" : word, true);
      const opened = this.fromOpened ? this.opened.fileName : undefined;
      this.show("open-launcher-state",
        () => (opened ? this.say("open.still-opened", { file: opened }) : ""));
      return;
    }
    if (!isPack) this.acceptOpened(file.name, dropped);
  }

  // A file dropped on the page: a launcher of this project or a zip is
  // opened (or refused when a launcher's code is changed), any other file is
  // the picture (a program gives its icon).
  async takeDropped(file) {
    const choice = ++this.choices;
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      // Not readable: the picture's reader says so.
      bytes = new Uint8Array(0);
    }
    if (choice !== this.choices) return;
    if ((isProgram(bytes) && this.core.isLauncher(bytes)) || this.core.isZip(bytes)) {
      this.openBytes(file, bytes, true);
      return;
    }
    const note = isProgram(bytes)
      ? () => this.say("icon.dropped-program", { file: file.name })
      : () => "";
    this.takePicture(file, "picture", note);
  }

  // Reads file as the icon. from tells how it was chosen: "picture" (the
  // picture field or a drop) or "program" (the program field, where a
  // program without an icon only leaves a note); note() words a note about
  // it.
  async takePicture(file, from = "picture", note = () => "") {
    const choice = ++this.choices;
    const start = performance.now();
    this.show("picture-state", () => this.say("reading", { file: file.name }));
    if (from === "picture") this.show("picture-error");
    let problem;
    try {
      const picture = await Pictures.read(file, this.core.largestPictureSide());
      if (choice !== this.choices) return;
      const refusal = this.core.setPicture(picture);
      if (refusal) problem = this.reworded(refusal, () => this.core.pictureProblem(picture));
    } catch (error) {
      if (choice !== this.choices) return;
      problem = error instanceof PictureUnreadable
        ? () => this.say("picture.browser-cannot-read", { file: file.name })
        : () => this.say("file-unreadable", { file: file.name });
    }
    if (problem && from === "program") {
      this.showIconState(() => this.say("icon.program-has-none", { problem: problem() }));
    } else if (problem) {
      this.show("picture-error", problem);
      element("picture").setAttribute("aria-invalid", "true");
      const refused = file.name;
      const [id, values] = this.picture
        ? ["icon.refused-picture", { picture: this.picture.name, file: refused }]
        : this.fromOpened ? ["icon.refused-kept", { opened: this.opened.fileName, file: refused }]
          : ["icon.refused-own", { file: refused }];
      this.show("picture-state", () => this.withNote(this.say(id, values), note()));
    } else {
      if (from === "picture") element("picture").removeAttribute("aria-invalid");
      this.picture = { name: file.name, from };
      this.showIconState(note);
      this.update();
      performance.measure("maker-picture", { start, end: performance.now() });
    }
  }

  // The game's program chosen from disk: only its name is used, and its
  // icon while no picture (nor a launcher opened) gives one. The file
  // itself is read in this page only, for its icon.
  takeProgram(file) {
    const steamOptions = this.core.steamOptions(file.name, this.value("program"),
      this.value("options"));
    element("program").value = file.name;
    this.check("program");
    if (steamOptions) {
      element("options").value = steamOptions;
      this.check("options");
    }
    this.showChanged();
    this.update();
    const values = { file: file.name };
    if (this.picture?.from === "picture") {
      this.showIconState(() => this.say("icon.program-not-taken", values));
    } else if (this.fromOpened && !this.picture) {
      this.showIconState(() => this.say("icon.program-choose-as-picture", values));
    } else {
      this.takePicture(file, "program");
    }
  }

  clearPicture() {
    ++this.choices;
    this.core.clearPicture();
    this.picture = undefined;
    element("picture").value = "";
    element("picture").removeAttribute("aria-invalid");
    this.show("picture-error");
    this.showIconState();
    element("picture").focus();
    this.update();
  }

  download() {
    // The bytes of the settings as they are now, not as they were drawn.
    this.textFieldsChecked();
    this.update();
    if (element("download").disabled) return;
    const name = `${this.value("file-name")}.exe`;
    const blob = new Blob([this.core.resultBytes()], { type: "application/vnd.microsoft.portable-executable" });
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    this.show("download-state", () => this.say("download.saved", { file: name }));
  }

  textFieldsChecked() {
    textFields.forEach((id) => this.check(id));
  }

  // Names the choices of "Start from" in the current language.
  namePresets() {
    for (const choice of element("preset").options) {
      const launcher = this.presets.find(({ name }) => name === choice.value);
      if (choice.value === changedChoice) continue;
      choice.textContent = launcher
        ? this.say("preset.choice", { name: launcher.name, description: launcher.description })
        : this.say("preset.opened-choice", { file: this.opened.fileName });
    }
    const changed = element("preset").querySelector(`option[value="${changedChoice}"]`);
    if (changed) {
      const start = this.fromOpened ? this.opened.fileName
        : element("preset").querySelector(`option[value="${this.lastPreset}"]`).textContent;
      changed.textContent = this.say("preset.changed-choice", { start });
    }
  }

  // Shows the page in another language, with everything kept: the fields
  // are checked again so that the core words their refusals in it, naming
  // them by their new labels.
  changeLanguage(tag) {
    element("language").value = this.texts.use(tag);
    this.namePresets();
    this.textFieldsChecked();
    Preview.show(this.core, this.texts);
    this.pack.changeLanguage(this.texts.language);
    this.update({ keepSaved: true });
    for (const [id, word] of this.shown) element(id).textContent = word();
    this.showVerdicts();
  }

  start() {
    const preset = element("preset");
    for (const launcher of this.presets) {
      const choice = document.createElement("option");
      choice.value = launcher.name;
      preset.append(choice);
    }
    this.namePresets();
    // The defaults are the built launcher's own settings.
    const built = this.presets.find((launcher) => `${launcher.name}.exe` === this.builtName) ||
      this.presets[0];
    preset.value = built.name;
    this.lastPreset = built.name;
    this.fillFromPreset(built.name);
    element("maker").value = this.core.resultText("maker");
    element("version").value = this.core.resultText("version");
    this.textFieldsChecked();
    this.pack = new PackPart(this);
    this.pack.start(this.texts.language);
    this.update();
    this.showIconState();
    this.show("status", () => this.say("status.ready"));

    // The list of languages: every catalogue the core carries, each named
    // in its own language.
    const language = element("language");
    language.replaceChildren(...this.core.languages().map(({ tag, name }) => {
      const choice = document.createElement("option");
      choice.value = tag;
      choice.lang = tag;
      choice.textContent = name;
      return choice;
    }));
    language.value = this.texts.language;
    language.addEventListener("change", () => this.changeLanguage(language.value));
    preset.addEventListener("change", () => this.choosePreset(preset.value));
    for (const id of textFields) {
      element(id).addEventListener("input", () => {
        this.check(id);
        if (id === "maker") this.pack.followMaker();
        this.showChanged();
        this.update();
      });
    }
    element("settings").addEventListener("submit", (event) => event.preventDefault());
    const onFile = (id, take) => element(id).addEventListener("change", (event) => {
      const [file] = event.target.files;
      if (file) take(file);
    });
    onFile("picture", (file) => this.takePicture(file));
    onFile("program-file", (file) => this.takeProgram(file));
    onFile("open-launcher", (file) => this.openLauncher(file));
    element("picture-clear").addEventListener("click", () => this.clearPicture());
    element("download").addEventListener("click", () => this.download());
    // A file dropped anywhere on the page is opened as a launcher or taken
    // as the picture.
    document.addEventListener("dragover", (event) => event.preventDefault());
    document.addEventListener("drop", (event) => {
      event.preventDefault();
      const [file] = event.dataTransfer.files;
      if (file) this.takeDropped(file);
    });
  }
}

async function startLauncherMaker() {
  const status = element("status");
  let texts;
  try {
    const core = await StampCore.load(decodeBase64(element("core-wasm").textContent));
    // The first of the browser's languages that the page has.
    texts = new PageTexts(core);
    texts.use(texts.preferred(navigator.languages || [navigator.language]));
    const baseData = element("base-launcher");
    const problem = core.setBase(baseData.dataset.name, decodeBase64(baseData.textContent));
    if (problem) throw new Error(problem);
    // The project's launchers, then the Steam games that the core knows.
    const presets = JSON.parse(element("launchers").textContent).concat(core.steamPresets());
    const maker = new LauncherMaker(core, texts, presets, baseData.dataset.name);
    maker.start();
    document.documentElement.dataset.state = "ready";
    performance.mark("maker-ready");
  } catch (error) {
    const problem = error.message || String(error);
    // Without the core there is no catalogue: the HTML's English then,
    // marked as English.
    status.textContent = texts ? texts.say("status.failed", { problem })
      : status.dataset.failed + problem;
    if (!texts) status.lang = "en";
    status.classList.add("error");
    document.documentElement.dataset.state = "failed";
  }
}

startLauncherMaker();
