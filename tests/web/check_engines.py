#!/usr/bin/env python3
"""The launcher maker page's main behaviours in the three engines that
players open it in: Chromium (Selenium and chromedriver), Firefox ESR
(puppeteer-core over WebDriver BiDi, through tests/web/firefox_page.js) and
WebKitGTK (Selenium and WebKitWebDriver, under xvfb-run). Each engine's
class runs the same rows through a small adapter of that engine, and what
the page does is checked against the host stamp-launcher, as in
check_page.py, whose settings (the same environment) and helpers this uses.

Usage: check_engines.py ChromiumTest|FirefoxTest|WebKitTest [unittest arguments]
"""

import base64
import json
import os
import select
import subprocess
import sys
import time
import unittest

# WebKitWebDriver needs a display: without one, a run of WebKitTest (or of
# every class) starts again under xvfb-run, which starts an X server of its
# own for it.
NAMED = [argument for argument in sys.argv[1:] if not argument.startswith("-")]
if (not NAMED or any(name.startswith("WebKitTest") for name in NAMED)) \
        and not os.environ.get("DISPLAY"):
    os.execvp("xvfb-run", ["xvfb-run", "--auto-servernum", "--server-args=-screen 0 1280x1600x24",
                           sys.executable, *sys.argv])

from selenium import webdriver  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.remote.file_detector import UselessFileDetector  # noqa: E402
from selenium.webdriver.webkitgtk.options import Options as WebKitOptions  # noqa: E402
from selenium.webdriver.webkitgtk.service import Service as WebKitService  # noqa: E402

from PIL import Image, ImageDraw  # noqa: E402
from check_page import (BASE, BROKEN_OPTIONS, DEFAULTS, FOLDER, LANGUAGES,  # noqa: E402
                        OPTION_PLACES, PAGE, WORK, MakerPage, Signer, changed_launchers,
                        icon_images, logo, page_text, picture_file, preset_rows, read,
                        read_manifest, run_tool, save_whole_page, shown_settings,
                        source_refusal, stamped_by_tool, stamped_from, stamped_rows, tool_pack,
                        tool_refusal, tool_settings, tool_verdict, write)

HERE = os.path.dirname(os.path.abspath(__file__))
WINDOW = (1280, 1600)


class EnginePage:
    """The page open in one engine. An engine's adapter gives five things:
    script(body, *arguments) runs the body of a function in the page and
    gives what it returns, a promise awaited; choose(id, path) chooses a
    file in a file field as a person does; click(id); download(), the name
    and bytes of what a click on the download button saves; and close().
    What the page is asked and waited for is the same in every engine."""

    def wait_until(self, condition, what, timeout=30):
        end = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > end:
                raise AssertionError(f"waited in vain until {what}")
            time.sleep(0.05)

    def wait_for_start(self):
        self.wait_until(lambda: self.state() != "loading", "the page starts")
        if self.state() != "ready":
            raise AssertionError("the page did not start: " + self.text("status"))

    def state(self):
        return self.script("return document.documentElement.dataset.state")

    def language(self):
        return self.script("return document.documentElement.lang")

    def text(self, id_):
        return self.script("return document.getElementById(arguments[0]).textContent", id_)

    def value(self, id_):
        return self.script("return document.getElementById(arguments[0]).value", id_)

    def label(self, id_):
        return self.script("return document.querySelector(`label[for='${arguments[0]}']`)"
                           ".textContent", id_)

    def fields(self):
        values = self.script("return arguments[0].map((id) => document.getElementById(id).value)",
                             list(DEFAULTS))
        return dict(zip(DEFAULTS, values))

    def set(self, id_, value):
        """Sets a field as if typed, which the page sees as one input event."""
        self.script("const field = document.getElementById(arguments[0]);"
                    "field.value = arguments[1];"
                    "field.dispatchEvent(new Event('input', {bubbles: true}));", id_, value)

    def fill(self, settings):
        for id_, value in settings.items():
            self.set(id_, value)

    def choose_from_list(self, id_, value):
        """Chooses an entry of a list as a person does: its value changes,
        then the page hears of the change."""
        self.script("const list = document.getElementById(arguments[0]);"
                    "list.value = arguments[1];"
                    "list.dispatchEvent(new Event('input', {bubbles: true}));"
                    "list.dispatchEvent(new Event('change', {bubbles: true}));", id_, value)

    def choose_preset(self, name):
        self.choose_from_list("preset", name)

    def choose_language(self, tag):
        self.choose_from_list("language", tag)
        self.wait_until(lambda: self.language() == tag, f"the page is in {tag}")

    def reading(self, name):
        """The line that the page shows while it reads the file name."""
        return page_text(self.language(), "reading").replace("{file}", name)

    def clear_picture(self):
        if not self.script("return document.getElementById('picture-clear').hidden"):
            self.click("picture-clear")
        self.wait_until(lambda: self.script("return document.getElementById('picture-clear')"
                                            ".hidden"), "the launchers' own icon is back")

    def give_picture(self, path):
        """Chooses a picture in its field; gives its error line once it is
        taken or refused."""
        self.script("document.getElementById('picture').value = ''")
        self.choose("picture", os.path.abspath(path))
        name = os.path.basename(path)
        self.wait_until(lambda: name in self.text("picture-state")
                        and self.text("picture-state") != self.reading(name),
                        f"{name} is taken or refused")
        return self.text("picture-error")

    def drop_file(self, name, data, state):
        """Drops a file on the page's header, as dragged from a file
        manager, and waits until the line state (open-launcher-state, or
        picture-state) speaks of it."""
        self.script(
            "const bytes = Uint8Array.from(atob(arguments[1]), (c) => c.charCodeAt(0));"
            "const transfer = new DataTransfer();"
            "transfer.items.add(new File([bytes], arguments[0]));"
            "document.querySelector('header').dispatchEvent("
            "  new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));",
            name, base64.b64encode(data).decode("ascii"))
        self.wait_until(lambda: name in self.text(state)
                        and self.text(state) != self.reading(name), f"{name} is read")

    def verdicts(self):
        """The boxes of what the file opened last was found to be, each as
        [kind, mark, word, line]."""
        return self.script(
            "return [...document.querySelectorAll('#launcher-verdict > .verdict')].map((box) => ["
            "  box.classList[1], box.querySelector('.verdict-mark').textContent,"
            "  box.querySelector('.verdict-word').textContent,"
            "  box.querySelector('.verdict-line').textContent]);")

    def refusal(self):
        """The lines of the verdicts that refuse the file opened last, or the
        error line when no verdict says it; "" when it was opened."""
        lines = [line for kind, *_, line in self.verdicts() if kind == "not-genuine"]
        return "\n".join(lines) or self.text("open-launcher-error")

    def open_launcher(self, path):
        """Chooses a launcher in its field; gives its refusal once it is
        opened or refused."""
        self.script("document.getElementById('open-launcher').value = '';"
                    "document.getElementById('open-launcher-error').textContent = '';"
                    "document.getElementById('launcher-verdict').replaceChildren();")
        self.choose("open-launcher", os.path.abspath(path))
        name = os.path.basename(path)
        self.wait_until(lambda: self.refusal()
                        or name in self.text("open-launcher-state")
                        and self.text("open-launcher-state") != self.reading(name),
                        f"{name} is opened or refused")
        return self.refusal()


class ChromiumPage(EnginePage):
    """check_page's headless Chromium, with its own download folder."""

    def __init__(self, name, languages):
        self.maker = MakerPage(name, window=WINDOW, languages=languages)
        self.driver = self.maker.driver

    def script(self, body, *arguments):
        return self.driver.execute_script(body, *arguments)

    def choose(self, id_, path):
        self.driver.find_element(By.ID, id_).send_keys(path)

    def click(self, id_):
        self.driver.find_element(By.ID, id_).click()

    def download(self):
        return self.maker.download()

    def set_width(self, width):
        self.width = width
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": WINDOW[1], "deviceScaleFactor": 1, "mobile": False})

    def picture(self, path):
        save_whole_page(self.driver, path, self.width)

    def close(self):
        self.maker.close()


class FirefoxPage(EnginePage):
    """Headless Firefox ESR driven by puppeteer-core over WebDriver BiDi, in
    a node process that takes one request a line (firefox_page.js); its
    profile saves every download in a folder of its own."""

    FIREFOX = "/usr/bin/firefox-esr"

    def __init__(self, name, languages):
        self.folder = os.path.join(WORK, name)
        self.downloads = os.path.join(self.folder, "downloads")
        os.makedirs(self.downloads)
        self.log = open(os.path.join(self.folder, "firefox.log"), "wb")
        # Firefox keeps caches under HOME; root's may not be writable, or
        # shared by other runs.
        self.bridge = subprocess.Popen(
            ["node", os.path.join(HERE, "firefox_page.js"), self.FIREFOX,
             os.path.join(self.folder, "profile"), self.downloads, languages, *map(str, WINDOW)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log, text=True,
            env=dict(os.environ, HOME=self.folder, MOZ_CRASHREPORTER_DISABLE="1"))
        self.reply(timeout=90)
        self.request(op="goto", url="file://" + PAGE)
        self.wait_for_start()

    def reply(self, timeout=60):
        ready, _, _ = select.select([self.bridge.stdout], [], [], timeout)
        line = self.bridge.stdout.readline() if ready else ""
        if not line:
            self.log.flush()
            with open(self.log.name, "rb") as log:
                said = log.read().decode("utf-8", "replace")[-2000:]
            raise AssertionError(f"Firefox's driver gave no answer: {said}")
        answer = json.loads(line)
        if "error" in answer:
            raise AssertionError(answer["error"])
        return answer["value"]

    def request(self, **request):
        self.bridge.stdin.write(json.dumps(request) + "\n")
        self.bridge.stdin.flush()
        return self.reply()

    def script(self, body, *arguments):
        return self.request(op="script", body=body, args=list(arguments))

    def choose(self, id_, path):
        self.request(op="choose", id=id_, path=path)

    def click(self, id_):
        self.request(op="click", id=id_)

    def set_width(self, width):
        self.request(op="width", width=width)

    def picture(self, path):
        self.request(op="picture", path=path)

    def download(self):
        """Clicks the download button and takes the saved file out of the
        folder. Firefox writes NAME.part and an empty NAME, and moves the
        first onto the second when it is done."""
        self.click("download")

        def finished():
            names = os.listdir(self.downloads)
            return names and not any(name.endswith(".part") for name in names) and all(
                os.path.getsize(os.path.join(self.downloads, name)) > 0 for name in names)
        self.wait_until(finished, "the download is saved")
        [name] = os.listdir(self.downloads)
        data = read(os.path.join(self.downloads, name))
        os.remove(os.path.join(self.downloads, name))
        return name, data

    def close(self):
        try:
            self.request(op="close")
            self.bridge.wait(timeout=30)
        finally:
            if self.bridge.poll() is None:
                self.bridge.kill()
                self.bridge.wait()
            self.bridge.stdin.close()
            self.bridge.stdout.close()
            self.log.close()


# Kept in the page: every object URL made, with what it stands for, and the
# name and bytes of what each download link hands to the browser. WebKit's
# driver has no download folder to ask for, so the download is taken where
# the page gives it away: the link that it clicks, whose file is a Blob
# that the page made an object URL of. The browser itself saves nothing.
CATCH_DOWNLOADS = """
if (!window.caughtDownloads) {
  window.caughtDownloads = [];
  const objects = new Map();
  const makeURL = URL.createObjectURL;
  URL.createObjectURL = (object) => {
    const url = makeURL.call(URL, object);
    objects.set(url, object);
    return url;
  };
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (this.download && objects.has(this.href)) {
      window.caughtDownloads.push([this.download, objects.get(this.href)]);
    } else {
      click.call(this);
    }
  };
}
"""


class WebKitPage(EnginePage):
    """WebKitGTK's MiniBrowser driven by WebKitWebDriver through Selenium; a
    download is read from the page (CATCH_DOWNLOADS). The browser's
    languages are those of its locale's environment."""

    def __init__(self, name, languages):
        self.folder = os.path.join(WORK, name)
        os.makedirs(self.folder)
        tags = [tag.replace("-", "_") for tag in languages.split(",")]
        environment = dict(os.environ, HOME=self.folder, LANGUAGE=":".join(tags),
                           LC_ALL=f"{tags[0]}.UTF-8" if "_" in tags[0] else "C.UTF-8")
        # Debian's Selenium starts WebKitWebDriver in its own environment;
        # started here, the driver and the browser get the languages.
        self.service = WebKitService("/usr/bin/WebKitWebDriver", env=environment,
                                     log_path=os.path.join(self.folder, "webkit.log"))
        self.service.start()
        try:
            self.driver = webdriver.Remote(self.service.service_url, options=WebKitOptions())
            # The files are on this machine: they are named, not sent.
            self.driver.file_detector = UselessFileDetector()
        except BaseException:
            self.service.stop()
            raise
        self.driver.set_window_size(*WINDOW)
        self.driver.get("file://" + PAGE)
        self.wait_for_start()
        self.script(CATCH_DOWNLOADS)

    def script(self, body, *arguments):
        return self.driver.execute_script(body, *arguments)

    def choose(self, id_, path):
        self.driver.find_element(By.ID, id_).send_keys(path)

    def click(self, id_):
        self.driver.find_element(By.ID, id_).click()

    def set_width(self, width):
        """MiniBrowser's window is no narrower than its toolbar (447 pixels):
        a narrower page is laid out at its width in CSS pixels and drawn
        larger, the whole window wide."""
        self.driver.set_window_size(width, WINDOW[1])
        self.script("const root = document.documentElement;"
                    "root.style.zoom = '';"
                    "if (root.clientWidth > arguments[0]) root.style.zoom ="
                    "  String(root.clientWidth / arguments[0]);", width)

    def picture(self, path):
        """The whole page: the window made as high as the page for it, on an
        X server of its own that has no window manager to stop it."""
        size = self.driver.get_window_size()
        self.driver.set_window_size(size["width"], self.script(
            "window.scrollTo(0, 0);"
            "return Math.ceil(document.documentElement.getBoundingClientRect().height *"
            "  (Number(document.documentElement.style.zoom) || 1)) + 100"))
        self.driver.save_screenshot(path)
        self.driver.set_window_size(size["width"], size["height"])

    def download(self):
        self.click("download")
        self.wait_until(lambda: self.script("return window.caughtDownloads.length"),
                        "the page hands over a download")
        name, data = self.script(
            "const [name, blob] = window.caughtDownloads.shift();"
            "return blob.arrayBuffer().then((buffer) => {"
            "  const bytes = new Uint8Array(buffer);"
            "  let text = '';"
            "  for (let at = 0; at < bytes.length; at += 8192)"
            "    text += String.fromCharCode(...bytes.subarray(at, at + 8192));"
            "  return [name, btoa(text)];"
            "});")
        return name, base64.b64decode(data)

    def close(self):
        try:
            self.driver.quit()
        finally:
            self.service.stop()


# The language besides English that every engine shows the page in: one
# with its own script and plural forms, else the first that the build has.
OTHER_LANGUAGE = next((entry for entry in LANGUAGES if entry[0] == "ru"), LANGUAGES[0])


class PageRows:
    """The rows that each engine runs: the presets, settings, pictures that
    the core reads and pictures that the browser decodes, opening a
    launcher with its verdict, files dropped on the page, refusing a
    changed launcher, and the page in another language; every download
    against the host tool's bytes."""

    engine = None

    @classmethod
    def setUpClass(cls):
        cls.page = cls.engine(cls.__name__, "en-US,en")

    @classmethod
    def tearDownClass(cls):
        cls.page.close()

    def setUp(self):
        self.page.choose_preset("run-css")
        self.page.clear_picture()
        self.page.fill(DEFAULTS)

    def assertSaves(self, page, name, data):
        """Saves the launcher and checks its name, if given, and its bytes,
        telling where they first differ (a diff of the bytes would take
        minutes)."""
        saved_name, saved = page.download()
        if name is not None:
            self.assertEqual(saved_name, name)
        if saved != data:
            at = next((at for at, (a, b) in enumerate(zip(saved, data)) if a != b),
                      min(len(saved), len(data)))
            self.fail(f"{saved_name}: {len(saved)} bytes, not the {len(data)} expected; "
                      f"the first difference at offset 0x{at:X}")

    def test_each_preset_gives_that_launcher(self):
        for name, options, description, program in read_manifest():
            with self.subTest(preset=name):
                self.page.choose_preset(name)
                self.assertEqual([self.page.value(id_) for id_ in
                                  ("file-name", "options", "description", "program")],
                                 [name, options, description, program])
                self.assertSaves(self.page, f"{name}.exe",
                                 read(os.path.join(FOLDER, f"{name}.exe")))

    def test_settings_give_the_command_lines_bytes(self):
        cases = [
            {},
            {"file-name": "run-tf2", "options": "-game tf -appid 440", "description": "Run TF2",
             "maker": "Some Clan (c) 2026", "version": "7.65535.0.12"},
            {"program": "bin/win64/game.exe", "description": ""},
            {"options": "-" + "x" * 254, "description": "d" * 60, "maker": "m" * 60,
             "program": "p" * 59 + ".exe"},
        ]
        for settings in cases:
            with self.subTest(settings=settings):
                self.page.fill(dict(DEFAULTS, **settings))
                self.assertSaves(self.page, dict(DEFAULTS, **settings)["file-name"] + ".exe",
                                 stamped_by_tool(tool_settings(settings)))

    def test_pictures_give_the_command_lines_bytes(self):
        cases = [picture_file("logo.png", logo(120, 80)),
                 picture_file("other.ico", logo(64, 64), sizes=[(48, 48), (32, 32), (16, 16)]),
                 os.path.join(FOLDER, "run-fullscreen.exe")]
        for picture in cases:
            with self.subTest(picture=os.path.basename(picture)):
                self.assertEqual(self.page.give_picture(picture), "")
                self.assertIn(os.path.basename(picture), self.page.text("picture-state"))
                self.assertSaves(self.page, None, stamped_by_tool(tool_settings({}), picture))

    def test_pictures_the_browser_decodes_give_their_colours(self):
        # Red with a blue disc in the middle; the JPEG wider than high, the
        # SVG square. The engine decodes and draws these, not the core.
        red = Image.new("RGB", (300, 200), (220, 30, 30))
        ImageDraw.Draw(red).ellipse((100, 50, 200, 150), fill=(30, 30, 220))
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">'
               '<rect width="64" height="64" fill="#dc1e1e"/>'
               '<circle cx="32" cy="32" r="16" fill="#1e1edc"/></svg>')
        cases = [(picture_file("photo.jpg", red, quality=95), 10),
                 (write(os.path.join(WORK, "drawing.svg"), svg.encode()), 4)]
        for path, edge_row in cases:
            with self.subTest(picture=os.path.basename(path)):
                self.assertEqual(self.page.give_picture(path), "")
                _, data = self.page.download()
                # The host tool takes it as a launcher and copies it unchanged.
                copy = os.path.join(WORK, "copy.exe")
                self.assertEqual(run_tool(write(os.path.join(WORK, "saved.exe"), data), copy,
                                          "--replace"), (0, ""))
                self.assertEqual(read(copy), data)
                # The 48-pixel 32-bit image, bottom-up BGRA: red at the edge
                # of the drawn part, blue in the middle.
                bitmap = icon_images(data)[0][40:40 + 48 * 48 * 4]
                middle, edge = (tuple(bitmap[4 * ((47 - y) * 48 + x):][:4])
                                for x, y in ((24, 24), (24, edge_row)))
                self.assertTrue(middle[0] > 150 and middle[2] < 90 and middle[3] == 255, middle)
                self.assertTrue(edge[2] > 150 and edge[0] < 90 and edge[3] == 255, edge)

    def test_an_opened_launcher_fills_the_form_and_shows_its_verdict(self):
        odd = {"program": "bin/win64/Odd Game (x64).EXE", "options": "+exec 'my cfg' -w 1920 --",
               "description": "", "maker": "m" * 60, "version": "65535.0.7.1"}
        stamped = write(os.path.join(WORK, "My.Odd.Launcher.EXE"), stamped_from(
            os.path.join(FOLDER, "run-fullscreen.exe"),
            icon=picture_file("badge.png", logo(90, 60)), **odd))
        signed = Signer(os.path.join(WORK, "signer")).sign(
            stamped, os.path.join(WORK, "Odd Signed.exe"))
        # (launcher, what its download is before any change: a signed one's
        # is its stamp without the signature)
        for launcher, saved in ((stamped, read(stamped)), (signed, read(stamped)),
                                (os.path.join(FOLDER, "run-windowed-noborder.exe"), None)):
            name = os.path.basename(launcher)
            with self.subTest(launcher=name):
                self.assertEqual(self.page.open_launcher(launcher), "")
                self.assertEqual(self.page.fields(), dict(
                    shown_settings(launcher), **{"file-name": name[:-len(".exe")]}))
                self.assertEqual(self.page.verdicts(),
                                 [["genuine", "\u2713", "Genuine", tool_verdict(launcher)]])
                self.assertSaves(self.page, name[:-len(".exe")] + ".exe",
                                 saved or read(launcher))
                self.page.set("options", "-changed")
                self.assertSaves(self.page, None, stamped_from(launcher, options="-changed"))

    def test_a_dropped_launcher_is_opened_and_a_dropped_picture_taken(self):
        launcher = os.path.join(FOLDER, "run-fullscreen.exe")
        self.page.drop_file("dropped.exe", read(launcher), "open-launcher-state")
        self.assertEqual(self.page.fields(),
                         dict(shown_settings(launcher), **{"file-name": "dropped"}))
        self.assertSaves(self.page, "dropped.exe", read(launcher))
        picture = picture_file("dropped.png", logo(50, 70))
        self.page.drop_file("dropped.png", read(picture), "picture-state")
        self.assertEqual(self.page.text("picture-error"), "")
        self.assertSaves(self.page, "dropped.exe", stamped_from(launcher, icon=picture))

    def test_a_changed_launcher_is_refused_and_changes_nothing(self):
        signer = Signer(os.path.join(WORK, "signer"))
        self.page.set("options", "-kept")
        expected = stamped_by_tool(tool_settings({"options": "-kept"}))
        for index, (case, data, words) in enumerate(changed_launchers(BASE, signer, WORK)):
            name = f"changed-{index}.exe"
            path = write(os.path.join(WORK, name), data)
            with self.subTest(case=case):
                error = self.page.open_launcher(path)
                self.assertEqual(error, source_refusal(name))
                self.assertRegex(error, words)
                self.assertEqual(self.page.fields(), dict(DEFAULTS, options="-kept"))
                self.assertEqual(self.page.verdicts(),
                                 [["not-genuine", "\u2717", "Not genuine", error]])
                self.assertSaves(self.page, None, expected)

    def test_pictures_at_1280_and_390_pixels(self):
        """The page with a pack opened, its verdicts and the three ways to
        start, saved at 1280 and 390 pixels to look at: no option breaks
        across lines, and nothing scrolls sideways."""
        page = self.page
        folder = os.path.join(WORK, "pictures")
        pack = write(os.path.join(folder, "three.zip"),
                     tool_pack(folder, stamped_rows(preset_rows())))
        self.assertEqual(page.open_launcher(pack), "")
        self.assertEqual([kind for kind, *_ in page.verdicts()], ["genuine"] * 3)
        options = "-game tf -novid -windowed -noborder"
        page.fill({"file-name": "run-tf2", "program": "tf_win64.exe", "options": options})
        page.click("pack-three")
        words = [word for word in options.split() + ["-fullscreen"] if word.startswith("-")]
        engine = type(self).__name__.removesuffix("Test").lower()
        try:
            for width in (1280, 390):
                with self.subTest(width=width):
                    page.set_width(width)
                    page.picture(os.path.join(WORK, f"launcher-maker-{engine}-{width}.png"))
                    # Every ninth width, which keeps the slower engines quick.
                    broken = [found for selector in OPTION_PLACES
                              for found in page.script(BROKEN_OPTIONS, selector, words, 9)]
                    self.assertEqual(broken, [])
                    self.assertLessEqual(page.script(
                        "return document.documentElement.scrollWidth - "
                        "document.documentElement.clientWidth"), 0, "no sideways scrolling")
        finally:
            page.set_width(WINDOW[0])

    def test_the_page_in_another_language(self):
        language, browser_languages = OTHER_LANGUAGE
        page = self.engine(f"{type(self).__name__}-{language}", browser_languages)
        try:
            # It starts in the browser's language.
            self.assertEqual([page.language(), page.value("language")], [language, language])
            self.assertEqual(page.text("status"), page_text(language, "status.ready"))
            self.assertEqual(page.label("options"), page_text(language, "options.label"))
            self.assertEqual(page.script("return document.title"), page_text(language, "title"))
            # A refusal in the command line's words in that language, with
            # the field named by its label.
            page.set("version", "1.2.3")
            self.assertEqual(page.text("version-error"), tool_refusal(
                "version", "1.2.3", language).replace("--version", page.label("version"), 1))
            page.set("version", DEFAULTS["version"])
            # The same bytes as in English.
            picture = picture_file("flag.png", logo(64, 40))
            self.assertEqual(page.give_picture(picture), "")
            page.set("description", "Run TF2")
            expected = stamped_by_tool(tool_settings({"description": "Run TF2"}), picture)
            self.assertSaves(page, "run-css.exe", expected)
            # And back in English, at once, the form and the picture kept.
            page.choose_language("en")
            self.assertEqual(page.text("status"), page_text("en", "status.ready"))
            self.assertIn("flag.png", page.text("picture-state"))
            self.assertSaves(page, "run-css.exe", expected)
        finally:
            page.close()


class ChromiumTest(PageRows, unittest.TestCase):
    engine = ChromiumPage


class FirefoxTest(PageRows, unittest.TestCase):
    engine = FirefoxPage


class WebKitTest(PageRows, unittest.TestCase):
    engine = WebKitPage


if __name__ == "__main__":
    unittest.main(verbosity=2)
