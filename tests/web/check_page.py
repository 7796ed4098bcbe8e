#!/usr/bin/env python3
"""Opens the launcher maker page from disk in headless Chromium, drives it as
a person would, and checks what it saves against the host stamp-launcher.

Settings come from the environment (tests/host.cmake sets them):
  MAKER_PAGE         dist/launcher-maker.html
  STAMP_TOOL         the host stamp-launcher
  LAUNCHER_FOLDER    dist/, with every launcher of the manifest
  LAUNCHER_MANIFEST  launchers.tsv of the release build
  SETTINGS_CASES     tests/settings-cases.tsv
  WEB_WORK           a folder for this group's files
  WEB_SCREENSHOT     where to save a picture of the filled page
  AXE_SCRIPT         axe-core's axe.min.js (tests/web/node_modules, from npm ci)

Usage: check_page.py [unittest arguments, e.g. a test class name]
"""

import base64
import codecs
import functools
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import pefile
import re
from PIL import Image, ImageDraw
from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

PAGE = os.path.abspath(os.environ["MAKER_PAGE"])
TOOL = os.environ["STAMP_TOOL"]
FOLDER = os.environ["LAUNCHER_FOLDER"]
WORK = os.environ["WEB_WORK"]
BASE = os.path.join(FOLDER, "run-css.exe")
AXE = os.environ["AXE_SCRIPT"]
MAKER = "run-launchers project"
VERSION = "1.0.0.2"
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
TRANSLATIONS = os.path.join(ROOT, "translations")

# The catalogues' own reader, which the build compiles them with.
sys.path.insert(0, os.path.join(ROOT, "cmake"))
import compile_messages  # noqa: E402
sys.path.insert(0, os.path.join(ROOT, "tests", "stamp"))
from hostile_packs import hostile_packs  # noqa: E402
from icon_form import windows_form_problems  # noqa: E402
from trust_cases import Signer, changed_launchers, hostile_launchers  # noqa: E402

# The page's languages besides English, as the build found them: (tag, a
# browser's languages that start the page in it, most wanted first: the
# language of the tag's platform locale, ru-RU for ru, then English).
sys.path.insert(0, os.path.join(ROOT, "tests"))
import language_locales  # noqa: E402
from printed_text import hidden_characters  # noqa: E402
FOUND_LANGUAGES = [tag for tag in os.environ["STAMP_LANGUAGES"].split(",") if tag]
LANGUAGES = [(tag, language_locales.locale_of(tag).split(".")[0].replace("_", "-") + ",en")
             for tag in FOUND_LANGUAGES]

shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def write(path, data):
    with open(path, "wb") as file:
        file.write(data)
    return path


def read_manifest():
    with open(os.environ["LAUNCHER_MANIFEST"], encoding="ascii") as manifest:
        return [line.rstrip("\n").split("\t") for line in manifest if line.strip()]


def settings_cases():
    """(setting, expected, value) of the shared table, values as the page's
    fields hold them: JavaScript strings, whose lone surrogates the table
    writes as the UTF-8 of their code points. Bytes that are not UTF-8 no
    field can hold, nor a line break, which a field drops, so those cases
    are the command line's alone; "stamped" is a value that the page
    takes."""
    with open(os.environ["SETTINGS_CASES"], encoding="utf-8") as table:
        for line in table:
            if line.startswith("#") or not line.strip():
                continue
            setting, expected, raw, *words = line.rstrip("\n").split("\t")
            try:
                value = codecs.escape_decode(raw.encode("utf-8"))[0].decode("utf-8",
                                                                            "surrogatepass")
            except UnicodeDecodeError:
                continue
            if "\n" in value or "\r" in value:
                continue
            yield setting, "ok" if expected == "stamped" else expected, value


def run_tool(*arguments):
    """Runs the host stamp-launcher in WORK; texts go in as UTF-8, as the
    page hands them to the core. Gives (exit code, stderr)."""
    # A lone surrogate goes as the UTF-8 of its code point, as the core makes
    # it of a field's text.
    words = [word.encode("utf-8", "surrogatepass") for word in [TOOL, *arguments]]
    done = subprocess.run(words, cwd=WORK, capture_output=True, timeout=120,
                          check=False, env=dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                                                LANGUAGE=""))
    return done.returncode, done.stderr.decode("utf-8")


# What a picture refusal tells the user to give: the tool's reader, and the
# page's, whose browser reads WebP and SVG besides.
TOOL_PICTURES = "give a PNG, ICO, JPEG, GIF or BMP picture,"
PAGE_PICTURES = "give a PNG, ICO, JPEG, GIF, WebP, BMP or SVG picture,"


def stamped_by_tool(settings, picture=None):
    """The bytes the command line makes from run-css.exe with the settings."""
    flags = {flag: settings[flag] for flag in ("options", "description", "maker", "program",
                                               "version")}
    if picture:
        flags["icon"] = picture
    return stamped_from(BASE, **flags)


def stamped_from(source, **flags):
    """The bytes the command line makes from source with only the flags
    given (icon= a picture)."""
    target = tempfile.mktemp(suffix=".exe", dir=WORK)
    arguments = [source, target]
    for flag, value in flags.items():
        arguments += [f"--{flag}", value]
    code, err = run_tool(*arguments)
    if code != 0:
        raise AssertionError(f"stamp-launcher refused the case: {err}")
    data = read(target)
    os.remove(target)
    return data


def shown_settings(launcher):
    """A launcher's settings as stamp-launcher --show prints them."""
    done = subprocess.run([TOOL, "--show", launcher], capture_output=True, timeout=60,
                          check=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
    lines = done.stdout.decode("utf-8").splitlines()
    return dict(line.split(": ", 1) if ": " in line else (line.rstrip(":"), "")
                for line in lines)


def source_refusal(name):
    """The command line's refusal of WORK/name as a SOURCE, naming it as
    given, without the program's name."""
    code, err = run_tool(name, "refused.exe")
    assert code == 2, (name, code, err)
    return err.removeprefix("stamp-launcher: ").rstrip("\n")


def tool_verdict(launcher, language="en"):
    """What stamp-launcher --verify says of a launcher named by its file name."""
    done = subprocess.run([TOOL, "--verify", os.path.basename(launcher), "--lang", language],
                          cwd=os.path.dirname(os.path.abspath(launcher)), capture_output=True,
                          timeout=60, check=False)
    assert done.returncode in (0, 1) and not done.stderr, done
    return done.stdout.decode("utf-8").rstrip("\n")


def tool_warning(source, target, language="en"):
    """The warning of stamp-launcher for SOURCE and TARGET given by name, in
    WORK, without the program's name and the word for a warning; a TARGET
    made by an earlier call is replaced."""
    code, err = run_tool(source, target, "--lang", language, "--replace")
    assert code == 0, err
    line = err.removeprefix("stamp-launcher: ").rstrip("\n")
    warning = core_text(language, "warning")
    prefix = warning[:warning.index("{warning}")]
    assert line.startswith(prefix), (line, prefix)
    return line[len(prefix):]


def without_option_slot(launcher):
    """A program with a launcher's icon that is no launcher: its section of
    settings renamed."""
    data = bytearray(read(launcher))
    at = data.index(b".options")
    data[at:at + 8] = b".notours"
    return bytes(data)


def tool_refusal(flag, value, language="en"):
    """The command line's one-line refusal of a value in a language, without
    the program's name."""
    code, err = run_tool(BASE, os.path.join(WORK, "refused.exe"), f"--{flag}", value,
                         "--lang", language)
    assert code == 2, (flag, value, code, err)
    return err.removeprefix("stamp-launcher: ").rstrip("\n")


# Pictures made here: shapes, a gradient, soft edges and transparency, as a
# logo has them.
def logo(width, height):
    image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
    pixels = image.load()
    for y in range(height):
        for x in range(width):
            pixels[x, y] = (40 + 200 * x // width, 90, 200 - 150 * y // height, 255 * y // height)
    draw = ImageDraw.Draw(image)
    side = min(width, height)
    draw.ellipse((width // 2 - side // 3, height // 2 - side // 3,
                  width // 2 + side // 3, height // 2 + side // 3), fill=(250, 170, 30, 255))
    draw.rectangle((width // 8, height // 8, width // 3, height // 3), fill=(20, 20, 20, 180))
    return image


def picture_file(name, image, **save_options):
    path = os.path.join(WORK, name)
    image.save(path, **save_options)
    return path


def icon_images(data):
    """The icon images of a launcher, in the order of its icon group."""
    pe = pefile.PE(data=data)
    icons, group = {}, None
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for entry in kind.directory.entries:
            language = entry.directory.entries[0].data.struct
            blob = pe.get_data(language.OffsetToData, language.Size)
            if kind.id == pefile.RESOURCE_TYPE["RT_ICON"]:
                icons[entry.id] = blob
            elif kind.id == pefile.RESOURCE_TYPE["RT_GROUP_ICON"]:
                group = blob
    count = struct.unpack_from("<H", group, 4)[0]
    return [icons[struct.unpack_from("<H", group, 6 + 14 * index + 12)[0]]
            for index in range(count)]


class MakerPage:
    """One headless Chromium with the page open and its own download folder;
    languages are the browser's, most wanted first."""

    def __init__(self, name, window=(1280, 1600), languages="en-US,en"):
        self.folder = os.path.join(WORK, name)
        self.downloads = os.path.join(self.folder, "downloads")
        os.makedirs(self.downloads)
        options = Options()
        for argument in ("--headless=new", "--disable-gpu", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update",
                         "--disable-sync", f"--user-data-dir={self.folder}/profile",
                         f"--window-size={window[0]},{window[1]}"):
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.add_experimental_option("prefs", {
            "download.default_directory": self.downloads,
            "download.prompt_for_download": False,
            "safebrowsing.enabled": False,
            "intl.accept_languages": languages,
        })
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.open_afresh()

    def open_afresh(self, languages=None):
        """Loads the page again in the same browser: a new document that
        starts from nothing, as the page keeps nothing between visits, at
        the window's own size and colour scheme. With languages, the browser
        gives the page those as its languages from then on, as the setting
        that a new browser starts with does."""
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
        if languages:
            agent = self.driver.execute_script("return navigator.userAgent")
            self.driver.execute_cdp_cmd("Emulation.setUserAgentOverride", {
                "userAgent": agent, "acceptLanguage": languages})
        self.driver.get("file://" + PAGE)
        self.wait_until(lambda: self.state() != "loading", "the page starts")
        if self.state() != "ready":
            raise AssertionError("the page did not start: " + self.text("status"))

    def close(self):
        self.driver.quit()

    def wait_until(self, condition, what, timeout=30):
        try:
            WebDriverWait(self.driver, timeout, poll_frequency=0.05).until(lambda _: condition())
        except TimeoutException:
            raise AssertionError(f"waited in vain until {what}") from None

    def state(self):
        return self.driver.execute_script("return document.documentElement.dataset.state")

    def element(self, id_):
        return self.driver.find_element(By.ID, id_)

    def text(self, id_):
        return self.driver.execute_script(
            "return document.getElementById(arguments[0]).textContent", id_)

    def value(self, id_):
        return self.element(id_).get_property("value")

    def set(self, id_, value):
        """Sets a field as if typed, which the page sees as one input event.
        The text goes as its UTF-16 code units, which carry a lone surrogate
        that the driver's JSON would refuse."""
        units = value.encode("utf-16-le", "surrogatepass")
        self.driver.execute_script(
            "const field = document.getElementById(arguments[0]);"
            "field.value = String.fromCharCode(...arguments[1]);"
            "field.dispatchEvent(new Event('input', {bubbles: true}));", id_,
            list(struct.unpack(f"<{len(units) // 2}H", units)))

    def fill(self, settings):
        for id_, value in settings.items():
            self.set(id_, value)

    def clear_picture(self):
        if self.element("picture-clear").is_displayed():
            self.element("picture-clear").click()
        self.wait_until(lambda: self.text("picture-state").startswith("Icon: the launchers' own."),
                        "the launchers' own icon is back")

    def choose_preset(self, name):
        Select(self.element("preset")).select_by_value(name)

    def reading(self, name):
        """The line that the page shows while it reads the file name."""
        language = self.driver.execute_script("return document.documentElement.lang")
        return page_text(language, "reading").replace("{file}", name)

    def choose_language(self, tag):
        Select(self.element("language")).select_by_value(tag)
        self.wait_until(lambda: self.driver.execute_script(
            "return document.documentElement.lang") == tag, f"the page is in {tag}")

    def label(self, id_):
        return self.driver.execute_script(
            "return document.querySelector(`label[for='${arguments[0]}']`).textContent", id_)

    def shown_texts(self):
        """What a person sees and a screen reader says: the visible text, the
        title, and the accessible names and placeholders of elements."""
        return self.driver.execute_script(
            "const named = [...document.querySelectorAll('[aria-label], [placeholder], [title]')]"
            "  .flatMap((node) => ['aria-label', 'placeholder', 'title']"
            "    .map((name) => node.getAttribute(name) || ''));"
            "return [document.title, document.body.innerText, ...named].join('\\n');")

    def wait_for_picture(self, name):
        """Waits until the page has taken the picture called name, or said
        why not; gives the picture's error line."""
        self.wait_until(lambda: name in self.text("picture-state")
                        and self.text("picture-state") != self.reading(name),
                        f"{name} is taken or refused")
        return self.text("picture-error")

    def give_picture(self, path):
        """Chooses a picture in the file field; gives its error line."""
        self.element("picture").send_keys(os.path.abspath(path))
        return self.wait_for_picture(os.path.basename(path))

    def drop_picture(self, name, data):
        """Drops a file on the page's header, as dragged from a file manager;
        gives the picture's error line."""
        self.drop_file(name, data)
        return self.wait_for_picture(name)

    def drop_file(self, name, data):
        """Drops a file on the page's header, as dragged from a file manager."""
        self.driver.execute_script(
            "const bytes = Uint8Array.from(atob(arguments[1]), (c) => c.charCodeAt(0));"
            "const transfer = new DataTransfer();"
            "transfer.items.add(new File([bytes], arguments[0]));"
            "document.querySelector('header').dispatchEvent("
            "  new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));",
            name, base64.b64encode(data).decode("ascii"))

    def verdicts(self):
        """The boxes of what the file opened last was found to be, each as
        (kind, mark, word, line)."""
        return [tuple(box) for box in self.driver.execute_script(
            "return [...document.querySelectorAll('#launcher-verdict > .verdict')].map((box) => ["
            "  box.classList[1], box.querySelector('.verdict-mark').textContent,"
            "  box.querySelector('.verdict-word').textContent,"
            "  box.querySelector('.verdict-line').textContent]);")]

    def verdict_lines(self):
        return [line for *_, line in self.verdicts()]

    def refusal(self):
        """Why the file opened last was refused: the lines of its verdicts,
        one for each launcher that is not genuine, or the error line when no
        verdict says it; "" when it was opened."""
        lines = [line for kind, *_, line in self.verdicts() if kind == "not-genuine"]
        return "\n".join(lines) or self.text("open-launcher-error")

    def open_launcher(self, path):
        """Chooses a launcher or pack in its field; gives its refusal once it
        is opened or refused."""
        # The same file chosen again is a change too.
        self.driver.execute_script("document.getElementById('open-launcher').value = '';"
                                   "document.getElementById('open-launcher-error')"
                                   ".textContent = '';"
                                   "document.getElementById('launcher-verdict')"
                                   ".replaceChildren();")
        self.element("open-launcher").send_keys(os.path.abspath(path))
        name = os.path.basename(path)
        self.wait_until(lambda: self.refusal()
                        or name in self.text("open-launcher-state")
                        and self.text("open-launcher-state") != self.reading(name),
                        f"{name} is opened or refused")
        return self.refusal()

    def choose_program(self, path):
        """Chooses a program in the program's file field and waits until the
        icon's line has taken it in."""
        self.driver.execute_script("document.getElementById('program-file').value = ''")
        self.element("program-file").send_keys(os.path.abspath(path))
        name = os.path.basename(path)
        self.wait_until(lambda: name in self.text("picture-state")
                        and self.text("picture-state") != self.reading(name),
                        f"the icon's line speaks of {name}")

    def fields(self):
        return {id_: self.value(id_) for id_ in DEFAULTS}

    def axe_violations(self):
        """What axe-core finds against WCAG 2.1 A and AA and its best
        practices, as (rule, impact, [selectors])."""
        self.driver.execute_script(read(AXE).decode("utf-8"))
        found = self.driver.execute_async_script(
            "const done = arguments[0];"
            "axe.run(document, {runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', "
            "'wcag21a', 'wcag21aa', 'best-practice']}}).then("
            "  (result) => done(result.violations.map((rule) => [rule.id, rule.impact,"
            "    rule.nodes.map((node) => node.target.join(' '))])),"
            "  (error) => done(String(error)));")
        if isinstance(found, str):
            raise AssertionError(f"axe-core did not run: {found}")
        return [tuple(violation) for violation in found]

    @staticmethod
    def partial(name):
        """Whether a file of the download folder is one that Chrome is still
        writing: NAME.crdownload, or a hidden .org.chromium.Chromium.XXXXXX."""
        return name.endswith(".crdownload") or name.startswith(".")

    def saved(self):
        """The finished files in the download folder."""
        return sorted(name for name in os.listdir(self.downloads) if not self.partial(name))

    def download(self, press=None):
        """Saves the launcher, by a click or the given key on the focused
        button; gives the saved file's name and bytes, and empties the
        download folder."""
        if press:
            ActionChains(self.driver).send_keys(press).perform()
        else:
            self.element("download").click()
        self.wait_until(self.saved, "the download is saved")
        # Chrome renames the partial file when it is complete; under load it
        # may leave an empty placeholder behind a moment longer.
        self.wait_until(lambda: not any(self.partial(name) and os.path.getsize(
            os.path.join(self.downloads, name)) > 0 for name in os.listdir(self.downloads)),
                        "the download is complete", timeout=10)
        [name] = self.saved()
        data = read(os.path.join(self.downloads, name))
        for leftover in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, leftover))
        return name, data

    def requests(self):
        """Every URL that the page asked the network layer for so far; not
        those of the browser's own pages, such as the new tab page that is
        open before the page."""
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] != "Network.requestWillBeSent":
                continue
            # The browser's own pages, which no web page can load, are not
            # the page's requests.
            internal = ("chrome://", "chrome-untrusted://")
            url = message["params"]["request"]["url"]
            if not (message["params"].get("documentURL", "").startswith(internal)
                    or url.startswith(internal)):
                urls.append(url)
        return urls


DEFAULTS = {"file-name": "run-css", "program": "hl2.exe", "options": "-game cstrike -appid 240",
            "description": "Run CSS", "maker": MAKER, "version": VERSION}


def tool_settings(page_settings):
    merged = dict(DEFAULTS, **page_settings)
    return {flag: merged[flag] for flag in ("options", "description", "maker", "program",
                                            "version")}


# The catalogues: the core's messages and the page's own texts, each an
# English template and a .po file a language.
CATALOGUES = [(os.path.join(TRANSLATIONS, "stamp-launcher.pot"), TRANSLATIONS),
              (os.path.join(TRANSLATIONS, "page", "launcher-maker.pot"),
               os.path.join(TRANSLATIONS, "page"))]


# The catalogues do not change while the checks run: each is read, and
# checked by msgfmt, once; the pages' waits ask for their texts many times.
@functools.lru_cache(maxsize=None)
def read_catalogue(path):
    """A catalogue's entries by id, each {"msgid", "msgid_plural" if it has
    one, "msgstr": [its forms]}; the same entries for every call, which the
    callers only read."""
    entries = {}
    for key, entry in compile_messages.keyed(compile_messages.read_po(path), path).items():
        entries[key] = {"msgid": entry.msgid, "msgstr": compile_messages.forms_of(entry)}
        if entry.msgid_plural:
            entries[key]["msgid_plural"] = entry.msgid_plural
    return entries


def plural_form(language, count):
    """The form of a count in a language, by its catalogue's Plural-Forms."""
    path = os.path.join(TRANSLATIONS, "page", f"{language}.po")
    rule = compile_messages.Language(language, path, compile_messages.read_po(path)).tree
    return compile_messages.evaluate(rule, count)


def catalogue_text(catalogue, language, id_):
    """A text of a catalogue (0 the core's, 1 the page's) in a language, its
    first form."""
    template, folder = CATALOGUES[catalogue]
    if language == "en":
        return read_catalogue(template)[id_]["msgid"]
    return read_catalogue(os.path.join(folder, f"{language}.po"))[id_]["msgstr"][0]


def page_text(language, id_):
    return catalogue_text(1, language, id_)


def core_text(language, id_):
    return catalogue_text(0, language, id_)


def english_left_over(text, language):
    """The ids of the English texts of both catalogues that text holds, of
    those that the language words otherwise. Arguments match any words; an
    English text that is also one of the language's own or found within one
    (a technical word, Download in Portuguese and German, Options and image
    in French) or that holds no word is not looked for."""
    return [key for key, pattern in english_looked_for(language) if pattern.search(text)]


# Which English texts are looked for depends on the language alone: found
# once a language, for all the texts that are looked through.
@functools.lru_cache(maxsize=None)
def english_looked_for(language):
    """(id, pattern) of each English text that english_left_over looks for
    in the language's texts."""
    looked_for, own = [], set()
    for template, folder in CATALOGUES:
        translated = read_catalogue(os.path.join(folder, f"{language}.po"))
        own.update(form for entry in translated.values() for form in entry["msgstr"])
        for key, entry in read_catalogue(template).items():
            if key in translated:
                looked_for += [(key, entry[field]) for field in ("msgid", "msgid_plural")
                               if field in entry]
    patterns = []
    for key, english in looked_for:
        # The list of languages names English in English in every language.
        if key == "language.name":
            continue
        if english in own or not re.search(
                r"[A-Za-z]{3}", compile_messages.ARGUMENT.sub("", english)):
            continue
        literals = compile_messages.ARGUMENT.split(english)[::2]
        pattern = r"[^\n]*?".join(re.escape(literal) for literal in literals)
        pattern = (r"\b" if re.match(r"\w", english) else "") + pattern + \
            (r"\b" if re.search(r"\w$", english) else "")
        if any(re.search(pattern, form) for form in own):
            continue
        patterns.append((key, re.compile(pattern)))
    return patterns


def show_every_error(page):
    """Every field refused, a picture and a launcher refused, and an
    installer's name warned of."""
    page.fill({"file-name": "run?", "program": "hl2", "options": " x",
               "description": "\u00e9", "maker": "\"", "version": "1.2"})
    bad = write(os.path.join(WORK, "bad.png"), b"\x89PNG not really")
    page.give_picture(bad)
    page.open_launcher(bad)
    page.set("file-name", "setup")


def open_with_picture(page):
    """A launcher with its program below its folder opened, then a picture
    chosen for it."""
    page.fill(DEFAULTS)
    opened = os.path.join(WORK, "run-gmod.exe")
    if not os.path.exists(opened):
        write(opened, stamped_from(BASE, program="bin/win64/gmod.exe",
                                   description="Run Garry's Mod", options="-windowed -noborder",
                                   icon=picture_file("badge.png", logo(64, 64))))
    page.open_launcher(opened)
    page.give_picture(picture_file("logo.png", logo(40, 40)))


class DownloadTest(unittest.TestCase):
    """What the page saves is what the command line makes of the same
    settings and picture, byte for byte."""

    @classmethod
    def setUpClass(cls):
        cls.page = MakerPage("download")
        cls.initial = {id_: cls.page.value(id_) for id_ in [*DEFAULTS, "preset"]}
        cls.initial_download = cls.page.download()
        cls.png = picture_file("logo.png", logo(120, 80))
        cls.large_png = picture_file("large.png", logo(1024, 1024))
        cls.ico = picture_file("other.ico", logo(64, 64), sizes=[(48, 48), (32, 32), (16, 16)])

    @classmethod
    def tearDownClass(cls):
        cls.page.close()

    def setUp(self):
        self.page.clear_picture()
        self.page.fill(DEFAULTS)

    def test_the_page_starts_with_run_css_as_built(self):
        self.assertEqual(self.initial, dict(DEFAULTS, preset="run-css"))
        self.assertEqual(self.initial_download, ("run-css.exe", read(BASE)))

    def test_settings_and_pictures_give_the_command_lines_bytes(self):
        cases = [
            ("texts only", {"file-name": "run-tf2", "options": "-game tf -appid 440",
                            "description": "Run TF2", "maker": "Some Clan (c) 2026",
                            "version": "7.65535.0.12"}, None),
            ("another program", {"file-name": "run-l4d2", "program": "left4dead2.exe",
                                 "options": "-novid -console", "description": ""}, None),
            ("a program below the launcher", {"program": "bin/win64/game.exe"}, None),
            ("the longest texts", {"options": "-" + "x" * 254, "description": "d" * 60,
                                   "maker": "m" * 60, "program": "p" * 59 + ".exe"}, None),
            ("a PNG of another shape", {"file-name": "run-logo"}, self.png),
            ("a PNG of 1024 pixels", {"description": "Large"}, self.large_png),
            ("an .ico of other sizes", {"maker": "Icon Maker"}, self.ico),
            ("an .ico of the launcher's formats", {}, os.path.join(
                os.path.dirname(__file__), "..", "..", "resources", "launcher.ico")),
            ("a launcher's own icon", {"options": "-x"}, os.path.join(FOLDER,
                                                                      "run-fullscreen.exe")),
        ]
        for name, settings, picture in cases:
            with self.subTest(case=name):
                if picture:
                    self.assertEqual(self.page.give_picture(picture), "")
                else:
                    self.page.clear_picture()
                self.page.fill(dict(DEFAULTS, **settings))
                saved, data = self.page.download()
                self.assertEqual(saved, dict(DEFAULTS, **settings)["file-name"] + ".exe")
                self.assertEqual(data, stamped_by_tool(tool_settings(settings), picture))

    def test_a_dropped_file_is_the_picture(self):
        self.assertEqual(self.page.drop_picture("dropped.png", read(self.png)), "")
        _, data = self.page.download()
        self.assertEqual(data, stamped_by_tool(tool_settings({}), self.png))

    def test_a_dropped_program_that_is_no_launcher_gives_its_icon(self):
        program = write(os.path.join(WORK, "game.exe"),
                        without_option_slot(os.path.join(FOLDER, "run-fullscreen.exe")))
        self.assertEqual(self.page.drop_picture("game.exe", read(program)), "")
        self.assertIn("game.exe, dropped on the page, is no launcher of this project",
                      self.page.text("picture-state"))
        self.assertEqual(self.page.text("open-launcher-state"), "")
        self.assertEqual(self.page.fields(), DEFAULTS)
        _, data = self.page.download()
        self.assertEqual(data, stamped_by_tool(tool_settings({}), program))

    def test_a_chosen_program_gives_its_name_and_its_icon(self):
        with_icon = shutil.copy(os.path.join(FOLDER, "run-fullscreen.exe"),
                                os.path.join(WORK, "tf_win64.exe"))
        # stamp-launcher.exe is a program without an icon.
        without_icon = shutil.copy(os.path.join(FOLDER, "stamp-launcher.exe"),
                                   os.path.join(WORK, "cstrike.exe"))
        long_name = shutil.copy(with_icon, os.path.join(WORK, "g" * 60 + ".exe"))
        css, windowed = DEFAULTS["options"], "-game cstrike -appid 240 -windowed -noborder"
        # (program, picture chosen first, icon expected, words of the icon's
        # line, the program and options before it is chosen and the options
        # after): a Steam game's program gets Steam's options, with the old
        # ones' ways to start kept; another program, or the same again,
        # keeps the options.
        cases = [
            (with_icon, None, with_icon, "Icon: taken from tf_win64.exe, the program chosen.",
             ("hl2.exe", css), "-steam -game tf"),
            (without_icon, None, None, "Icon: the launchers' own. The program gives no icon: "
             "cstrike.exe: has no icon", ("hl2.exe", windowed),
             "-steam -game cstrike -windowed -noborder"),
            (with_icon, self.png, self.png, "Icon: made from logo.png. The icon of tf_win64.exe "
             "is not taken", ("TF_WIN64.EXE", "-game tf -novid"), "-game tf -novid"),
            (long_name, None, long_name, "Icon: taken from " + os.path.basename(long_name),
             ("hl2.exe", css), css),
        ]
        for program, picture, icon, state, (before, options), after in cases:
            name = os.path.basename(program)
            with self.subTest(program=name, picture=picture):
                self.page.fill(dict(DEFAULTS, program=before, options=options))
                if picture:
                    self.page.give_picture(picture)
                self.page.choose_program(program)
                self.assertEqual(self.page.value("program"), name)
                self.assertEqual(self.page.value("options"), after)
                self.assertIn(state, self.page.text("picture-state"))
                if program is long_name:
                    message = tool_refusal("program", name)
                    self.assertEqual(self.page.text("program-error"),
                                     "Program" + message[len("--program"):])
                    self.assertFalse(self.page.element("download").is_enabled())
                    self.page.set("program", "hl2.exe")
                    name = "hl2.exe"
                _, data = self.page.download()
                self.assertEqual(data, stamped_by_tool(tool_settings({"program": name,
                                                                      "options": after}), icon))
                self.page.clear_picture()

    def test_a_program_below_the_launcher_is_shown_as_windows_takes_it(self):
        # (typed, as stored, the folder below, the folder to put the
        # launcher beside)
        cases = [("bin/win64/game.exe", "bin\\win64\\game.exe", "bin\\win64\\", "bin"),
                 ("Engine\\Binaries/Win64\\Game.EXE", "Engine\\Binaries\\Win64\\Game.EXE",
                  "Engine\\Binaries\\Win64\\", "Engine"),
                 ("tf_win64.exe", "tf_win64.exe", None, None),
                 ("hl2.exe", "hl2.exe", None, None)]
        for typed, stored, folder, top in cases:
            with self.subTest(program=typed):
                self.page.set("program", typed)
                self.assertEqual(self.page.text("program-error"), "")
                self.assertEqual(self.page.text("start-program"), stored)
                self.assertEqual(self.page.text("command-line"),
                                 f"{stored} -game cstrike -appid 240 ")
                self.assertEqual(self.page.text("start-folder"),
                                 f"the folder {folder} below the launcher's folder" if folder
                                 else "first the launcher's own folder, then the folders "
                                 "where Windows looks for programs")
                self.assertEqual(self.page.text("start-working-folder"),
                                 "the launcher's own folder")
                # The download's hint names the folder of this program.
                self.assertEqual(self.page.text("download-where"), (
                    f"Put the launcher into the folder where the program's path begins: for "
                    f"{stored}, the folder that holds {top}. Start it from there or from a "
                    "shortcut to it." if folder else
                    "Put the launcher into the game's folder, beside the program it starts: the "
                    f"folder that holds {stored}. Start it from there or from a shortcut to it."))

    def test_each_preset_gives_that_launcher(self):
        for name, options, description, program in read_manifest():
            with self.subTest(preset=name):
                self.page.choose_preset(name)
                self.assertEqual([self.page.value(id_) for id_ in
                                  ("file-name", "options", "description", "program")],
                                 [name, options, description, program])
                saved, data = self.page.download()
                self.assertEqual(saved, f"{name}.exe")
                self.assertEqual(data, read(os.path.join(FOLDER, f"{name}.exe")))

    def test_the_steam_games_presets_start_as_steam_does(self):
        # The command line gives a Steam game's program the same options when
        # it is made without --options.
        for name, program, options, description in (
                ("css-steam", "cstrike_win64.exe", "-steam -game cstrike", "Run CSS"),
                ("tf2-steam", "tf_win64.exe", "-steam -game tf", "Run TF2")):
            with self.subTest(preset=name):
                self.page.choose_preset(name)
                self.assertEqual([self.page.value(id_) for id_ in
                                  ("file-name", "options", "description", "program")],
                                 [name, options, description, program])
                saved, data = self.page.download()
                self.assertEqual(saved, f"{name}.exe")
                self.assertEqual(data, stamped_from(BASE, program=program,
                                                    description=description))

    def test_pictures_of_every_format_give_launchers_of_their_colours(self):
        """JPEG, GIF and BMP go to the core, which decodes them as the
        command line does, to its bytes; WebP and SVG the browser decodes."""
        red = Image.new("RGB", (300, 200), (220, 30, 30))
        ImageDraw.Draw(red).ellipse((100, 50, 200, 150), fill=(30, 30, 220))
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">'
               '<rect width="64" height="64" fill="#dc1e1e"/>'
               '<circle cx="32" cy="32" r="16" fill="#1e1edc"/></svg>')
        # Larger than the core takes: the page draws it at 4096 pixels a side.
        huge = Image.new("RGB", (5000, 5000), (220, 30, 30))
        ImageDraw.Draw(huge).ellipse((1250, 1250, 3750, 3750), fill=(30, 30, 220))
        small = red.resize((200, 133))
        # Every picture but the small JPEG is 256 pixels or more on its longer
        # side, an SVG being drawn at 256, and gives the 256-pixel image.
        cases = [("photo.jpg", picture_file("photo.jpg", red, quality=95)),
                 ("progressive.jpg", picture_file("progressive.jpg", red, quality=90,
                                                  progressive=True)),
                 ("small.jpg", picture_file("small.jpg", small, quality=95)),
                 ("huge.webp", picture_file("huge.webp", huge, quality=90)),
                 ("drawing.svg", write(os.path.join(WORK, "drawing.svg"), svg.encode())),
                 ("moving.gif", picture_file("moving.gif", red)),
                 ("picture.webp", picture_file("picture.webp", red, lossless=True)),
                 ("bitmap.bmp", picture_file("bitmap.bmp", red))]
        base_images = icon_images(read(BASE))
        for name, path in cases:
            with self.subTest(picture=name):
                self.page.fill(DEFAULTS)
                self.assertEqual(self.page.give_picture(path), "")
                _, data = self.page.download()
                # The host tool takes it as a launcher and copies it unchanged.
                copy = os.path.join(WORK, "copy.exe")
                self.assertEqual(run_tool(write(os.path.join(WORK, "saved.exe"), data), copy,
                                          "--replace"), (0, ""))
                self.assertEqual(read(copy), data)
                if name.endswith((".jpg", ".gif", ".bmp")):
                    self.assertTrue(data == stamped_by_tool(tool_settings({}), path),
                                    "the command line's bytes")
                images = icon_images(data)
                large = name != "small.jpg"
                self.assertEqual([len(image) for image in images[:8]],
                                 [len(image) for image in base_images])
                self.assertEqual(len(images), 9 if large else 8)
                # The preview shows the images of the download, the 256-pixel
                # one at its own size.
                self.assertEqual(self.page.driver.execute_script(
                    "return [...document.querySelectorAll('#icons canvas:not(.enlarged)')]"
                    ".map((canvas) => canvas.width)"),
                    [48, 32, 24, 16, 256, 256, 48, 32, 24, 16] if large else
                    [48, 32, 24, 16, 48, 32, 24, 16])
                if large:
                    self.assertEqual(windows_form_problems(images[8]), [])
                    shown = Image.open(io.BytesIO(images[8])).convert("RGBA")
                    square = name in ("drawing.svg", "huge.webp")
                    middle, edge = shown.getpixel((128, 128)), shown.getpixel(
                        (128, 20 if square else 50))
                    self.assertTrue(middle[2] > 150 and middle[0] < 90 and middle[3] == 255,
                                    middle)
                    self.assertTrue(edge[0] > 150 and edge[2] < 90 and edge[3] == 255, edge)
                # The 48-pixel 32-bit image, bottom-up BGRA: red at the edge of
                # the drawn part, blue in the middle.
                bitmap = images[0][40:40 + 48 * 48 * 4]
                pixel = lambda x, y: tuple(bitmap[4 * ((47 - y) * 48 + x):][:4])
                square = name in ("drawing.svg", "huge.webp")
                middle, edge = pixel(24, 24), pixel(24, 4 if square else 10)
                self.assertTrue(middle[0] > 150 and middle[2] < 90 and middle[3] == 255, middle)
                self.assertTrue(edge[2] > 150 and edge[0] < 90 and edge[3] == 255, edge)


class FieldErrorTest(unittest.TestCase):
    """A bad value shows the command line's rule under its field, in the same
    words and naming the field as the page does; nothing can be saved then."""

    LABELS = {"options": "Options", "description": "Description", "maker": "Maker",
              "program": "Program", "version": "Version", "file-name": "File name"}

    @classmethod
    def setUpClass(cls):
        cls.page = MakerPage("errors")

    def setUp(self):
        self.page.clear_picture()
        self.page.fill(DEFAULTS)

    @classmethod
    def tearDownClass(cls):
        cls.page.close()

    def check_refused(self, field, value, expected):
        page = self.page
        page.set(field, value)
        self.assertEqual(page.text(f"{field}-error"), expected)
        self.assertEqual(page.element(field).get_attribute("aria-invalid"), "true")
        self.assertIn(f"{field}-error",
                      page.element(field).get_attribute("aria-describedby").split())
        self.assertFalse(page.element("download").is_enabled())
        page.driver.execute_script("document.getElementById('download').click()")
        page.set(field, DEFAULTS[field])
        self.assertEqual(page.text(f"{field}-error"), "")
        self.assertIsNone(page.element(field).get_attribute("aria-invalid"))
        self.assertTrue(page.element("download").is_enabled())
        self.assertEqual(os.listdir(page.downloads), [], "nothing is saved while a field is wrong")

    def test_refused_settings_show_the_command_lines_words(self):
        for setting, expected, value in settings_cases():
            if expected != "refused":
                continue
            with self.subTest(setting=setting, value=value):
                flag = f"--{setting}"
                message = tool_refusal(setting, value)
                self.assertTrue(message.startswith(flag), message)
                self.check_refused(setting, value, self.LABELS[setting] + message[len(flag):])

    def test_refused_versions_show_the_command_lines_words(self):
        for value in ("1.2.3", "1.2.3.4.5", "1.2.3.65536", "a.b.c.d", " 1.0.0.2", "",
                      "65535.65535.65535.65535"):
            with self.subTest(value=value):
                message = tool_refusal("version", value)
                self.check_refused("version", value, "Version" + message[len("--version"):])

    def test_refused_file_names(self):
        cases = [("", "File name: the value is empty"), ("games/run-x", "is a path"),
                 ("run\\x", "is a path"), ("run:x", "is a path"), ("run?", "may not hold"),
                 ("run-x.", "ends with a dot"), (" run-x", "begins or ends with a space"),
                 ("r" * 252, "is 252 characters long")]
        for value, expected in cases:
            with self.subTest(value=value):
                self.page.set("file-name", value)
                message = self.page.text("file-name-error")
                self.assertTrue(message.startswith("File name"), message)
                self.assertIn(expected, message)
                self.check_refused("file-name", value, message)

    def test_accepted_settings_show_no_error(self):
        for setting, expected, value in settings_cases():
            if expected != "ok":
                continue
            with self.subTest(setting=setting, value=value):
                self.page.set(setting, value)
                self.assertEqual(self.page.text(f"{setting}-error"), "")
                self.assertTrue(self.page.element("download").is_enabled())
                if not value.isascii() or '"' in value or "\\" in value:
                    # What only stamping takes: the command line's bytes.
                    self.assertEqual(self.page.download()[1],
                                     stamped_by_tool(tool_settings({setting: value})))
                self.page.set(setting, DEFAULTS[setting])

    def test_installer_names_warn_and_still_save(self):
        for name, word in (("run-setup", "setup"), ("CSS-Install", "install"),
                           ("AutoUpdate", "update")):
            with self.subTest(name=name):
                self.page.set("file-name", name)
                self.assertEqual(self.page.text("file-name-error"), "")
                warning = self.page.text("file-name-warning")
                self.assertIn(f'holds "{word}" as administrator', warning)
                target = os.path.join(WORK, f"{name}.exe")
                code, err = run_tool(BASE, target)
                self.assertEqual(code, 0)
                self.assertEqual(err, f"stamp-launcher: warning: {target}: {warning.split(': ', 1)[1]}\n")
                saved, data = self.page.download()
                self.assertEqual((saved, data), (f"{name}.exe", read(BASE)))
        self.page.set("file-name", "run-css")
        self.assertEqual(self.page.text("file-name-warning"), "")

    def test_a_picture_too_large_is_told_to_be_scaled_down(self):
        huge = picture_file("huge.jpg", Image.new("RGB", (5000, 3000), (220, 30, 30)), quality=50)
        self.page.fill(DEFAULTS)
        self.assertEqual(self.page.give_picture(picture_file("fits.png", logo(40, 40))), "")
        error = self.page.give_picture(huge)
        self.assertIn("fits.png", self.page.text("picture-state"), "the last good one stays")
        self.assertEqual(error, "huge.jpg: is 5000x3000 pixels; scale it down to at most 4096 "
                                "pixels a side")
        self.assertEqual(run_tool(BASE, os.path.join(WORK, "x.exe"), "--icon", huge),
                         (2, f"stamp-launcher: {huge}: is 5000x3000 pixels; scale it down to at "
                             "most 4096 pixels a side\n"))

    def test_a_picture_that_cannot_be_read_keeps_the_last_good_one(self):
        good = picture_file("good.png", logo(40, 40))
        png = read(good)
        jpeg = read(picture_file("whole.jpg", logo(40, 40).convert("RGB")))
        bad = [("cut.png", png[:len(png) // 2]), ("text.png", b"just some text\n" * 20),
               ("empty.ico", b"\0\0\1\0\0\0"), ("cut.jpg", b"\xff\xd8\xff\xe0" + b"\0" * 40),
               ("half.jpg", jpeg[:len(jpeg) // 2]), ("huge.gif", b"GIF89a\x88\x13\x10\x00" + bytes(8)),
               ("cut.webp", b"RIFF\x20\0\0\0WEBPVP8L" + bytes(8))]
        self.page.fill(DEFAULTS)
        self.assertEqual(self.page.give_picture(good), "")
        expected = stamped_by_tool(tool_settings({}), good)
        for name, data in bad:
            with self.subTest(picture=name):
                path = write(os.path.join(WORK, name), data)
                error = self.page.give_picture(path)
                self.assertTrue(error.startswith(f"{name}: "), error)
                self.assertNotIn("stamp-launcher", error, "the page's words name no command")
                if name.endswith(".webp"):
                    # The browser's reader: it names the file and nothing of the core's.
                    self.assertNotIn("JPEG", error)
                else:
                    # The core's reader, the tool's words but for what the
                    # page takes besides.
                    code, err = run_tool(BASE, os.path.join(WORK, "x.exe"), "--icon", name)
                    self.assertEqual((code, err.replace(TOOL_PICTURES, PAGE_PICTURES)),
                                     (2, f"stamp-launcher: {error}\n"))
                self.assertEqual(self.page.element("picture").get_attribute("aria-invalid"),
                                 "true")
                self.assertIn("good.png", self.page.text("picture-state"))
                self.assertEqual(self.page.download()[1], expected)


class OpenLauncherTest(unittest.TestCase):
    """A launcher opened in the page fills the form with its settings, as
    stamp-launcher --show reads them, and is what the download is stamped
    over; a file that is no launcher is refused in the command line's words
    and changes nothing."""

    @classmethod
    def setUpClass(cls):
        cls.page = MakerPage("open")
        cls.png = picture_file("badge.png", logo(90, 60))
        # Made by the host tool from another launcher, with a PNG icon and
        # settings unlike any preset's.
        cls.odd_settings = {"program": "bin/win64/Odd Game (x64).EXE",
                            "options": "+exec 'my cfg' -w 1920 --",
                            "description": "", "maker": "m" * 60, "version": "65535.0.7.1"}
        cls.stamped = write(os.path.join(WORK, "My.Odd.Launcher.EXE"), stamped_from(
            os.path.join(FOLDER, "run-fullscreen.exe"), icon=cls.png, **cls.odd_settings))
        cls.launchers = [os.path.join(FOLDER, f"{name}.exe") for name, *_ in read_manifest()]
        # One with a 256-pixel image, which opening and stamping keep.
        cls.launchers.append(write(os.path.join(WORK, "run-large.exe"), stamped_from(
            BASE, icon=picture_file("large-badge.png", logo(512, 512)), description="Large")))
        cls.launchers.append(cls.stamped)
        # Texts of several scripts, one beyond the BMP, and quoted options.
        cls.launchers.append(write(os.path.join(WORK, "Запуск.exe"), stamped_from(
            os.path.join(FOLDER, "run-css.exe"), options='+name "Big Bob" +exec cfg\\night.cfg',
            description="Запуск 反恐精英 — ゲーム 🎮", maker="Zażółć gęślą jaźń · تشغيل")))

    @classmethod
    def tearDownClass(cls):
        cls.page.close()

    def expected_fields(self, launcher):
        name = os.path.basename(launcher)
        return dict(shown_settings(launcher), **{"file-name": name[:-len(".exe")]})

    def test_opening_fills_the_form_and_stamps_over_the_launcher(self):
        # (field to change, its new value) for the download after opening
        changes = [("options", "-game tf -appid 440"), ("description", "Changed"),
                   ("version", "2.0.0.0"), ("program", "bin/tf_win64.exe")]
        for launcher, (field, value) in zip(self.launchers, changes * 2):
            name = os.path.basename(launcher)
            with self.subTest(launcher=name):
                self.assertEqual(self.page.open_launcher(launcher), "")
                self.assertEqual(self.page.fields(), self.expected_fields(launcher))
                self.assertIn(f"Icon: kept from {name}, the launcher opened.",
                              self.page.text("picture-state"))
                self.assertEqual(self.page.value("preset"), ":opened")
                self.assertEqual(self.page.download()[1], read(launcher))
                self.page.set(field, value)
                _, data = self.page.download()
                self.assertEqual(data, stamped_from(launcher, **{field: value}))

    def test_what_is_no_launcher_is_refused_and_changes_nothing(self):
        cases = [("stamp-launcher.exe", read(os.path.join(FOLDER, "stamp-launcher.exe"))),
                 ("game.exe", without_option_slot(os.path.join(FOLDER, "run-css.exe"))),
                 ("notes.exe", b"just some text\n" * 10),
                 ("logo.png", read(self.png)),
                 ("cut.exe", read(BASE)[:5000])]
        self.assertEqual(self.page.open_launcher(self.stamped), "")
        self.page.set("options", "-kept")
        before = self.page.fields()
        expected = stamped_from(self.stamped, options="-kept")
        for name, data in cases:
            with self.subTest(file=name):
                path = write(os.path.join(WORK, name), data)
                error = self.page.open_launcher(path)
                self.assertEqual(error, source_refusal(name))
                self.assertTrue(error.startswith(f"{name}: "), error)
                self.assertEqual(self.page.element("open-launcher").get_attribute(
                    "aria-invalid"), "true")
                self.assertEqual(self.page.fields(), before)
                self.assertEqual(self.page.download()[1], expected)

    def test_start_from_shows_that_the_settings_were_changed(self):
        page = self.page

        def choice():
            return tuple(page.driver.execute_script(
                "const list = document.getElementById('preset');"
                "return [list.value, list.selectedOptions[0].textContent,"
                "  list.querySelectorAll('option[value=\":changed\"]').length];"))

        page.choose_preset("run-css")
        self.assertEqual(choice(), ("run-css", "run-css: Run CSS", 0))
        # Each setting that the preset fills in, changed and changed back.
        for field, value in (("file-name", "run-x"), ("program", "x.exe"), ("options", "-x"),
                             ("description", "Changed")):
            with self.subTest(field=field):
                page.set(field, value)
                self.assertEqual(choice(), (":changed", "Changed from run-css: Run CSS", 1))
                page.set(field, DEFAULTS[field])
                self.assertEqual(choice(), ("run-css", "run-css: Run CSS", 0))
        # The maker and version are no preset's.
        page.set("maker", "Somebody Else")
        self.assertEqual(choice(), ("run-css", "run-css: Run CSS", 0))
        page.set("maker", MAKER)
        # Chosen again, the preset fills its settings in again.
        page.set("options", "-changed")
        page.choose_preset("run-css")
        self.assertEqual(page.fields(), DEFAULTS)
        self.assertEqual(choice(), ("run-css", "run-css: Run CSS", 0))
        # A launcher opened: each of its settings counts, the maker too, and
        # choosing it again fills them in again.
        self.assertEqual(page.open_launcher(self.stamped), "")
        self.assertEqual(choice(), (":opened", "My.Odd.Launcher.EXE (opened)", 0))
        page.set("maker", "Somebody Else")
        self.assertEqual(choice(), (":changed", "Changed from My.Odd.Launcher.EXE", 1))
        page.choose_preset(":opened")
        self.assertEqual(page.fields(), self.expected_fields(self.stamped))
        self.assertEqual(choice(), (":opened", "My.Odd.Launcher.EXE (opened)", 0))
        # In another language, in its words.
        page.set("description", "Changed")
        page.choose_language("ru")
        self.assertEqual(choice()[1], page_text("ru", "preset.changed-choice").replace(
            "{start}", "My.Odd.Launcher.EXE"))
        page.choose_language("en")
        page.choose_preset("run-css")

    def test_a_dropped_launcher_is_opened(self):
        self.page.choose_preset("run-css")
        self.page.drop_file(os.path.basename(self.stamped), read(self.stamped))
        self.page.wait_until(lambda: "dropped on the page" in self.page.text(
            "open-launcher-state"), "the dropped launcher is opened")
        self.assertEqual(self.page.fields(), self.expected_fields(self.stamped))
        self.assertEqual(self.page.download()[1], read(self.stamped))

    def test_what_the_page_finds_is_the_command_lines_verdict(self):
        signer = Signer(os.path.join(WORK, "signer"))
        signed = signer.sign(self.stamped, os.path.join(WORK, "Odd Signed.exe"))
        for launcher in [*self.launchers, signed]:
            name = os.path.basename(launcher)
            with self.subTest(launcher=name):
                self.assertEqual(self.page.open_launcher(launcher), "")
                self.assertEqual(self.page.verdicts(), [
                    ("genuine", "\u2713", "Genuine", tool_verdict(launcher))])
                if launcher != signed:
                    self.assertEqual(self.page.text("download-signature"), "")
        # The signed one: the download is its stamp, unsigned, and says so.
        self.assertIn("signed", self.page.verdict_lines()[0])
        self.page.set("file-name", "Odd Copy")
        self.assertEqual(self.page.text("download-signature"),
                         tool_warning("Odd Signed.exe", "Odd Copy.exe"))
        self.assertEqual(self.page.download()[1], read(self.stamped))
        self.page.choose_preset("run-css")
        self.assertEqual(self.page.text("download-signature"), "")

    def test_changed_launchers_are_refused_with_the_verdict(self):
        self.assertEqual(self.page.open_launcher(self.stamped), "")
        before = self.page.fields()
        signer = Signer(os.path.join(WORK, "signer"))
        for index, (case, data, words) in enumerate(changed_launchers(BASE, signer, WORK)):
            name = f"changed-{index}.exe"
            path = write(os.path.join(WORK, name), data)
            with self.subTest(case=case):
                error = self.page.open_launcher(path)
                self.assertEqual(error, source_refusal(name))
                self.assertRegex(error, words)
                self.assertEqual(self.page.fields(), before)
                # The refusal is the verdict, in place of the opened one's.
                self.assertEqual(self.page.verdicts(),
                                 [("not-genuine", "\u2717", "Not genuine", error)])
                self.assertEqual(self.page.text("open-launcher-error"), "")
                self.assertEqual(self.page.download()[1], read(self.stamped))
        # Dropped, it is refused too, and not taken for a picture.
        self.page.drop_file(name, data)
        self.page.wait_until(lambda: "dropped" not in self.page.refusal()
                             and self.page.refusal() == source_refusal(name),
                             "the dropped changed launcher is refused")
        self.assertNotIn(name, self.page.text("picture-state"))
        self.assertEqual(self.page.download()[1], read(self.stamped))

    def test_hostile_launchers_are_refused_with_the_verdict(self):
        # Written by hand from the built code, as a hostile maker would: the
        # command line's refusal, in one line that hides nothing, and the
        # page keeps what it had.
        self.assertEqual(self.page.open_launcher(self.stamped), "")
        before = self.page.fields()
        for index, (case, data, words) in enumerate(
                hostile_launchers(read(BASE), MAKER, "Run CSS", VERSION)):
            name = f"hostile-{index}.exe"
            path = write(os.path.join(WORK, name), data)
            with self.subTest(case=case):
                error = self.page.open_launcher(path)
                self.assertEqual(error, source_refusal(name))
                self.assertRegex(error, words)
                self.assertEqual(len(error.splitlines()), 1, error)
                self.assertEqual(hidden_characters(error), [], error)
                self.assertEqual(self.page.fields(), before)
                # The refusal is the verdict, in place of the opened one's.
                self.assertEqual(self.page.verdicts(),
                                 [("not-genuine", "\u2717", "Not genuine", error)])
                self.assertEqual(self.page.download()[1], read(self.stamped))

    def test_a_picture_and_the_presets_after_opening(self):
        self.assertEqual(self.page.open_launcher(self.stamped), "")
        # Large enough for the 256-pixel image, which moves with the picture
        # from one base to the other.
        other = picture_file("other.png", logo(320, 480))
        self.assertEqual(self.page.give_picture(other), "")
        self.assertEqual(self.page.download()[1], stamped_from(self.stamped, icon=other))
        # A preset goes back to the built launcher, the picture kept; the
        # maker and version stay as they are.
        self.page.choose_preset("run-windowed-noborder")
        self.assertIn("Made from run-css.exe again", self.page.text("preset-state"))
        name, options, description, program = next(
            row for row in read_manifest() if row[0] == "run-windowed-noborder")
        settings = {"options": options, "description": description, "program": program,
                    "maker": self.odd_settings["maker"], "version": self.odd_settings["version"]}
        self.assertEqual(self.page.download(), (f"{name}.exe", stamped_by_tool(settings, other)))
        self.page.clear_picture()
        self.assertEqual(self.page.download()[1], stamped_by_tool(settings))
        # And back to the opened launcher, with its own icon.
        self.page.choose_preset(":opened")
        self.assertEqual(self.page.fields(), self.expected_fields(self.stamped))
        self.assertIn("the launcher opened", self.page.text("picture-state"))
        self.assertEqual(self.page.download()[1], read(self.stamped))


def tool_pack(folder, launchers, tags=(), name="tool-pack.zip", link=None):
    """The pack that stamp-launcher --pack makes of launchers ([(file name,
    bytes)], written into folder under those names) with READMEs in tags,
    and --link when a link is given."""
    os.makedirs(folder, exist_ok=True)
    paths = [write(os.path.join(folder, file), data) for file, data in launchers]
    target = os.path.join(folder, name)
    arguments = ["--pack", target, *paths]
    for tag in tags:
        arguments += ["--readme", tag]
    if link is not None:
        arguments += ["--link", link]
    code, err = run_tool(*arguments)
    if code != 0:
        raise AssertionError(f"stamp-launcher --pack refused the case: {err}")
    data = read(target)
    for path in [target, *paths]:
        os.remove(path)
    return data


def tool_verify(path, language="en"):
    """stamp-launcher --verify of a file in its own folder: (exit code, its
    lines on standard output, its standard error without the program's
    name)."""
    done = subprocess.run([TOOL, "--verify", os.path.basename(path), "--lang", language],
                          cwd=os.path.dirname(os.path.abspath(path)), capture_output=True,
                          timeout=120, check=False)
    return (done.returncode, done.stdout.decode("utf-8").splitlines(),
            done.stderr.decode("utf-8").removeprefix("stamp-launcher: ").rstrip("\n"))


def command_warning(target, program, language):
    """The warning of stamp-launcher when it makes WORK/target start
    program, without the program's name and the word for a warning; the
    launcher is left in WORK, and replaced by the next call."""
    code, err = run_tool(BASE, target, "--program", program, "--lang", language, "--replace")
    assert code == 0, err
    line = err.removeprefix("stamp-launcher: ").rstrip("\n")
    warning = core_text(language, "warning")
    prefix = warning[:warning.index("{warning}")]
    assert line.startswith(prefix) and "\n" not in line, (line, prefix)
    return line[len(prefix):]


def zip_of(entries, method=zipfile.ZIP_DEFLATED):
    """A zip of [(name, bytes)], as another tool would make it."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", method) as archive:
        for name, data in entries:
            archive.writestr(zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0)), data,
                             compress_type=method)
    return buffer.getvalue()


def patched_headers(data, patch):
    """A zip with patch(header, at) applied to every local header and every
    central directory record: header is b"local" or b"central"."""
    data = bytearray(data)
    for signature, kind in ((b"PK\x03\x04", b"local"), (b"PK\x01\x02", b"central")):
        at = data.find(signature)
        while at >= 0:
            patch(data, kind, at)
            at = data.find(signature, at + 4)
    return bytes(data)


def bad_zips():
    """Zips that no reader may take, as (case, file name, bytes, and whether
    the command line refuses the zip itself, exit 2, rather than a launcher
    in it, exit 1; None for a zip that holds something else than launchers
    and READMEs, exit 1 with that one line); with every case of
    tests/stamp/hostile_packs.py."""
    css = read(BASE)
    good = zip_of([("run-css.exe", css)])
    # A byte of the launcher's code changed, in a zip that is itself sound.
    changed = bytearray(css)
    changed[0x400 + 0x20] ^= 0xFF
    stored = zip_of([("run-css.exe", css)], zipfile.ZIP_STORED)
    crc = bytearray(stored)
    crc[crc.index(css[:64]) + 0x400 + 0x20] ^= 0xFF

    def encrypted(data, kind, at):
        flags = at + (6 if kind == b"local" else 8)
        data[flags] |= 1

    # Eighty megabytes of zeros that say they are a thousand bytes: they
    # inflate past their stated size and past the largest launcher.
    def small_size(data, kind, at):
        size = at + (22 if kind == b"local" else 24)
        data[size:size + 4] = struct.pack("<I", 1000)

    bomb = patched_headers(zip_of([("bomb.exe", bytes(80 << 20))]), small_size)
    return [
        ("a changed launcher inside", "changed.zip", zip_of([("run-css.exe", css),
                                                             ("run-x.exe", bytes(changed))]),
         False),
        ("a CRC mismatch", "crc.zip", bytes(crc), True),
        ("a truncated file", "cut.zip", good[:len(good) // 2], True),
        ("a name with ..", "dots.zip", zip_of([("../run-css.exe", css)]), True),
        ("a deflate bomb", "bomb.zip", bomb, True),
        ("an encrypted entry", "secret.zip", patched_headers(good, encrypted), True),
        ("no launcher at all", "empty.zip", zip_of([("README.txt", b"nothing here\r\n")]), True),
    ] + [(case, f"hostile-{index}.zip", data, True if code == 2 else None)
         for index, (case, data, code, _, _) in enumerate(hostile_packs(css))]


class PackPage(MakerPage):
    """The page with the pack part driven as a person would."""

    def rows(self):
        """The pack's rows as their fields hold them."""
        return self.driver.execute_script(
            "return [...document.querySelectorAll('#pack-rows > li')].map((row) =>"
            "  Object.fromEntries([...row.querySelectorAll('input')]"
            "    .map((input) => [input.dataset.field, input.value])));")

    def row_input(self, index, field):
        return self.driver.find_elements(By.CSS_SELECTOR, "#pack-rows > li")[index] \
            .find_element(By.CSS_SELECTOR, f"input[data-field='{field}']")

    def row_note(self, index, field, kind):
        return self.text(f"{self.row_input(index, field).get_attribute('id')}-{kind}")

    def set_row(self, index, values):
        for field, value in values.items():
            self.driver.execute_script(
                "arguments[0].value = arguments[1];"
                "arguments[0].dispatchEvent(new Event('input', {bubbles: true}));",
                self.row_input(index, field), value)

    def set_rows(self, rows):
        """Makes the pack's rows rows: the old ones removed, each new one
        added with its button and typed in."""
        for remove in self.driver.find_elements(By.CSS_SELECTOR, "#pack-rows .pack-remove"):
            remove.click()
        for index, values in enumerate(rows):
            self.element("pack-add").click()
            self.set_row(index, values)

    def tick_languages(self, tags):
        """Ticks the README languages of tags and unticks the others."""
        for box in self.driver.find_elements(By.CSS_SELECTOR, "#pack-languages input"):
            if box.get_attribute("value") != "en" and box.is_selected() != (
                    box.get_attribute("value") in tags):
                box.click()

    def ticked(self):
        return [box.get_attribute("value") for box in self.driver.find_elements(
            By.CSS_SELECTOR, "#pack-languages input") if box.is_selected()]

    def preview_rows(self):
        """Each row as "What you will get" shows it: (its icon's side, its
        file name and description, the line it starts)."""
        return [tuple(row) for row in self.driver.execute_script(
            "return [...document.querySelectorAll('#pack-preview-rows > li')].map((row) => ["
            "  row.querySelector('canvas')?.width ?? 0,"
            "  row.querySelector('strong').textContent + ' ' +"
            "    row.querySelector('.pack-description').textContent,"
            "  row.querySelector('.command code').textContent]);")]

    def download_pack(self):
        """Saves the pack with its button; gives its file name and bytes."""
        self.element("pack-download").click()
        self.wait_until(self.saved, "the pack is saved")

        def size(name):
            # Chrome may rename or remove a partial file while it is looked at.
            try:
                return os.path.getsize(os.path.join(self.downloads, name))
            except FileNotFoundError:
                return 0

        self.wait_until(lambda: not any(self.partial(name) and size(name) > 0
                                        for name in os.listdir(self.downloads)),
                        "the pack is complete", timeout=10)
        [name] = self.saved()
        data = read(os.path.join(self.downloads, name))
        for leftover in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, leftover))
        return name, data


def preset_rows():
    """The release's three launchers as rows of a pack."""
    return [{"file-name": name, "program": program, "options": options,
             "description": description}
            for name, options, description, program in read_manifest()]


def stamped_rows(rows, picture=None, maker=MAKER, version=VERSION):
    """The launchers that the command line makes of rows: [(file, bytes)]."""
    return [(f"{row['file-name']}.exe", stamped_by_tool(
        {"options": row["options"], "description": row["description"], "maker": maker,
         "program": row["program"], "version": version}, picture)) for row in rows]


class PackTest(unittest.TestCase):
    """The page makes a pack of its rows that is the command line's pack of
    the same launchers byte for byte, opens it again into the same rows, and
    refuses a pack that holds a changed launcher or that no reader may take,
    changing nothing."""

    @classmethod
    def setUpClass(cls):
        cls.page = PackPage("pack")
        cls.folder = os.path.join(WORK, "pack-files")
        cls.picture = picture_file("clan.png", logo(96, 96))

    @classmethod
    def tearDownClass(cls):
        cls.page.close()

    def setUp(self):
        self.page.choose_preset("run-css")
        self.page.clear_picture()
        self.page.fill(DEFAULTS)
        self.page.tick_languages([])
        self.page.set("pack-link", "")
        os.makedirs(self.folder, exist_ok=True)

    def test_a_link_is_the_command_lines_and_is_checked_by_its_rule(self):
        page = self.page
        page.set_rows(preset_rows()[:1])
        label = page.label("pack-link").strip()
        refusal = core_text("en", "pack-link-refused").replace("{field}", label).replace(
            "{longest}", "200")
        for link in ("ftp://example.org/tools", "https://example.org/our tools",
                     "https://пример.рф/", "https:///path", "https://" + "x" * 193):
            with self.subTest(link=link):
                page.set("pack-link", link)
                self.assertEqual(page.text("pack-link-error"), refusal)
                self.assertEqual(page.element("pack-link").get_attribute("aria-invalid"), "true")
                self.assertFalse(page.element("pack-download").is_enabled())
        link = "HTTPS://example.org/clan/tools?from=pack#get"
        page.set("pack-link", link)
        self.assertEqual(page.text("pack-link-error"), "")
        _, data = page.download_pack()
        self.assertEqual(data, tool_pack(self.folder, stamped_rows(preset_rows()[:1]), link=link))
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            readme = archive.read("README.txt").decode("utf-8-sig")
        self.assertIn(f"\r\n  {link}\r\n", readme)
        self.assertIn(f"the archive run-launchers-{VERSION}-win32.zip.", readme)

    def test_round_trip_gives_the_command_lines_bytes(self):
        page = self.page
        self.assertEqual(page.give_picture(self.picture), "")
        page.set_rows(preset_rows())
        page.tick_languages(["ru", "ja"])
        self.assertEqual(page.ticked(), ["en", "ja", "ru"])
        page.set("pack-name", "Some Clan")
        name, data = page.download_pack()
        # One pack, one set of bytes: English first, then the catalogues'
        # order, whatever the order that --readme gives the languages in.
        expected = tool_pack(self.folder, stamped_rows(preset_rows(), self.picture), ["ru", "ja"])
        self.assertEqual(name, "Some Clan.zip")
        self.assertEqual(data, expected)
        path = write(os.path.join(self.folder, name), data)
        code, lines, err = tool_verify(path)
        self.assertEqual((code, err), (0, ""))
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            self.assertIsNone(archive.testzip())
            self.assertEqual(sorted(archive.namelist()), sorted(
                [f"{row['file-name']}.exe" for row in preset_rows()] +
                ["README.txt", "README.ru.txt", "README.ja.txt"]))
        # Every row shown as it will be saved.
        self.assertEqual(page.preview_rows(), [
            (32, f"{row['file-name']}.exe {row['description']}",
             f"{row['program']} {row['options']} ") for row in preset_rows()])

        # Opened on a page that has something else in it: the same rows, the
        # first launcher's settings and icon, the READMEs' languages, and a
        # verdict for each launcher, as --verify gives them.
        page.clear_picture()
        page.set_rows([{"file-name": "other", "program": "other.exe"}])
        page.tick_languages(["de"])
        page.set("maker", "Somebody Else")
        self.assertEqual(page.open_launcher(path), "")
        self.assertEqual(page.rows(), preset_rows())
        self.assertEqual(page.ticked(), ["en", "ja", "ru"])
        self.assertEqual(page.fields(), DEFAULTS)
        self.assertIn("Icon: kept from run-css.exe", page.text("picture-state"))
        self.assertEqual(page.verdicts(), [("genuine", "\u2713", "Genuine", line)
                                           for line in lines])
        self.assertEqual(len(lines), 3)
        self.assertEqual(page.value("pack-name"), "Some Clan")
        self.assertEqual(page.text("pack-warning"), "")
        # Made again, it is the same pack; dropped, it opens the same way.
        self.assertEqual(page.download_pack(), (name, expected))
        page.set_rows([])
        page.drop_file(name, data)
        page.wait_until(lambda: "dropped on the page" in page.text("open-launcher-state"),
                        "the dropped pack is opened")
        self.assertEqual(page.rows(), preset_rows())
        self.assertEqual(page.download_pack(), (name, expected))

    def test_a_pack_of_other_makers_gets_the_first_ones(self):
        # Packed by the command line: launchers of two makers and icons.
        rows = preset_rows()[:2]
        launchers = [stamped_rows(rows[:1], self.picture, maker="First Clan")[0],
                     stamped_rows(rows[1:], maker="Second Clan")[0]]
        path = write(os.path.join(self.folder, "mixed.zip"),
                     tool_pack(self.folder, launchers, ["de"]))
        page = self.page
        self.assertEqual(page.open_launcher(path), "")
        self.assertEqual(page.rows(), rows)
        self.assertEqual(page.value("maker"), "First Clan")
        self.assertEqual(page.text("pack-warning"), page_text("en", "pack.differs").replace(
            "{file}", "mixed.zip").replace("{first}", "run-css.exe"))
        # Made again here, both have the first one's icon and maker.
        self.assertEqual(page.download_pack()[1], tool_pack(
            self.folder, stamped_rows(rows, self.picture, maker="First Clan"), ["de"]))

    def test_rows_are_checked_by_the_forms_rules(self):
        page = self.page
        page.set_rows([{"file-name": "run-a", "program": "a.exe", "options": "-x",
                        "description": "A"}])
        self.assertTrue(page.element("pack-download").is_enabled())
        # The first value of each row's setting that the shared table
        # refuses.
        for field, value in LanguageTest.refused_cases():
            if field not in ("program", "options", "description"):
                continue
            flag = field
            with self.subTest(field=field, value=value):
                page.set_row(0, {field: value})
                message = tool_refusal(flag, value)
                self.assertEqual(page.row_note(0, field, "error"), page.label(
                    page.row_input(0, field).get_attribute("id")).strip() +
                    message[len(f"--{flag}"):])
                self.assertEqual(page.row_input(0, field).get_attribute("aria-invalid"), "true")
                self.assertFalse(page.element("pack-download").is_enabled())
                self.assertEqual(page.text("pack-download-state"),
                                 "Nothing to download yet: correct the marked fields first.")
                page.set_row(0, {field: {"program": "a.exe", "options": "-x",
                                         "description": "A"}[field]})
                self.assertEqual(page.row_note(0, field, "error"), "")
                self.assertTrue(page.element("pack-download").is_enabled())
        # A file name refused by the form's rule, and two rows of one name,
        # which the core's pack refuses.
        page.set_row(0, {"file-name": "run?"})
        self.assertIn("may not hold", page.row_note(0, "file-name", "error"))
        page.set_row(0, {"file-name": "run-a"})
        page.element("pack-add").click()
        page.set_row(1, {"file-name": "RUN-A"})
        self.assertFalse(page.element("pack-download").is_enabled())
        self.assertIn("run-a.exe", page.text("pack-download-state").lower())
        # A bad version in the form stops the pack too: the rows share it.
        page.set_row(1, {"file-name": "run-b"})
        page.set("version", "1.2")
        self.assertFalse(page.element("pack-download").is_enabled())
        page.set("version", VERSION)
        self.assertEqual(page.download_pack()[1], tool_pack(self.folder, stamped_rows(
            [{"file-name": "run-a", "program": "a.exe", "options": "-x", "description": "A"},
             {"file-name": "run-b", "program": "hl2.exe", "options": DEFAULTS["options"],
              "description": DEFAULTS["description"]}])))
        # No row: nothing to download.
        page.set_rows([])
        self.assertFalse(page.element("pack-download").is_enabled())
        self.assertEqual(page.text("pack-download-state"),
                         "Nothing to download yet: add a launcher to the pack first.")

    def test_bad_zips_are_refused_and_change_nothing(self):
        page = self.page
        page.give_picture(self.picture)
        page.set_rows(preset_rows()[:2])
        before = (page.fields(), page.rows(), page.ticked())
        expected = page.download_pack()
        for case, name, data, unreadable in bad_zips():
            with self.subTest(case=case):
                path = write(os.path.join(self.folder, name), data)
                code, lines, err = tool_verify(path)
                if unreadable:
                    self.assertEqual(code, 2, (lines, err))
                    refusal = err
                elif unreadable is None:
                    self.assertEqual((code, len(lines), err), (1, 1, ""), (lines, err))
                    refusal = lines[0]
                else:
                    self.assertEqual(code, 1, (lines, err))
                    [changed] = [line for line in lines if line.startswith("run-x.exe")]
                    self.assertIn("not a genuine launcher", changed)
                    refusal = page_text("en", "pack.refused").replace(
                        "{pack}", name).replace("{verdict}", changed)
                self.assertEqual(page.open_launcher(path), refusal)
                self.assertEqual(page.element("open-launcher").get_attribute("aria-invalid"),
                                 "true")
                # Each line of the refusal is a verdict of its own.
                self.assertEqual([kind for kind, *_ in page.verdicts()],
                                 ["not-genuine"] * len(refusal.split("\n")))
                self.assertEqual((page.fields(), page.rows(), page.ticked()), before)
                self.assertEqual(page.download_pack(), expected)
        # Dropped, a bad zip is refused too and not taken for a picture.
        page.drop_file(name, data)
        page.wait_until(lambda: page.refusal() == refusal and
                        page.text("open-launcher-state") == "", "the dropped zip is refused")
        self.assertIn("clan.png", page.text("picture-state"))

    def test_a_new_row_is_marked_once_left_or_when_the_pack_is_asked_for(self):
        page = self.page
        page.set_rows(preset_rows()[:1])

        def marked(index):
            """The error line and aria-invalid of a row's file name."""
            return (page.row_note(index, "file-name", "error"),
                    page.row_input(index, "file-name").get_attribute("aria-invalid"))

        def refused(index):
            error, invalid = marked(index)
            return error.startswith("File name") and "the value is empty" in error \
                and invalid == "true"

        for how in ("left", "download asked for"):
            with self.subTest(how=how):
                page.element("pack-add").click()
                # Added, its empty file name is not marked, and the pack may
                # be asked for.
                self.assertEqual(marked(1), ("", None))
                self.assertTrue(page.element("pack-download").is_enabled())
                self.assertEqual(page.text("pack-download-state"), "")
                if how == "left":
                    page.element("pack-name").click()
                else:
                    page.element("pack-download").click()
                self.assertTrue(refused(1), marked(1))
                self.assertFalse(page.element("pack-download").is_enabled())
                self.assertEqual(page.text("pack-download-state"),
                                 "Nothing to download yet: correct the marked fields first.")
                self.assertEqual(os.listdir(page.downloads), [])
                # A name typed in: nothing is marked, and the pack is saved.
                page.set_row(1, {"file-name": "run-b"})
                self.assertEqual(marked(1), ("", None))
                self.assertTrue(page.download_pack()[0].endswith(".zip"))
                page.driver.find_elements(By.CSS_SELECTOR, "#pack-rows .pack-remove")[1].click()
        # Typed in and emptied again, a new row is marked at once.
        page.element("pack-add").click()
        page.set_row(1, {"file-name": "run-c"})
        page.set_row(1, {"file-name": ""})
        self.assertTrue(refused(1), marked(1))

    def test_opening_another_file_replaces_the_verdicts(self):
        page = self.page
        page.set_rows(preset_rows())
        path = write(os.path.join(self.folder, "three.zip"), page.download_pack()[1])
        self.assertEqual(page.open_launcher(path), "")
        self.assertEqual([box[:3] for box in page.verdicts()],
                         [("genuine", "\u2713", "Genuine")] * 3)
        # A changed launcher next: its refusal alone, in a box of its own.
        changed = bytearray(read(BASE))
        changed[0x420] ^= 0xFF
        write(os.path.join(WORK, "changed.exe"), bytes(changed))
        refusal = page.open_launcher(os.path.join(WORK, "changed.exe"))
        self.assertEqual(refusal, source_refusal("changed.exe"))
        self.assertEqual(page.verdicts(), [("not-genuine", "\u2717", "Not genuine", refusal)])
        # Then a genuine launcher: its verdict alone.
        launcher = os.path.join(FOLDER, "run-fullscreen.exe")
        self.assertEqual(page.open_launcher(launcher), "")
        self.assertEqual(page.verdicts(), [("genuine", "\u2713", "Genuine",
                                            tool_verdict(launcher))])
        # Each kind is a box of its own colour besides its mark and word.
        page.open_launcher(os.path.join(WORK, "changed.exe"))
        page.set("program", "cmd.exe")
        page.set("file-name", "run-shell")
        shell = write(os.path.join(WORK, "run-shell.exe"), page.download()[1])
        colours = {}
        for opened in (launcher, shell, os.path.join(WORK, "changed.exe")):
            page.open_launcher(opened)
            [(kind, *_)] = page.verdicts()
            colours[kind] = page.driver.execute_script(
                "const style = getComputedStyle(document.querySelector('.verdict'));"
                "return [style.borderLeftColor, parseFloat(style.borderLeftWidth)];")
        self.assertEqual(sorted(colours), ["genuine", "not-genuine", "runs-commands"])
        self.assertEqual(len({colour for colour, _ in colours.values()}), 3)
        self.assertTrue(all(width >= 4 for _, width in colours.values()), colours)

    def test_the_three_ways_to_start(self):
        page = self.page
        page.fill({"file-name": "run-tf2", "program": "tf_win64.exe", "options": "-game tf",
                   "description": "Run TF2"})
        page.element("pack-three").click()
        rows = [{"file-name": "run-tf2", "program": "tf_win64.exe", "options": "-game tf",
                 "description": "Run TF2"},
                {"file-name": "run-tf2-fullscreen", "program": "tf_win64.exe",
                 "options": "-game tf -fullscreen", "description": "Run TF2, full screen"},
                {"file-name": "run-tf2-windowed-noborder", "program": "tf_win64.exe",
                 "options": "-game tf -windowed -noborder",
                 "description": "Run TF2, windowed without border"}]
        self.assertEqual(page.rows(), rows)
        self.assertEqual([line for _, _, line in page.preview_rows()],
                         [f"tf_win64.exe {row['options']} " for row in rows])
        self.assertEqual(page.download_pack()[1], tool_pack(self.folder, stamped_rows(rows)))
        # Options too long for a third way are marked in its row.
        page.set("options", "-" + "x" * 240)
        page.element("pack-three").click()
        self.assertEqual(page.row_note(0, "options", "error"), "")
        self.assertIn("characters", page.row_note(2, "options", "error"))
        self.assertFalse(page.element("pack-download").is_enabled())

    def test_axe_finds_no_violations_in_the_pack(self):
        page = self.page
        page.give_picture(self.picture)
        page.element("pack-three").click()
        page.set_row(1, {"program": "hl2"})
        page.set_row(2, {"program": "cmd.exe"})
        for scheme in ("light", "dark"):
            with self.subTest(scheme=scheme):
                page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                    "features": [{"name": "prefers-color-scheme", "value": scheme}]})
                self.assertEqual(page.axe_violations(), [])
        page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": "light"}]})


class PackLanguageTest(unittest.TestCase):
    """The pack part in the page's languages: the three ways worded in it,
    the README languages that start from it, the warning for a program that
    runs commands as the command line gives it, and pictures of the part at
    1280 and 320 pixels."""

    def test_the_three_ways_and_the_languages_follow_the_page(self):
        # Languages whose words for the ways are ASCII, which a description
        # takes today.
        for language in ["de", "es"]:
            if language not in FOUND_LANGUAGES:
                continue
            browser = dict(LANGUAGES)[language]
            page = PackPage(f"pack-{language}", languages=browser)
            try:
                with self.subTest(language=language):
                    self.assertEqual(page.ticked(), ["en", language])
                    # The pack's name follows the maker's until it is typed.
                    self.assertEqual(page.value("pack-name"), MAKER)
                    page.set("maker", "Some Clan")
                    self.assertEqual(page.value("pack-name"), "Some Clan")
                    page.set("pack-name", "Our Pack")
                    page.set("maker", MAKER)
                    self.assertEqual(page.value("pack-name"), "Our Pack")
                    page.element("pack-three").click()
                    self.assertEqual(page.element("pack-download").text,
                                     page_text(language, "download.button-named").replace(
                                         "{file}", "Our Pack.zip"))
                    descriptions = [row["description"] for row in page.rows()]
                    self.assertEqual(descriptions, ["Run CSS"] + [
                        page_text(language, id_).replace("{description}", "Run CSS")
                        for id_ in ("pack.three.fullscreen", "pack.three.windowed")])
                    self.assertEqual(page.text("pack-title"), page_text(language, "pack.heading"))
                    # Ticked by hand, the languages stay when the page's changes.
                    page.tick_languages(["fr"])
                    page.choose_language("en")
                    self.assertEqual(page.ticked(), ["en", "fr"])
                    name, data = page.download_pack()
                    self.assertEqual(name, "Our Pack.zip")
                    self.assertEqual(data, tool_pack(
                        os.path.join(WORK, f"pack-{language}-files"),
                        stamped_rows(page.rows()), ["fr"]))
            finally:
                page.close()

    def test_a_program_that_runs_commands_is_warned_of(self):
        page = PackPage("pack-commands")
        folder = os.path.join(WORK, "pack-commands-files")
        os.makedirs(folder)
        try:
            for language in ["en", "ru"]:
                with self.subTest(language=language):
                    page.choose_language(language)
                    # The command line's warning, naming the launcher made.
                    page.fill({"file-name": "run-shell", "program": "powershell.exe"})
                    warning = command_warning("run-shell.exe", "powershell.exe", language)
                    self.assertEqual(page.text("program-warning"), warning)
                    page.set("program", "hl2.exe")
                    self.assertEqual(page.text("program-warning"), "")
                    # In a row of the pack, in the same words.
                    page.set_rows([{"file-name": "run-cmd", "program": "tools\\CMD.EXE"},
                                   {"file-name": "run-game", "program": "hl2.exe"}])
                    self.assertEqual(page.row_note(0, "program", "warning"), command_warning(
                        "run-cmd.exe", "tools\\CMD.EXE", language))
                    self.assertEqual(page.row_note(1, "program", "warning"), "")
                    self.assertEqual(page.driver.execute_script(
                        "return [...document.querySelectorAll('#pack-preview-rows .warning')]"
                        ".map((note) => note.textContent)"),
                        [page.row_note(0, "program", "warning")])
                    # Opened, the launcher and the pack have --verify's verdict,
                    # which adds the warning.
                    launcher = os.path.join(WORK, "run-shell.exe")
                    self.assertEqual(page.open_launcher(launcher), "")
                    self.assertEqual(page.verdicts(), [
                        ("runs-commands", "\u26a0", page_text(language, "verdict.runs-commands"),
                         tool_verdict(launcher, language))])
                    page.choose_preset("run-css")
                    path = write(os.path.join(folder, "commands.zip"), page.download_pack()[1])
                    self.assertEqual(page.open_launcher(path), "")
                    code, lines, err = tool_verify(path, language)
                    self.assertEqual((code, err), (0, ""))
                    self.assertEqual(page.verdict_lines(), lines)
                    self.assertEqual([kind for kind, *_ in page.verdicts()],
                                     ["runs-commands", "genuine"])
                    page.choose_preset("run-css")
        finally:
            page.close()

    def test_refusals_of_a_pack_follow_the_language(self):
        page = PackPage("pack-refusals")
        folder = os.path.join(WORK, "pack-refusals-files")
        os.makedirs(folder)
        try:
            for case, name, data, unreadable in bad_zips():
                if case not in ("a changed launcher inside", "a CRC mismatch"):
                    continue
                path = write(os.path.join(folder, name), data)
                page.choose_language("en")
                english = page.open_launcher(path)
                for language in ["ru", "ja"]:
                    with self.subTest(case=case, language=language):
                        page.choose_language(language)
                        code, lines, err = tool_verify(path, language)
                        expected = err if unreadable else page_text(
                            language, "pack.refused").replace("{pack}", name).replace(
                            "{verdict}", next(line for line in lines
                                              if line.startswith("run-x.exe")))
                        self.assertEqual(page.refusal(), expected)
                        self.assertNotEqual(expected, english)
        finally:
            page.close()

    def test_pictures_of_the_pack_part(self):
        screenshot = os.environ["WEB_SCREENSHOT"]
        os.makedirs(os.path.dirname(screenshot), exist_ok=True)
        for language in ["en", "de"]:
            browser = dict(LANGUAGES).get(language, "en-US,en")
            page = PackPage(f"pack-look-{language}", window=(1280, 1500), languages=browser)
            try:
                page.give_picture(picture_file("logo.png", logo(200, 200)))
                page.fill({"file-name": "run-tf2", "program": "tf_win64.exe",
                           "options": "-game tf -novid", "description": "Run TF2",
                           "maker": "Some Clan"})
                page.element("pack-three").click()
                page.element("pack-add").click()
                page.set_row(3, {"file-name": "run-shell", "program": "cmd.exe"})
                for width in (1280, 320):
                    with self.subTest(language=language, width=width):
                        save_whole_page(page.driver, screenshot.replace(
                            ".png", f"-pack-{language}-{width}.png"), width)
                        for part in ("pack", "preview"):
                            page.element(part).screenshot(screenshot.replace(
                                ".png", f"-pack-{language}-{width}-{part}.png"))
                        overflow = page.driver.execute_script(
                            "return document.documentElement.scrollWidth - "
                            "document.documentElement.clientWidth")
                        self.assertLessEqual(overflow, 0, "no sideways scrolling")
                        self.assertEqual(len(page.preview_rows()), 4)
                # Opened again: a verdict line for each launcher.
                path = write(os.path.join(WORK, f"look-{language}.zip"), page.download_pack()[1])
                self.assertEqual(page.open_launcher(path), "")
                for width in (1280, 320):
                    save_whole_page(page.driver, screenshot.replace(
                        ".png", f"-pack-{language}-{width}-opened-page.png"), width)
                    page.element("settings").screenshot(screenshot.replace(
                        ".png", f"-pack-{language}-{width}-opened.png"))
                self.assertEqual(len(page.verdicts()), 4)
            finally:
                page.close()


class LanguageTest(unittest.TestCase):
    """The page in each of its languages: it starts in the first of the
    browser's languages that it has, changes at once when another is chosen,
    keeping the form and the picture, words every text in it, the core's
    refusals as the command line words them, and saves the same bytes."""

    # The settings refused in every language: the first refused case of
    # each setting in the shared table, and a version.
    @staticmethod
    def refused_cases():
        first = {}
        for setting, expected, value in settings_cases():
            if expected == "refused":
                first.setdefault(setting, value)
        return [*first.items(), ("version", "1.2.3")]

    def test_the_page_starts_in_the_browsers_first_language_that_it_has(self):
        # (a browser's languages, the catalogues that may serve them in
        # order): the first of these that the build has, else English.
        served = [("de-DE,pt-BR,ru", ["de", "pt-BR", "ru"]), ("pt,en", ["pt-BR"]),
                  ("zh-Hans,en", ["zh-CN"]), ("zh-SG", ["zh-CN"]), ("zh-HK,ru", ["zh-TW", "ru"]),
                  ("es-419,en", ["es"]), ("nl-NL,fr-CA,de", ["fr", "de"]), ("en-GB,ru", [])]
        cases = [*[(browser, language) for language, browser in LANGUAGES]] + [
            (browser, next((tag for tag in tags if tag in FOUND_LANGUAGES), "en"))
            for browser, tags in served]
        # One browser: the first languages are its setting as it starts, the
        # others the ones it gives the page loaded afresh.
        page = MakerPage("starts", languages=cases[0][0])
        try:
            for index, (browser, language) in enumerate(cases):
                with self.subTest(browser=browser):
                    if index:
                        page.open_afresh(languages=browser)
                    self.assertEqual([page.driver.execute_script(
                        "return document.documentElement.lang"), page.value("language")],
                        [language, language])
                    self.assertEqual(page.text("status"), page_text(language, "status.ready"))
                    self.assertEqual(page.label("options"), page_text(language, "options.label"))
                    self.assertEqual(page.driver.title, page_text(language, "title"))
        finally:
            page.close()

    def test_the_verdict_on_a_launcher_is_the_command_lines_in_the_language(self):
        signed = Signer(os.path.join(WORK, "signer")).sign(
            BASE, os.path.join(WORK, "run-css-signed.exe"))
        page = MakerPage("verdict")
        try:
            self.assertEqual(page.open_launcher(signed), "")
            page.set("file-name", "run-css-copy")
            for language in [*[language for language, _ in LANGUAGES], "en"]:
                with self.subTest(language=language):
                    page.choose_language(language)
                    self.assertEqual(page.verdicts(), [
                        ("genuine", "\u2713", page_text(language, "verdict.genuine"),
                         tool_verdict(signed, language))])
                    self.assertEqual(page.text("download-signature"), tool_warning(
                        "run-css-signed.exe", "run-css-copy.exe", language))
        finally:
            page.close()

    def test_the_list_names_each_language_in_its_own_words(self):
        page = MakerPage("language-list")
        try:
            choices = page.driver.execute_script(
                "return [...document.querySelectorAll('#language option')]"
                ".map((choice) => [choice.value, choice.lang, choice.textContent])")
            self.assertEqual(choices, [["en", "en", "English"]] + [
                [tag, tag, page_text(tag, "language.name")] for tag in FOUND_LANGUAGES])
        finally:
            page.close()

    def test_no_english_is_left_and_english_comes_back_whole(self):
        # One browser, the page loaded afresh for each language.
        page = MakerPage("texts")
        try:
            for index, (language, _) in enumerate(LANGUAGES):
                if index:
                    page.open_afresh()
                for state, reach in (("errors shown", show_every_error),
                                     ("launcher opened", open_with_picture)):
                    with self.subTest(language=language, state=state):
                        page.choose_language("en")
                        reach(page)
                        if state == "launcher opened":
                            self.assertIn("bin\\win64\\", page.text("start-folder"))
                            page.download()
                            self.assertIn("Saved", page.text("download-state"))
                        english = page.shown_texts()
                        # What is looked for is found where it is shown.
                        self.assertLessEqual({"heading", "intro", "download.warning"},
                                             set(english_left_over(english, language)))
                        page.choose_language(language)
                        shown = page.shown_texts()
                        self.assertEqual(english_left_over(shown, language), [], shown)
                        button = page_text(language, "download.button") \
                            if state == "errors shown" else \
                            page_text(language, "download.button-named").replace(
                                "{file}", "run-gmod.exe")
                        self.assertEqual(page.element("download").text, button)
                        page.choose_language("en")
                        self.assertEqual(page.shown_texts(), english)
        finally:
            page.close()

    def test_icon_images_are_named_with_the_plural_of_their_height(self):
        # (language, the 48-pixel image's name, the 32-pixel one's): in
        # English as written, in the others the form of the count by the
        # catalogue's rule.
        cases = [("en", "Icon image of 48 by 48 pixels, full colour with transparency",
                  "Icon image of 32 by 32 pixels, full colour with transparency")]
        for language in FOUND_LANGUAGES:
            texts = read_catalogue(os.path.join(TRANSLATIONS, "page", f"{language}.po"))
            names = [texts["preview.image"]["msgstr"][plural_form(language, size)].replace(
                "{width}", str(size)).replace("{count}", str(size)).replace(
                "{depth}", texts["preview.full-colour"]["msgstr"][0]) for size in (48, 32)]
            cases.append((language, *names))
        page = MakerPage("plurals")
        try:
            for language, large, small in cases:
                with self.subTest(language=language):
                    page.choose_language(language)
                    names = page.driver.execute_script(
                        "return [...document.querySelectorAll('#icons [role=img]')]"
                        ".map((image) => image.getAttribute('aria-label'))")
                    self.assertEqual(len(names), 8)
                    self.assertIn(large, names[0])
                    self.assertIn(small, names[1])
        finally:
            page.close()

    def test_refusals_are_the_command_lines_in_the_language(self):
        cases = self.refused_cases()
        self.assertEqual({setting for setting, _ in cases},
                         {"options", "description", "maker", "program", "version"})
        page = MakerPage("refusals")
        try:
            # Shown first in English, then worded anew by each change of
            # language, and again when typed in it.
            for setting, value in cases:
                page.set(setting, value)
            for language in [*[language for language, _ in LANGUAGES], "en"]:
                page.choose_language(language)
                for typed in (False, True):
                    for setting, value in cases:
                        with self.subTest(language=language, setting=setting, typed=typed):
                            if typed:
                                page.set(setting, value)
                            label = page.label(setting)
                            self.assertEqual(label, page_text(language, f"{setting}.label"))
                            message = tool_refusal(setting, value, language)
                            flag = f"--{setting}"
                            self.assertIn(flag, message)
                            # The command line's words, after the value too,
                            # with the field named by its label.
                            self.assertEqual(page.text(f"{setting}-error"),
                                             message.replace(flag, label, 1))
        finally:
            page.close()

    def test_the_same_downloads_in_every_language(self):
        page = MakerPage("language-downloads")
        try:
            picture = picture_file("flag.png", logo(64, 40))
            settings = {"file-name": "run-tf2", "options": "-game tf -appid 440",
                        "description": "Run TF2", "maker": "Some Clan", "version": "2.0.0.1"}
            self.assertEqual(page.give_picture(picture), "")
            page.fill(settings)
            expected = ("run-tf2.exe", stamped_by_tool(tool_settings(settings), picture))
            self.assertEqual(page.download(), expected)
            for language, _ in LANGUAGES:
                with self.subTest(language=language):
                    page.choose_language(language)
                    self.assertEqual(page.fields(), dict(DEFAULTS, **settings))
                    self.assertIn("flag.png", page.text("picture-state"))
                    self.assertEqual(page.download(), expected)
                    page.set("description", f"Run TF2 {language}")
                    self.assertEqual(page.download()[1], stamped_by_tool(tool_settings(
                        dict(settings, description=f"Run TF2 {language}")), picture))
                    page.set("description", "Run TF2")
            page.choose_language("en")
            page.clear_picture()
            page.fill(DEFAULTS)
            page.choose_language(LANGUAGES[0][0])
            for name, *_ in read_manifest():
                with self.subTest(preset=name):
                    page.choose_preset(name)
                    self.assertEqual(page.download(), (f"{name}.exe", read(
                        os.path.join(FOLDER, f"{name}.exe"))))
        finally:
            page.close()


class AccessibilityTest(unittest.TestCase):
    """axe-core's WCAG 2.1 A and AA rules and best practices find nothing on
    the page, as it starts, with every kind of error shown, and with a
    launcher opened; in light and dark."""

    def test_axe_finds_no_violations(self):
        page = MakerPage("accessibility")
        try:
            for state, reach in (("ready", None), ("errors shown", show_every_error),
                                 ("launcher opened", open_with_picture)):
                if reach:
                    reach(page)
                for scheme in ("light", "dark"):
                    with self.subTest(state=state, scheme=scheme):
                        page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                            "features": [{"name": "prefers-color-scheme", "value": scheme}]})
                        self.assertEqual(page.axe_violations(), [])
        finally:
            page.close()

    def test_axe_finds_no_violations_in_every_language(self):
        # One browser, the page loaded afresh in each language.
        page = MakerPage("accessibility-languages", languages=LANGUAGES[0][1])
        try:
            for index, (language, browser_languages) in enumerate(LANGUAGES):
                if index:
                    page.open_afresh(languages=browser_languages)
                for state, reach in (("ready", None), ("errors shown", show_every_error),
                                     ("launcher opened", open_with_picture)):
                    if reach:
                        reach(page)
                    with self.subTest(language=language, state=state):
                        self.assertEqual(page.driver.execute_script(
                            "return document.documentElement.lang"), language)
                        self.assertEqual(page.axe_violations(), [])
        finally:
            page.close()


class PrivacyTest(unittest.TestCase):
    """Nothing leaves the page: it asks for nothing but itself, and its
    policy refuses any connection it might try."""

    def test_no_request_leaves_the_page(self):
        page = MakerPage("privacy")
        try:
            page.give_picture(picture_file("logo.png", logo(50, 50)))
            page.give_picture(picture_file("photo.jpg", logo(50, 50).convert("RGB")))
            page.download()
            urls = page.requests()
            self.assertIn("file://" + PAGE, urls)
            self.assertEqual([url for url in urls if url != "file://" + PAGE
                              and not url.startswith(("data:", "blob:"))], [])
            # The policy is in force: a connection is refused before it is made.
            refused = page.driver.execute_async_script(
                "const done = arguments[0];"
                "fetch('http://127.0.0.1:9/').then(() => done('sent'), (e) => done('refused'));")
            self.assertEqual(refused, "refused")
            self.assertEqual([url for url in page.requests() if url.startswith("http")], [])
        finally:
            page.close()

    def test_the_page_carries_everything_and_allows_nothing_else(self):
        html = read(PAGE).decode("utf-8")
        policy = html.split('http-equiv="Content-Security-Policy" content="')[1].split('"')[0]
        rules = dict((rule.split(" ", 1) + [""])[:2] for rule in policy.split("; "))
        self.assertEqual(rules["default-src"], "'none'")
        self.assertEqual(rules["connect-src"], "'none'")
        self.assertEqual(rules["img-src"], "blob: data:")
        for kind in ("script-src", "style-src"):
            sources = rules[kind].split()
            self.assertTrue(all(source.startswith("'sha256-") or source == "'wasm-unsafe-eval'"
                                for source in sources), sources)
        for reference in (" src=", " href=", "<link", "@import", "url("):
            self.assertNotIn(reference, html)


class KeyboardTest(unittest.TestCase):
    """The keyboard alone makes a launcher, with the focus always in sight."""

    ORDER = ["language", "preset", "open-launcher", "file-name", "program", "program-file", "options",
             "description", "maker", "version", "picture", "download"]

    def test_tab_type_and_press_download(self):
        page = MakerPage("keyboard")
        try:
            # Nothing has the focus yet: the first Tab goes to the first field.
            reached = []
            for _ in self.ORDER:
                ActionChains(page.driver).send_keys(Keys.TAB).perform()
                focused = page.driver.switch_to.active_element
                reached.append(focused.get_attribute("id"))
                outline = page.driver.execute_script(
                    "const style = getComputedStyle(arguments[0]);"
                    "return [style.outlineStyle, parseFloat(style.outlineWidth)];", focused)
                self.assertNotEqual(outline[0], "none", reached[-1])
                self.assertGreaterEqual(outline[1], 2, reached[-1])
            self.assertEqual(reached, self.ORDER)

            # Back to the options, retype them, and save with Enter, then Space.
            ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB * 5).key_up(
                Keys.SHIFT).perform()
            self.assertEqual(page.driver.switch_to.active_element.get_attribute("id"), "options")
            ActionChains(page.driver).key_down(Keys.CONTROL).send_keys("a").key_up(
                Keys.CONTROL).send_keys("-game tf -appid 440 ").perform()
            self.assertIn("begins or ends with a space", page.text("options-error"))
            ActionChains(page.driver).send_keys(Keys.BACKSPACE).perform()
            self.assertEqual(page.text("options-error"), "")
            ActionChains(page.driver).send_keys(Keys.TAB * 5).perform()
            self.assertEqual(page.driver.switch_to.active_element.get_attribute("id"), "download")
            expected = stamped_by_tool(tool_settings({"options": "-game tf -appid 440"}))
            for key in (Keys.ENTER, Keys.SPACE):
                with self.subTest(key=repr(key)):
                    self.assertEqual(page.download(press=key), ("run-css.exe", expected))
        finally:
            page.close()


def save_whole_page(driver, path, width):
    """A picture of the whole page at width CSS pixels, however long it is."""
    metrics = {"width": width, "height": 800, "deviceScaleFactor": 1, "mobile": False}
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", metrics)
    metrics["height"] = driver.execute_script("return document.documentElement.scrollHeight")
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", metrics)
    driver.save_screenshot(path)


# Gives the options (arguments[1]) that break across lines in the elements
# that the selector arguments[0] names, at every arguments[2]-th width (3 if
# not given) from the widest option's to the element's own, its own width
# last: each occurrence of an
# option as a word of the element's text, as the tops of its characters'
# boxes.
BROKEN_OPTIONS = """
const [selector, options, step = 3] = arguments;
const broken = new Set();
for (const element of document.querySelectorAll(selector)) {
  const characters = [];
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    for (let index = 0; index < node.length; ++index) characters.push([node, index]);
  }
  const text = characters.map(([node, index]) => node.data[index]).join("");
  const top = ([node, index]) => {
    const range = document.createRange();
    range.setStart(node, index);
    range.setEnd(node, index + 1);
    return Math.round(range.getClientRects()[0].top);
  };
  // An option as a word of its own, not part of another, such as a file name.
  const alone = (at, option) => !/[\\w-]/.test(text[at - 1] || " ")
    && !/[\\w-]/.test(text[at + option.length] || " ");
  const brokenAt = () => options.filter((option) => {
    for (let at = text.indexOf(option); at >= 0; at = text.indexOf(option, at + 1)) {
      if (!alone(at, option)) continue;
      const tops = new Set(characters.slice(at, at + option.length).map(top));
      if (tops.size > 1) return true;
    }
    return false;
  });
  const own = element.getBoundingClientRect().width;
  for (let width = 12 * Math.max(...options.map((option) => option.length)); width < own;
       width += step) {
    element.style.width = `${width}px`;
    brokenAt().forEach((option) => broken.add(`${selector}: ${option} at ${width} px`));
  }
  element.style.width = "";
  brokenAt().forEach((option) => broken.add(`${selector}: ${option} as it is`));
}
return [...broken];
"""

# Wherever the page shows a command line or options.
OPTION_PLACES = ("#preview .command", "#pack-preview-rows .command", ".verdict-line",
                 "#pack-three-hint", "#options-hint")


class LookTest(unittest.TestCase):
    """The filled page in light and dark, and in a narrow window: saved as
    pictures to look at, and checked for what a person would trip over."""

    def test_options_hints_and_downloads_read_right_at_1280_and_390(self):
        screenshot = os.environ["WEB_SCREENSHOT"]
        os.makedirs(os.path.dirname(screenshot), exist_ok=True)
        page = PackPage("look-parts", window=(1280, 1500))
        try:
            options = "-game tf -novid -windowed -noborder"
            page.fill({"file-name": "run-tf2", "program": "tf_win64.exe", "options": options,
                       "description": "Run TF2", "maker": "Some Clan"})
            page.element("pack-three").click()
            pack = write(os.path.join(WORK, "parts.zip"), page.download_pack()[1])
            self.assertEqual(page.open_launcher(pack), "")
            page.set("options", options)
            words = [word for word in options.split() + ["-fullscreen"] if word.startswith("-")]
            for width in (1280, 390):
                with self.subTest(width=width):
                    save_whole_page(page.driver, screenshot.replace(
                        ".png", f"-parts-{width}.png"), width)
                    # Wherever a command line or options are shown, at every
                    # width, no option breaks across lines.
                    for selector in OPTION_PLACES:
                        self.assertEqual(page.driver.execute_script(
                            BROKEN_OPTIONS, selector, words), [])
                    rect = lambda id_: page.driver.execute_script(
                        "return document.getElementById(arguments[0]).getBoundingClientRect()"
                        ".toJSON()", id_)
                    # The hint of the three ways follows its own button: under
                    # both buttons, or between it and the other one.
                    three, hint, add = rect("pack-three"), rect("pack-three-hint"), rect("pack-add")
                    self.assertGreaterEqual(hint["top"], three["bottom"])
                    self.assertTrue(abs(add["top"] - three["top"]) < 1
                                    or add["top"] >= hint["bottom"], (three, hint, add))
                    # The pack's preview is in the Pack part, above its
                    # download; the launcher's download is above that part.
                    part, preview, download = rect("pack"), rect("pack-preview"), rect("pack-download")
                    self.assertTrue(part["top"] < preview["top"] < preview["bottom"]
                                    <= download["top"] < part["bottom"], (part, preview, download))
                    self.assertLess(rect("download")["bottom"], part["top"])
                    overflow = page.driver.execute_script(
                        "return document.documentElement.scrollWidth - "
                        "document.documentElement.clientWidth")
                    self.assertLessEqual(overflow, 0, "no sideways scrolling")
        finally:
            page.close()

    def test_filled_page_light_dark_and_narrow(self):
        screenshot = os.environ["WEB_SCREENSHOT"]
        os.makedirs(os.path.dirname(screenshot), exist_ok=True)
        page = MakerPage("look", window=(1280, 1500))
        try:
            page.give_picture(picture_file("logo.png", logo(200, 200)))
            # A launcher for Team Fortress 2 as Steam has it today.
            page.fill({"file-name": "run-tf2", "program": "tf_win64.exe",
                       "options": "-game tf -novid", "description": "Run TF2",
                       "maker": "Some Clan"})
            self.assertEqual(page.text("command-line"), "tf_win64.exe -game tf -novid ")
            self.assertEqual([page.text(f"detail-{key}") for key in
                              ("description", "version", "company", "copyright")],
                             ["Run TF2", VERSION, "Some Clan", "Some Clan"])
            save_whole_page(page.driver, screenshot, 1100)
            icons = page.driver.find_elements(By.CSS_SELECTOR, "#icons [role=img]")
            self.assertEqual(len(icons), 8)
            sizes = page.driver.execute_script(
                "return [...document.querySelectorAll('#icons canvas:not(.enlarged)')]"
                ".map((canvas) => [canvas.width, canvas.clientWidth])")
            self.assertEqual(sizes, [[side, side] for side in (48, 32, 24, 16) * 2],
                             "each image at its own size")

            background = "return getComputedStyle(document.body).backgroundColor"
            light = page.driver.execute_script(background)
            page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                "features": [{"name": "prefers-color-scheme", "value": "dark"}]})
            dark = page.driver.execute_script(background)
            self.assertNotEqual(light, dark)
            save_whole_page(page.driver, screenshot.replace(".png", "-dark.png"), 1100)

            # 320 pixels wide: a phone, or a window of 640 at 200 % zoom.
            save_whole_page(page.driver, screenshot.replace(".png", "-narrow.png"), 320)
            overflow = page.driver.execute_script(
                "return document.documentElement.scrollWidth - "
                "document.documentElement.clientWidth")
            self.assertLessEqual(overflow, 0, "no sideways scrolling in a narrow window")

            # With a launcher opened, which has a program below its folder.
            page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [
                {"name": "prefers-color-scheme", "value": "light"}]})
            opened = write(os.path.join(WORK, "run-gmod.exe"), stamped_from(
                BASE, program="bin/win64/gmod.exe", description="Run Garry's Mod",
                options="-windowed -noborder", icon=picture_file("badge.png", logo(64, 64))))
            self.assertEqual(page.open_launcher(opened), "")
            self.assertEqual(page.text("start-folder"),
                             "the folder bin\\win64\\ below the launcher's folder")
            for width, suffix in ((1100, "-opened.png"), (320, "-opened-narrow.png")):
                save_whole_page(page.driver, screenshot.replace(".png", suffix), width)
                overflow = page.driver.execute_script(
                    "return document.documentElement.scrollWidth - "
                    "document.documentElement.clientWidth")
                self.assertLessEqual(overflow, 0, f"no sideways scrolling at {width} pixels")
        finally:
            page.close()


    def test_each_language_light_wide_and_narrow(self):
        screenshot = os.environ["WEB_SCREENSHOT"]
        os.makedirs(os.path.dirname(screenshot), exist_ok=True)
        # One browser, the page loaded afresh in each language.
        page = MakerPage("look-languages", window=(1280, 1500), languages=LANGUAGES[0][1])
        try:
            for index, (language, browser_languages) in enumerate(LANGUAGES):
                if index:
                    page.open_afresh(languages=browser_languages)
                page.give_picture(picture_file("logo.png", logo(200, 200)))
                # An error line and the stale preview, whose texts are long.
                page.fill({"file-name": "run-tf2", "program": "tf_win64.exe",
                           "options": "-game tf -novid", "description": "Run TF2",
                           "maker": "Some Clan", "version": "1.2"})
                for width, suffix in ((1100, f"-{language}.png"), (320, f"-{language}-narrow.png")):
                    with self.subTest(language=language, width=width):
                        save_whole_page(page.driver, screenshot.replace(".png", suffix), width)
                        overflow = page.driver.execute_script(
                            "return document.documentElement.scrollWidth - "
                            "document.documentElement.clientWidth")
                        self.assertLessEqual(overflow, 0, "no sideways scrolling")
                # The heading's glyphs come from a font that has them: for
                # Chinese, Japanese and Korean, one of the stack's CJK fonts
                # with the language's own glyphs, not a fallback's boxes.
                fonts = self.platform_fonts(page, "h1")
                region = {"zh-CN": "SC", "zh-TW": "TC", "ja": "JP", "ko": "KR"}.get(language)
                if region:
                    self.assertTrue(fonts and all(f"CJK {region}" in font
                                                  or f"Source Han Sans {region}" in font
                                                  for font in fonts), fonts)
        finally:
            page.close()

    @staticmethod
    def platform_fonts(page, selector):
        """The fonts that the browser draws an element's text with."""
        document = page.driver.execute_cdp_cmd("DOM.getDocument", {})
        node = page.driver.execute_cdp_cmd("DOM.querySelector", {
            "nodeId": document["root"]["nodeId"], "selector": selector})
        page.driver.execute_cdp_cmd("CSS.enable", {})
        used = page.driver.execute_cdp_cmd("CSS.getPlatformFontsForNode",
                                           {"nodeId": node["nodeId"]})
        return [font["familyName"] for font in used["fonts"]]

if __name__ == "__main__":
    unittest.main(verbosity=2)
