#!/usr/bin/env python3
"""Times the launcher maker page in headless Chromium against the host tool.

  page_time.py PAGE STAMP-TOOL BASE.exe WORK-FOLDER [ROUNDS]

- ready: from the start of the page's navigation to the page's own
  "maker-ready" mark (the core compiled and started, the base launcher read,
  the form filled and the first preview drawn), over ROUNDS reloads, and for
  the first open in a fresh browser;
- picture: one 1024 x 1024 PNG taken as the icon in the page (the page's
  "maker-picture" measure: the file read, the eight images made by the core,
  the launcher stamped and read back, the preview drawn), against the host
  stamp-launcher making a launcher with the same picture (the whole process,
  start to exit).

Prints the median and the spread of each; the figures in docs/figures.md
come from 21 rounds.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageDraw
from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait


def start_browser(profile):
    options = Options()
    for argument in ("--headless=new", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", f"--user-data-dir={profile}"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def wait(driver, script, what):
    WebDriverWait(driver, 60, poll_frequency=0.01).until(
        lambda _: driver.execute_script(script), what)


def ready_time(driver):
    wait(driver, "return document.documentElement.dataset.state !== 'loading'", "ready")
    return driver.execute_script(
        "return performance.getEntriesByName('maker-ready')[0].startTime")


def large_picture(path):
    """A logo of 1024 pixels a side: a gradient, soft shapes, transparency."""
    side = 1024
    image = Image.new("RGBA", (side, side))
    pixels = image.load()
    for y in range(side):
        for x in range(side):
            pixels[x, y] = (x // 4, 80 + y // 8, 255 - x // 4, 255 if x + y < 1800 else 0)
    draw = ImageDraw.Draw(image)
    draw.ellipse((200, 200, 824, 824), fill=(250, 170, 30, 255))
    draw.rectangle((100, 100, 400, 300), fill=(20, 20, 20, 160))
    image.save(path)


def spread(values):
    return f"{statistics.median(values):8.1f} ms  ({min(values):.1f} to {max(values):.1f})"


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    page, tool, base, work = (os.path.abspath(word) for word in sys.argv[1:5])
    rounds = int(sys.argv[5]) if len(sys.argv) == 6 else 21
    os.makedirs(work, exist_ok=True)
    pictures = [os.path.join(work, f"large-{index}.png") for index in range(2)]
    for path in pictures:
        large_picture(path)

    driver = start_browser(tempfile.mkdtemp(dir=work))
    try:
        driver.get("file://" + page)
        first = ready_time(driver)
        ready = []
        for _ in range(rounds):
            driver.refresh()
            ready.append(ready_time(driver))
        in_page = []
        for index in range(rounds):
            # Two files of the same picture in turn, so that each is new.
            path = pictures[index % 2]
            driver.find_element(By.ID, "picture").send_keys(path)
            wait(driver, f"return document.getElementById('picture-state').textContent"
                 f" === 'Icon: made from {os.path.basename(path)}.'", "the picture is taken")
            in_page.append(driver.execute_script(
                "const all = performance.getEntriesByName('maker-picture');"
                "return all[all.length - 1].duration"))
    finally:
        driver.quit()

    by_tool = []
    for index in range(rounds):
        target = os.path.join(work, f"tool-{index}.exe")
        started = time.perf_counter()
        subprocess.run([tool, base, target, "--icon", pictures[index % 2]], check=True)
        by_tool.append(1000 * (time.perf_counter() - started))
        os.remove(target)

    print(f"first open, fresh browser    {first:8.1f} ms")
    print(f"open to ready, {rounds} reloads  {spread(ready)}")
    print(f"1024 px PNG, in the page     {spread(in_page)}")
    print(f"1024 px PNG, host tool       {spread(by_tool)}")


if __name__ == "__main__":
    main()
