"use strict";
// Wires the form to the core: each field is checked by the command line's
// own rule as it is typed, the preview follows every good change, and the
// download saves exactly the bytes the preview was read from.

// The text fields, by id; the core checks each by the rule of the same name.
const textFields = ["file-name", "program", "options", "description", "maker", "version"];
// The fields that the core stamps, all but the file name.
const stampedFields = ["options", "description", "maker", "program", "version"];
// The preset choice that stands for the launcher the user opened; no
// launcher's name holds a colon.
const openedChoice = ":opened";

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
  constructor(core, presets, builtName) {
    this.core = core;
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
  }

  // Stamps the settings when all are good, and shows the result; otherwise
  // keeps the last good preview, marked as such, and disables the download.
  update() {
    const download = element("download");
    let problem = this.problems.size > 0 ? "correct the marked fields first" : "";
    if (!problem) {
      problem = this.core.stamp(this.settings());
      if (!problem) Preview.show(this.core);
    }
    Preview.markStale(problem !== "");
    download.disabled = problem !== "";
    download.textContent = (problem || this.problems.has("file-name"))
      ? "Download"
      : `Download ${this.value("file-name")}.exe`;
    element("download-state").textContent = problem ? `Nothing to download yet: ${problem}.` : "";
  }

  ownIcon() {
    return this.fromOpened
      ? `kept from ${this.opened.fileName}, the launcher opened`
      : "the launchers' own";
  }

  describeIcon() {
    if (!this.picture) return `Icon: ${this.ownIcon()}.`;
    if (this.picture.from === "program") {
      return `Icon: taken from ${this.picture.name}, the program chosen.`;
    }
    return `Icon: made from ${this.picture.name}.`;
  }

  showIconState(note = "") {
    element("picture-state").textContent = this.describeIcon() + (note ? ` ${note}` : "");
    const clear = element("picture-clear");
    clear.hidden = !this.picture;
    clear.textContent = this.fromOpened
      ? `Use the icon of ${this.opened.fileName}`
      : "Use the launchers' own icon";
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
    const wantsOpened = choice === openedChoice;
    if (wantsOpened !== this.fromOpened) {
      const problem = this.core.useOpened(wantsOpened);
      if (problem) {
        element("preset-state").textContent = problem;
        element("preset").value = this.fromOpened ? openedChoice : this.lastPreset;
        return;
      }
      this.fromOpened = wantsOpened;
    }
    if (wantsOpened) {
      this.fillFromOpened();
      element("preset-state").textContent =
        `Made from ${this.opened.fileName} again, with all of its settings.`;
    } else {
      this.lastPreset = choice;
      this.fillFromPreset(choice);
      element("preset-state").textContent = this.opened
        ? `Made from ${this.builtName} again, as built, with the file name, program, options ` +
          `and description of ${choice}; the maker and version stay as they are.`
        : "";
    }
    this.showIconState();
    this.update();
  }

  // The settings of the launcher that the core has just opened, as it reads
  // them back, fill every field.
  acceptOpened(fileName, how) {
    this.opened = {
      fileName,
      settingsFileName: this.core.openedName(),
      settings: Object.fromEntries(stampedFields.map((id) => [id, this.core.resultText(id)])),
    };
    this.fromOpened = true;
    this.picture = undefined;
    element("picture").value = "";
    element("picture").removeAttribute("aria-invalid");
    element("picture-error").textContent = "";
    const preset = element("preset");
    let choice = preset.querySelector(`option[value="${openedChoice}"]`);
    if (!choice) {
      choice = document.createElement("option");
      choice.value = openedChoice;
      preset.prepend(choice);
    }
    choice.textContent = `${fileName} (opened)`;
    preset.value = openedChoice;
    element("preset-state").textContent = "";
    this.fillFromOpened();
    this.showOpenProblem("");
    element("open-launcher-state").textContent =
      `Opened ${fileName}${how}: its settings fill the form, its icon is kept, and the ` +
      "download is made from it.";
    this.showIconState();
    this.update();
  }

  showOpenProblem(problem) {
    element("open-launcher-error").textContent = problem;
    if (problem) element("open-launcher").setAttribute("aria-invalid", "true");
    else element("open-launcher").removeAttribute("aria-invalid");
  }

  // A launcher chosen in its own field: opened, or refused with the core's
  // words and the form left as it was.
  async openLauncher(file) {
    const choice = ++this.choices;
    element("open-launcher-state").textContent = `Reading ${file.name}…`;
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      bytes = undefined;
    }
    if (choice !== this.choices) return;
    const problem = bytes ? this.core.openLauncher(file.name, bytes)
      : `${file.name}: cannot be read; choose it again`;
    if (problem) {
      this.showOpenProblem(problem);
      element("open-launcher-state").textContent = this.fromOpened
        ? `Still made from ${this.opened.fileName}, opened before.`
        : "";
      return;
    }
    this.acceptOpened(file.name, "");
  }

  // A file dropped on the page: a launcher of this project is opened, any
  // other file is the picture (a program gives its icon).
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
    if (isProgram(bytes) && !this.core.openLauncher(file.name, bytes)) {
      this.acceptOpened(file.name, ", dropped on the page,");
      return;
    }
    const note = isProgram(bytes)
      ? `${file.name}, dropped on the page, is no launcher of this project: it is taken as a ` +
        "picture."
      : "";
    this.takePicture(file, "picture", note);
  }

  // Reads file as the icon. from tells how it was chosen: "picture" (the
  // picture field or a drop) or "program" (the program field, where a
  // program without an icon only leaves a note).
  async takePicture(file, from = "picture", note = "") {
    const choice = ++this.choices;
    const start = performance.now();
    const state = element("picture-state");
    state.textContent = `Reading ${file.name}…`;
    if (from === "picture") element("picture-error").textContent = "";
    let problem;
    try {
      const picture = await Pictures.read(file, this.core.largestPictureSide());
      if (choice !== this.choices) return;
      problem = this.core.setPicture(picture);
    } catch (error) {
      if (choice !== this.choices) return;
      problem = error.message;
    }
    if (problem && from === "program") {
      this.showIconState(`The program gives no icon: ${problem}.`);
    } else if (problem) {
      element("picture-error").textContent = problem;
      element("picture").setAttribute("aria-invalid", "true");
      const kept = this.picture ? `still made from ${this.picture.name}` : `still ${this.ownIcon()}`;
      state.textContent = `Icon: ${kept}; ${file.name} cannot be used.${note ? ` ${note}` : ""}`;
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
    element("program").value = file.name;
    this.check("program");
    this.update();
    if (this.picture?.from === "picture") {
      this.showIconState(`The icon of ${file.name} is not taken, as a picture is chosen.`);
    } else if (this.fromOpened && !this.picture) {
      this.showIconState(`To use the icon of ${file.name}, choose it as the picture.`);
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
    element("picture-error").textContent = "";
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
    element("download-state").textContent = `Saved ${name} to your downloads.`;
  }

  textFieldsChecked() {
    textFields.forEach((id) => this.check(id));
  }

  start() {
    const preset = element("preset");
    for (const launcher of this.presets) {
      const choice = document.createElement("option");
      choice.value = launcher.name;
      choice.textContent = `${launcher.name}: ${launcher.description}`;
      preset.append(choice);
    }
    // The defaults are the built launcher's own settings.
    const built = this.presets.find((launcher) => `${launcher.name}.exe` === this.builtName) ||
      this.presets[0];
    preset.value = built.name;
    this.lastPreset = built.name;
    this.fillFromPreset(built.name);
    element("maker").value = this.core.resultText("maker");
    element("version").value = this.core.resultText("version");
    this.textFieldsChecked();
    this.update();

    preset.addEventListener("change", () => this.choosePreset(preset.value));
    for (const id of textFields) {
      element(id).addEventListener("input", () => {
        this.check(id);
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
  try {
    const core = await StampCore.load(decodeBase64(element("core-wasm").textContent));
    const baseData = element("base-launcher");
    const problem = core.setBase(baseData.dataset.name, decodeBase64(baseData.textContent));
    if (problem) throw new Error(problem);
    const maker = new LauncherMaker(core, JSON.parse(element("launchers").textContent),
      baseData.dataset.name);
    maker.start();
    status.textContent = "Ready: change any setting, then download.";
    document.documentElement.dataset.state = "ready";
    performance.mark("maker-ready");
  } catch (error) {
    status.textContent = `The launcher maker cannot start: ${error.message || error}`;
    status.classList.add("error");
    document.documentElement.dataset.state = "failed";
  }
}

startLauncherMaker();
