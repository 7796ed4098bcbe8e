"use strict";
// The page's texts in the language chosen, from the page's catalogue that
// the core carries (translations/page/). The HTML holds the English of its
// fixed texts, each element marked with its id in data-text, for the moment
// before the core has started; the script asks for every text it shows.
// A text's arguments are texts, numbers or elements, such as the <code>
// children (data-argument) that a fixed text keeps in every language.

// Stand for an element argument while the core puts the arguments in; no
// text of the page holds these private-use characters.
const elementMark = (index) => `\u{e000}${index}\u{e001}`;
const elementMarks = /\u{e000}(\d+)\u{e001}/u;

class PageTexts {
  constructor(core) {
    this.core = core;
    this.language = "en";
    // The element arguments of each fixed text, as the HTML gives them.
    this.fixed = [...document.querySelectorAll("[data-text]")].map((element) => ({
      element,
      id: element.dataset.text,
      values: Object.fromEntries([...element.querySelectorAll("[data-argument]")]
        .map((argument) => [argument.dataset.argument, argument.cloneNode(true)])),
    }));
  }

  // The first of tags (the browser's languages, most wanted first) that has
  // a catalogue, or English.
  preferred(tags) {
    for (const tag of tags) {
      const taken = this.core.setLanguage(tag);
      if (taken !== "en" || /^en(?:[-_]|$)/i.test(tag)) return taken;
    }
    return "en";
  }

  // Shows the page in the language of tag, or English for one without a
  // catalogue; gives the tag taken.
  use(tag) {
    this.language = this.core.setLanguage(tag);
    document.documentElement.lang = this.language;
    for (const { element, id, values } of this.fixed) {
      element.replaceChildren(...this.parts(id, values));
    }
    return this.language;
  }

  // A text with its arguments put in.
  say(id, values = {}) {
    const text = this.core.pageText(id, values);
    // Every text has an entry in every language, so an empty one is a page
    // that names an id its catalogue lacks.
    if (text === "") throw new Error(`the page's catalogue has no text ${id}`);
    return text;
  }

  // The same, as nodes: strings, and copies of the elements among values.
  parts(id, values = {}) {
    const elements = [];
    const marked = Object.fromEntries(Object.entries(values).map(([name, value]) => {
      if (!(value instanceof Node)) return [name, value];
      elements.push(value);
      return [name, elementMark(elements.length - 1)];
    }));
    return this.say(id, marked).split(elementMarks).map((part, index) =>
      (index % 2 === 1 ? elements[Number(part)].cloneNode(true) : part)).filter((part) => part !== "");
  }
}
