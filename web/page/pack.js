"use strict";
// The pack part of the page: rows of launchers that share the form's
// picture, maker and version, the languages of the README, and the zip that
// the core makes of them; and its rows filled again from a pack opened. Each
// row's fields are checked by the core's rules, as the form's are, and the
// core stamps, packs and words everything.

// A row's fields, by the name of the core's rule that checks each.
const packFields = ["file-name", "program", "options", "description"];

class PackPart {
  // maker: the LauncherMaker whose form gives the picture, maker and
  // version.
  constructor(maker) {
    this.maker = maker;
    this.core = maker.core;
    this.texts = maker.texts;
    // The rows in order: { key, element }; key names the row's elements.
    this.rows = [];
    this.nextKey = 1;
    // The refusals of the rows' fields and of the pack's name, by the
    // field's element id: { problem, pending }, pending while a fresh row's
    // field does not show it.
    this.problems = new Map();
    // Until the maker changes them, the languages follow the page's and the
    // name follows the maker's.
    this.languagesChosen = false;
    this.nameChosen = false;
    this.lastPack = undefined;
  }

  say(id, values) {
    return this.texts.say(id, values);
  }

  // The field's input of a row.
  input(row, field) {
    return document.getElementById(`pack-row-${row.key}-${field}`);
  }

  rowValues(row) {
    return Object.fromEntries(packFields.map((field) => [field, this.input(row, field).value]));
  }

  // A new row at the end, its fields filled from values. A fresh row, which
  // the maker added to fill in, marks no field wrong until the field was
  // changed or left, or a download was asked for.
  addRow(values = {}, { fresh = false } = {}) {
    const row = { key: this.nextKey++, untouched: new Set(fresh ? packFields : []) };
    const item = document.createElement("li");
    item.className = "pack-row";
    const group = document.createElement("fieldset");
    const legend = document.createElement("legend");
    group.append(legend);
    for (const field of packFields) {
      const id = `pack-row-${row.key}-${field}`;
      const part = document.createElement("div");
      part.className = "field";
      const label = document.createElement("label");
      label.htmlFor = id;
      label.dataset.label = `${field}.label`;
      const input = document.createElement("input");
      input.id = id;
      input.type = "text";
      input.autocomplete = "off";
      input.dataset.field = field;
      if (field !== "description") input.spellcheck = false;
      input.value = values[field] ?? "";
      const notes = [];
      for (const kind of ["error", "warning"]) {
        const note = document.createElement("p");
        note.className = kind;
        note.id = `${id}-${kind}`;
        note.setAttribute("aria-live", "polite");
        notes.push(note);
      }
      input.setAttribute("aria-describedby", notes.map((note) => note.id).join(" "));
      input.addEventListener("input", () => {
        row.untouched.delete(field);
        this.check(row, field);
        this.update();
      });
      // A row removed while its field had the focus is left for good.
      input.addEventListener("blur", () => {
        if (!this.rows.includes(row) || !row.untouched.delete(field)) return;
        this.check(row, field);
        this.update();
      });
      if (field === "file-name") {
        const suffixed = document.createElement("div");
        suffixed.className = "with-suffix";
        const suffix = document.createElement("span");
        suffix.setAttribute("aria-hidden", "true");
        suffix.textContent = ".exe";
        suffixed.append(input, suffix);
        part.append(label, suffixed, ...notes);
      } else {
        part.append(label, input, ...notes);
      }
      group.append(part);
    }
    const remove = document.createElement("button");
    remove.type = "button";
    remove.className = "pack-remove";
    remove.addEventListener("click", () => this.removeRow(row));
    group.append(remove);
    item.append(group);
    row.element = item;
    this.rows.push(row);
    document.getElementById("pack-rows").append(item);
    this.nameRows();
    packFields.forEach((field) => this.check(row, field));
    return row;
  }

  removeRow(row) {
    const at = this.rows.indexOf(row);
    this.rows.splice(at, 1);
    for (const field of packFields) this.problems.delete(this.input(row, field).id);
    row.element.remove();
    this.nameRows();
    // The focus goes to the row that took its place, or to the button that
    // adds one.
    const next = this.rows[Math.min(at, this.rows.length - 1)];
    (next ? this.input(next, "file-name") : document.getElementById("pack-add")).focus();
    this.update();
  }

  // Replaces every row with rows of values.
  setRows(rows) {
    for (const row of this.rows) row.element.remove();
    this.rows = [];
    this.problems = new Map([...this.problems].filter(([id]) => id === "pack-name" ||
      id === "pack-link"));
    rows.forEach((values) => this.addRow(values));
  }

  // Words the rows' labels, legends and buttons in the page's language.
  nameRows() {
    this.rows.forEach((row, index) => {
      const number = index + 1;
      row.element.querySelector("legend").textContent = this.say("pack.row", { number });
      for (const label of row.element.querySelectorAll("label")) {
        label.textContent = this.say(label.dataset.label);
      }
      row.element.querySelector(".pack-remove").textContent = this.say("pack.remove", { number });
    });
  }

  // Keeps the refusal of a field, and shows it unless pending: a fresh
  // row's field that is not yet marked.
  showProblem(input, problem, pending = false) {
    const shown = pending ? "" : problem;
    document.getElementById(`${input.id}-error`).textContent = shown;
    if (shown) input.setAttribute("aria-invalid", "true");
    else input.removeAttribute("aria-invalid");
    if (problem) this.problems.set(input.id, { problem, pending });
    else this.problems.delete(input.id);
  }

  // Whether a field is refused and marked so.
  marked() {
    return [...this.problems.values()].some(({ pending }) => !pending);
  }

  // Checks a row's field by the core's rule of the same name, naming it by
  // its label, as the form's fields are checked.
  check(row, field) {
    const input = this.input(row, field);
    const label = document.querySelector(`label[for="${input.id}"]`).textContent.trim();
    this.showProblem(input, this.core.check(field, label, input.value), row.untouched.has(field));
    if (field === "file-name") {
      document.getElementById(`${input.id}-warning`).textContent =
        this.problems.has(input.id) ? "" : this.core.installerWarning(input.value);
    }
    if (field === "file-name" || field === "program") {
      const program = this.input(row, "program");
      document.getElementById(`${program.id}-warning`).textContent = this.problems.has(program.id)
        ? "" : this.core.commandWarning(this.input(row, "file-name").value, program.value);
    }
  }

  checkName() {
    const input = document.getElementById("pack-name");
    const label = document.querySelector('label[for="pack-name"]').textContent.trim();
    this.showProblem(input, this.core.check("file-name", label, input.value));
  }

  // The address for the README, by the rule of --link; empty gives none.
  checkLink() {
    const input = document.getElementById("pack-link");
    const label = document.querySelector('label[for="pack-link"]').textContent.trim();
    this.showProblem(input, input.value ? this.core.check("link", label, input.value) : "");
  }

  // Checks every field; marked, every refusal is shown, as for a download.
  checkAll({ marked = false } = {}) {
    for (const row of this.rows) {
      if (marked) row.untouched.clear();
      packFields.forEach((field) => this.check(row, field));
    }
    this.checkName();
    this.checkLink();
  }

  // The tags of the languages ticked, English always first.
  languages() {
    return [...document.querySelectorAll("#pack-languages input:checked")].map((box) => box.value);
  }

  // Ticks English and the languages of tags, and nothing else.
  tickLanguages(tags) {
    for (const box of document.querySelectorAll("#pack-languages input")) {
      box.checked = box.value === "en" || tags.includes(box.value);
    }
  }

  // Stamps every row and makes the pack when every field is good; the
  // preview shows each row as read back from its bytes. Otherwise the
  // download waits, saying why.
  update({ keepSaved = false } = {}) {
    const button = document.getElementById("pack-download");
    const shared = ["maker", "version"].some((id) => this.maker.problems.has(id));
    let problem = "";
    // Refusals that are not yet marked leave the download to be asked for,
    // which marks them.
    const pending = !shared && this.problems.size > 0 && !this.marked();
    if (this.rows.length === 0) problem = this.say("pack.no-rows");
    else if (shared || this.problems.size > 0) problem = this.say("download.correct-fields");
    if (!problem) {
      this.core.clearPack();
      const { maker, version } = this.maker.settings();
      for (const row of this.rows) {
        const values = this.rowValues(row);
        problem = this.core.addPackRow({ ...values, fileName: values["file-name"], maker, version });
        if (problem) break;
      }
      if (!problem) {
        problem = this.core.makePack(this.languages(), document.getElementById("pack-link").value);
      }
    }
    this.showPreview(problem === "");
    this.lastPack = problem ? undefined : this.core.packBytes();
    button.disabled = problem !== "" && !pending;
    button.textContent = problem || this.problems.has("pack-name") ? this.say("download.button")
      : this.say("download.button-named", { file: `${this.name()}.zip` });
    if ((problem && !pending) || !keepSaved) {
      this.maker.show("pack-download-state",
        () => (problem && !pending ? this.say("download.nothing-yet", { problem }) : ""));
    }
  }

  name() {
    return document.getElementById("pack-name").value;
  }

  // Each row as it will be saved: its icon, file name, description and the
  // line it starts.
  showPreview(made) {
    const part = document.getElementById("pack-preview");
    part.hidden = !made;
    if (!made) return;
    const list = document.getElementById("pack-preview-rows");
    list.replaceChildren(...this.rows.map((row, index) => {
      const item = document.createElement("li");
      const icons = this.core.packRowIcons(index);
      const icon = icons.find((image) => image.width === 32 && image.bits === 32) || icons[0];
      if (icon) {
        const canvas = document.createElement("canvas");
        Preview.drawInto(canvas, icon);
        canvas.setAttribute("aria-hidden", "true");
        item.append(canvas);
      }
      const text = document.createElement("div");
      const name = document.createElement("strong");
      name.textContent = `${this.rowValues(row)["file-name"]}.exe`;
      const description = document.createElement("span");
      description.className = "pack-description";
      description.textContent = this.core.packRowText(index, "description");
      const line = document.createElement("p");
      line.className = "command";
      const code = document.createElement("code");
      code.append(...Preview.unbroken(this.core.packRowText(index, "command-line")));
      const own = document.createElement("em");
      own.textContent = this.say("start.own-arguments");
      line.append(code, own);
      text.append(name, " ", description, line);
      const warning = this.core.commandWarning(this.rowValues(row)["file-name"],
        this.core.packRowText(index, "program"));
      if (warning) {
        const note = document.createElement("p");
        note.className = "warning";
        note.textContent = warning;
        text.append(note);
      }
      item.append(text);
      return item;
    }));
  }

  // Fills three rows from the form's launcher.
  fillThreeWays() {
    const start = performance.now();
    const values = this.maker.settings();
    this.setRows(this.core.threeWays({ ...values, fileName: this.maker.value("file-name") }));
    this.maker.show("pack-state", () => this.say("pack.three-filled"));
    this.maker.show("pack-warning");
    this.update();
    // From the press to the three launchers stamped, packed and shown.
    performance.measure("maker-pack", { start, end: performance.now() });
  }

  // Opens a pack that the user chose or dropped: its launchers fill the
  // rows, its first launcher the form, with its icon, and its READMEs the
  // languages. Gives the refusal, for the caller to show, or "".
  open(file, bytes, dropped) {
    const problem = this.core.openPack(file.name, bytes);
    if (problem) return problem;
    const { launchers, languages, differs } = this.core.openedPack();
    this.setRows(launchers);
    this.tickLanguages(languages);
    this.languagesChosen = true;
    document.getElementById("pack-name").value = file.name.replace(/\.zip$/i, "");
    this.nameChosen = true;
    this.checkName();
    const count = launchers.length;
    this.maker.show("pack-state", () => this.say("pack.filled-from", { file: file.name, count }));
    const first = `${launchers[0]["file-name"]}.exe`;
    this.maker.show("pack-warning", () => (differs
      ? this.say("pack.differs", { file: file.name, first }) : ""));
    this.maker.acceptOpened(first, dropped, () => this.say(
      dropped ? "pack.dropped" : "pack.opened", { file: file.name, count }));
    return "";
  }

  // The form's maker changed: the name follows it until the maker names the
  // pack.
  followMaker() {
    if (this.nameChosen) return;
    document.getElementById("pack-name").value = this.maker.value("maker");
    this.checkName();
  }

  // The page's language changed: every text worded again, and the languages
  // follow it until the maker ticks them.
  changeLanguage(tag) {
    if (!this.languagesChosen) this.tickLanguages([tag]);
    this.nameRows();
    this.checkAll();
    this.update({ keepSaved: true });
  }

  download() {
    this.checkAll({ marked: true });
    this.update();
    if (document.getElementById("pack-download").disabled) return;
    const name = `${this.name()}.zip`;
    const blob = new Blob([this.lastPack], { type: "application/zip" });
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    this.maker.show("pack-download-state", () => this.say("download.saved", { file: name }));
  }

  start(language) {
    const group = document.getElementById("pack-languages");
    for (const { tag, name } of this.core.languages()) {
      const label = document.createElement("label");
      label.className = "pack-language";
      const box = document.createElement("input");
      box.type = "checkbox";
      box.value = tag;
      // README.txt in English is always in the pack.
      box.disabled = tag === "en";
      const words = document.createElement("span");
      words.lang = tag;
      words.textContent = name;
      label.append(box, " ", words);
      group.append(label);
      box.addEventListener("change", () => {
        this.languagesChosen = true;
        this.update();
      });
    }
    this.tickLanguages([language]);
    const nameField = document.getElementById("pack-name");
    nameField.addEventListener("input", () => {
      this.nameChosen = true;
      this.checkName();
      this.update();
    });
    document.getElementById("pack-link").addEventListener("input", () => {
      this.checkLink();
      this.update();
    });
    this.followMaker();
    document.getElementById("pack-three").addEventListener("click", () => this.fillThreeWays());
    // A new row starts with the form's program, options and description,
    // and a file name to give.
    document.getElementById("pack-add").addEventListener("click", () => {
      const { program, options, description } = this.maker.settings();
      const row = this.addRow({ program, options, description }, { fresh: true });
      this.update();
      this.input(row, "file-name").focus();
    });
    document.getElementById("pack-download").addEventListener("click", () => this.download());
    this.update();
  }
}
