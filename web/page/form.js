"use strict";
// Wires the form to the core: each field is checked by the command line's
// own rule as it is typed, the preview follows every good change, and the
// download saves exactly the bytes the preview was read from.

// The text fields, by id; the core checks each by the rule of the same name.
const textFields = ["file-name", "program", "options", "description", "maker", "version"];

const element = (id) => document.getElementById(id);
const labelOf = (id) => document.querySelector(`label[for="${id}"]`).textContent.trim();

function decodeBase64(text) {
  const binary = atob(text.trim());
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; ++index) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

class LauncherMaker {
  constructor(core, presets) {
    this.core = core;
    this.presets = presets;
    this.problems = new Map();
    // Counts the pictures asked for, so that a slow one read after a newer
    // choice (or after going back to the own icon) is dropped.
    this.pictureChoices = 0;
  }

  value(id) {
    return element(id).value;
  }

  // What the core stamps: every field but the file name.
  settings() {
    const [options, description, maker, program, version] =
      ["options", "description", "maker", "program", "version"].map((id) => this.value(id));
    return { options, description, maker, program, version };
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

  fillFromPreset(name) {
    const preset = this.presets.find((launcher) => launcher.name === name);
    element("file-name").value = preset.name;
    element("program").value = preset.program;
    element("options").value = preset.options;
    element("description").value = preset.description;
    for (const id of ["file-name", "program", "options", "description"]) this.check(id);
  }

  async takePicture(file) {
    const choice = ++this.pictureChoices;
    const start = performance.now();
    const state = element("picture-state");
    state.textContent = `Reading ${file.name}…`;
    element("picture-error").textContent = "";
    let problem;
    try {
      const picture = await Pictures.read(file, this.core.largestPictureSide());
      if (choice !== this.pictureChoices) return;
      problem = this.core.setPicture(picture);
    } catch (error) {
      if (choice !== this.pictureChoices) return;
      problem = error.message;
    }
    element("picture-error").textContent = problem;
    if (problem) {
      element("picture").setAttribute("aria-invalid", "true");
      const kept = this.pictureName ? `still made from ${this.pictureName}` : "still the launchers' own";
      state.textContent = `Icon: ${kept}; ${file.name} cannot be used.`;
    } else {
      element("picture").removeAttribute("aria-invalid");
      this.pictureName = file.name;
      state.textContent = `Icon: made from ${file.name}.`;
      element("picture-clear").hidden = false;
      this.update();
      performance.measure("maker-picture", { start, end: performance.now() });
    }
  }

  clearPicture() {
    ++this.pictureChoices;
    this.core.clearPicture();
    this.pictureName = undefined;
    element("picture").value = "";
    element("picture").removeAttribute("aria-invalid");
    element("picture-error").textContent = "";
    element("picture-state").textContent = "Icon: the launchers' own.";
    element("picture-clear").hidden = true;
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

  start(baseName) {
    const preset = element("preset");
    for (const launcher of this.presets) {
      const choice = document.createElement("option");
      choice.value = launcher.name;
      choice.textContent = `${launcher.name}: ${launcher.description}`;
      preset.append(choice);
    }
    // The defaults are the base launcher's own settings, as built.
    const base = this.presets.find((launcher) => `${launcher.name}.exe` === baseName) || this.presets[0];
    preset.value = base.name;
    this.fillFromPreset(base.name);
    element("maker").value = this.core.resultText("company");
    element("version").value = this.core.resultText("version");
    this.textFieldsChecked();
    this.update();

    preset.addEventListener("change", () => {
      this.fillFromPreset(preset.value);
      this.update();
    });
    for (const id of textFields) {
      element(id).addEventListener("input", () => {
        this.check(id);
        this.update();
      });
    }
    element("settings").addEventListener("submit", (event) => event.preventDefault());
    element("picture").addEventListener("change", (event) => {
      const [file] = event.target.files;
      if (file) this.takePicture(file);
    });
    element("picture-clear").addEventListener("click", () => this.clearPicture());
    element("download").addEventListener("click", () => this.download());
    // A file dropped anywhere on the page is the picture.
    document.addEventListener("dragover", (event) => event.preventDefault());
    document.addEventListener("drop", (event) => {
      event.preventDefault();
      const [file] = event.dataTransfer.files;
      if (file) this.takePicture(file);
    });
  }
}

async function startLauncherMaker() {
  const status = element("status");
  try {
    const core = await StampCore.load(decodeBase64(element("core-wasm").textContent));
    const baseData = element("base-launcher");
    const problem = core.setBase(decodeBase64(baseData.textContent));
    if (problem) throw new Error(problem);
    const maker = new LauncherMaker(core, JSON.parse(element("launchers").textContent));
    maker.start(baseData.dataset.name);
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
