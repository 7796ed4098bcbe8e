#!/usr/bin/env python3
"""Times making a pack of three launchers in the launcher maker page, in
headless Chromium, against the host tool, and gives the packs' sizes.

  pack_time.py PAGE STAMP-TOOL BASE.exe WORK-FOLDER [ROUNDS]

- in the page: from a press of "The three ways to start" to the three
  launchers stamped with a 1024 x 1024 picture's icon, packed with their
  READMEs and shown (the page's own "maker-pack" measure), with the README
  in English alone and in every language;
- host tool: the three launchers stamped with the same picture and packed
  by stamp-launcher --pack (four processes, start to exit), the same two
  ways. Each of its stamps makes the icon's images from the picture again,
  which the page does once, when the picture is chosen (page_time.py times
  that);
- the sizes of the zips that the page saved.

Prints the median and the spread of each time.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_time import large_picture, spread, start_browser, wait  # noqa: E402

# The three ways to start the page's first launcher, as the page fills them.
WAYS = [("run-css", "-game cstrike -appid 240", "Run CSS"),
        ("run-css-fullscreen", "-game cstrike -appid 240 -fullscreen", "Run CSS, full screen"),
        ("run-css-windowed-noborder", "-game cstrike -appid 240 -windowed -noborder",
         "Run CSS, windowed without border")]


def in_page(driver, rounds):
    """The page's times for rounds presses of the preset."""
    times = []
    for _ in range(rounds):
        driver.find_element(By.ID, "pack-three").click()
        times.append(driver.execute_script(
            "const all = performance.getEntriesByName('maker-pack');"
            "return all[all.length - 1].duration"))
    return times


def pack_size(driver):
    """The size of the pack that the page made last, as it would save it."""
    return driver.execute_script(
        "const button = document.getElementById('pack-download');"
        "if (button.disabled) return -1;"
        "let size = -1;"
        "const original = URL.createObjectURL;"
        "URL.createObjectURL = (blob) => { size = blob.size; return original(blob); };"
        "const click = HTMLAnchorElement.prototype.click;"
        "HTMLAnchorElement.prototype.click = () => {};"
        "button.click();"
        "URL.createObjectURL = original;"
        "HTMLAnchorElement.prototype.click = click;"
        "return size;")


def by_tool(tool, base, picture, work, tags, rounds):
    times = []
    for index in range(rounds):
        started = time.perf_counter()
        launchers = []
        for name, options, description in WAYS:
            target = os.path.join(work, f"{name}.exe")
            subprocess.run([tool, base, target, "--icon", picture, "--options", options,
                            "--description", description], check=True)
            launchers.append(target)
        arguments = [tool, "--pack", os.path.join(work, f"pack-{index}.zip"), *launchers]
        for tag in tags:
            arguments += ["--readme", tag]
        subprocess.run(arguments, check=True)
        times.append(1000 * (time.perf_counter() - started))
        for path in [*launchers, os.path.join(work, f"pack-{index}.zip")]:
            os.remove(path)
    return times


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    page, tool, base, work = (os.path.abspath(word) for word in sys.argv[1:5])
    rounds = int(sys.argv[5]) if len(sys.argv) == 6 else 21
    os.makedirs(work, exist_ok=True)
    picture = os.path.join(work, "large.png")
    large_picture(picture)

    driver = start_browser(tempfile.mkdtemp(dir=work))
    try:
        driver.get("file://" + page)
        wait(driver, "return document.documentElement.dataset.state === 'ready'", "ready")
        driver.find_element(By.ID, "picture").send_keys(picture)
        wait(driver, "return document.getElementById('picture-state').textContent"
             " === 'Icon: made from large.png.'", "the picture is taken")
        english, english_size = in_page(driver, rounds), pack_size(driver)
        tags = driver.execute_script(
            "return [...document.querySelectorAll('#pack-languages input')]"
            ".map((box) => box.value).filter((tag) => tag !== 'en')")
        for box in driver.find_elements(By.CSS_SELECTOR, "#pack-languages input"):
            if not box.is_selected():
                box.click()
        every, every_size = in_page(driver, rounds), pack_size(driver)
    finally:
        driver.quit()

    tool_english = by_tool(tool, base, picture, work, [], rounds)
    tool_every = by_tool(tool, base, picture, work, tags, rounds)
    print(f"3 launchers, README in en, in the page          {spread(english)}")
    print(f"3 launchers, README in en, host tool            {spread(tool_english)}")
    print(f"3 launchers, README in {len(tags) + 1} languages, in the page {spread(every)}")
    print(f"3 launchers, README in {len(tags) + 1} languages, host tool   {spread(tool_every)}")
    print(f"pack size, README in en            {english_size:9d} bytes")
    print(f"pack size, README in {len(tags) + 1} languages  {every_size:9d} bytes")
    if min(english_size, every_size) <= 0:
        sys.exit("the page made no pack")


if __name__ == "__main__":
    main()
