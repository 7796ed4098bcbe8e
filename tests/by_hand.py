#!/usr/bin/env python3
"""Runs one test of a configured preset by hand, as CTest runs it: with its
environment and working folder, which CTest keeps (the Python checks take
their settings from the environment), and with the tests that set up and
clean up its fixtures (the Wine prefix) around it.

  tests/by_hand.py PRESET TEST [ARGUMENT...]   runs TEST with the ARGUMENTs
                                               added to its command
  tests/by_hand.py --print PRESET TEST [ARGUMENT...]
                                               prints the command as a shell line

For a Python check the ARGUMENTs are unittest's, such as "-k remake" for the
cases whose names hold "remake". List the tests with ctest --preset PRESET -N.
"""

import json
import os
import shlex
import subprocess
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def tests_of(preset):
    done = subprocess.run(["ctest", "--preset", preset, "--show-only=json-v1"], cwd=SOURCE,
                          capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"by_hand.py: ctest --preset {preset} lists no tests; configure and build the "
                 f"preset first (cmake --preset {preset} && cmake --build --preset {preset})\n"
                 + done.stderr.strip())
    return {test["name"]: test for test in json.loads(done.stdout)["tests"]}


def property_of(test, name, default=None):
    return next((entry["value"] for entry in test.get("properties", [])
                 if entry["name"] == name), default)


def shell_line(test, arguments=()):
    environment = property_of(test, "ENVIRONMENT", [])
    folder = property_of(test, "WORKING_DIRECTORY", SOURCE)
    return (f"cd {shlex.quote(folder)} && " + " ".join(
        ["env"] + [shlex.quote(setting) for setting in environment]
        + [shlex.quote(word) for word in test["command"] + list(arguments)]))


def run(test, arguments=()):
    environment = dict(os.environ)
    environment.update(setting.split("=", 1) for setting in property_of(test, "ENVIRONMENT", []))
    return subprocess.run(test["command"] + list(arguments), env=environment, check=False,
                          cwd=property_of(test, "WORKING_DIRECTORY", SOURCE)).returncode


def main(arguments):
    printing = arguments[:1] == ["--print"]
    arguments = arguments[1:] if printing else arguments
    if len(arguments) < 2:
        sys.exit(__doc__)
    preset, name, extra = arguments[0], arguments[1], arguments[2:]
    tests = tests_of(preset)
    if name not in tests:
        sys.exit(f"by_hand.py: the preset {preset} has no test {name}; "
                 f"ctest --preset {preset} -N lists them")
    test = tests[name]
    fixtures = property_of(test, "FIXTURES_REQUIRED", [])
    setups = [other for other in tests.values()
              if set(property_of(other, "FIXTURES_SETUP", [])) & set(fixtures)]
    cleanups = [other for other in tests.values()
                if set(property_of(other, "FIXTURES_CLEANUP", [])) & set(fixtures)]
    if printing:
        for line in [shell_line(other) for other in setups] + [shell_line(test, extra)] + [
                shell_line(other) for other in cleanups]:
            print(line)
        return 0
    for setup in setups:
        if run(setup) != 0:
            sys.exit(f"by_hand.py: {setup['name']}, which {name} needs first, failed")
    try:
        return run(test, extra)
    finally:
        for cleanup in cleanups:
            run(cleanup)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
