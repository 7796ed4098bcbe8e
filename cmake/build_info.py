#!/usr/bin/env python3
"""Writes the head of BUILDINFO: what the release was made from and with.

  build_info.py OUTPUT --source FOLDER --maker NAME --release-time TIME
                [--source-commit COMMIT --source-changes yes|no]
                --cxx MINGW-G++ --cmake CMAKE --node NODE --msgfmt MSGFMT
                --zip ZIP --stb-header stb_image.h --page-scripts FOLDER

Plain "name: value" lines, the same for every build of the same source with
the same tools, whatever the build folder, the clock or the machine's
language:

  source-commit       the checked-out commit, or "not a git checkout"
  source-changes      whether the checkout differed from that commit
  SOURCE_DATE_EPOCH   the time every file of the archive carries
  maker-name          MAKER_NAME, written into every launcher
  and the exact version of every tool that decides the bytes, each with
  the Debian package that holds it when dpkg knows it.

A source that is no git checkout of its own (an unpacked copy) is described
by --source-commit and --source-changes when given. OUTPUT is rewritten only
when its text changes, so that an unchanged build packs nothing again. The
tools run with LC_ALL=C: their version lines are read as text.
"""

import argparse
import os
import re
import subprocess
import sys

ENGLISH = dict(os.environ, LC_ALL="C", LANGUAGE="")


def run(command, cwd=None):
    """The command's standard output, or None when it cannot run or fails."""
    try:
        done = subprocess.run(command, cwd=cwd, env=ENGLISH, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, errors="replace", check=False)
    except OSError:
        return None
    return done.stdout if done.returncode == 0 else None


def first_line(command, pattern=None):
    output = run(command) or ""
    for line in output.splitlines():
        if pattern is None or re.search(pattern, line):
            return line.strip()
    return "not found"


def source_lines(source, commit, changes):
    if not commit:
        top = run(["git", "rev-parse", "--show-toplevel"], cwd=source)
        if top and os.path.realpath(top.strip()) == os.path.realpath(source):
            commit = (run(["git", "rev-parse", "--verify", "HEAD"], cwd=source) or "").strip()
            # No index lock: a git command of the user may run at the same time.
            status = run(["git", "--no-optional-locks", "status", "--porcelain=v1",
                          "--untracked-files=normal"], cwd=source)
            if commit and status is not None:
                changes = "yes" if status.strip() else "no"
    if not commit:
        commit, changes = "not a git checkout", "not known"
    return [("source-commit", commit), ("source-changes", changes or "not known")]


def release_epoch(release_time):
    output = run(["date", "-u", "-d", release_time, "+%s"])
    if output is None:
        sys.exit(f"build_info.py: date cannot read the release time {release_time!r}")
    return output.strip()


def emscripten_setting(name):
    return (run(["em-config", name]) or "").strip()


def mingw_runtime(cxx):
    macros = run([cxx, "-E", "-dM", "-x", "c++", "-include", "_mingw.h", "/dev/null"]) or ""
    parts = [re.search(rf"#define __MINGW64_VERSION_{part} (\d+)", macros)
             for part in ("MAJOR", "MINOR", "BUGFIX")]
    if not all(parts):
        return "not found"
    return "mingw-w64 " + ".".join(part.group(1) for part in parts)


def tools(arguments):
    """[(name, version line, file whose Debian package to name)]"""
    import polib
    cxx = arguments.cxx
    linker = (run([cxx, "-print-prog-name=ld"]) or "ld").strip()
    runtime_library = (run([cxx, "-print-file-name=libkernel32.a"]) or "").strip()
    llvm = emscripten_setting("LLVM_ROOT")
    clang_suffix = emscripten_setting("CLANG_ADD_VERSION")
    llvm_suffix = emscripten_setting("LLVM_ADD_VERSION")
    clang = os.path.join(llvm, f"clang++-{clang_suffix}" if clang_suffix else "clang++")
    wasm_ld = os.path.join(llvm, f"wasm-ld-{llvm_suffix}" if llvm_suffix else "wasm-ld")
    wasm_opt = os.path.join(emscripten_setting("BINARYEN_ROOT"), "bin", "wasm-opt")
    em_compiler = run(["sh", "-c", "command -v em++"]) or "em++"
    # em++ -v names the clang that it runs, as it runs it.
    em_verbose = subprocess.run(["em++", "-v"], env=ENGLISH, capture_output=True, text=True,
                                errors="replace", check=False, stdin=subprocess.DEVNULL)
    clang_version = next((line.strip() for line in em_verbose.stderr.splitlines()
                          if "clang version" in line), "not found")
    return [
        ("mingw-w64-g++", first_line([cxx, "--version"]), cxx),
        ("mingw-w64-binutils", first_line([linker, "--version"]), linker),
        ("mingw-w64-runtime", mingw_runtime(cxx), runtime_library),
        ("emscripten", first_line(["em++", "--version"]), em_compiler.strip()),
        ("emscripten-clang", clang_version, clang),
        ("emscripten-wasm-ld", first_line([wasm_ld, "--version"]), wasm_ld),
        ("binaryen", first_line([wasm_opt, "--version"]), wasm_opt),
        ("cmake", first_line([arguments.cmake, "--version"]), arguments.cmake),
        ("python", "Python " + sys.version.split()[0], sys.executable),
        ("polib", "polib " + polib.__version__, polib.__file__),
        ("gettext", first_line([arguments.msgfmt, "--version"]), arguments.msgfmt),
        ("stb", "headers without a version of their own", arguments.stb_header),
        ("node", "node " + first_line([arguments.node, "--version"]), arguments.node),
        ("zip", re.sub(r"^This is |, by Info-ZIP\.$", "",
                       first_line([arguments.zip, "-v"], r"^This is Zip ")), arguments.zip),
    ]


def debian_packages(paths):
    """{path: "package version"} for the paths that dpkg knows."""
    real = {path: os.path.realpath(path) for path in paths if path}
    output = run(["dpkg-query", "-S", "--", *sorted(set(real.values()))]) or ""
    owners = {}
    for line in output.splitlines():
        package, _, path = line.partition(": ")
        if package and "," not in package and path:
            owners[path] = package
    if not owners:
        return {}
    versions = {}
    listing = run(["dpkg-query", "-W", "-f=${binary:Package} ${Version}\\n",
                   "--", *sorted(set(owners.values()))]) or ""
    for line in listing.splitlines():
        package, _, version = line.partition(" ")
        versions[package] = version
        versions[package.split(":")[0]] = version
    return {path: f"{owners[where]} {versions[owners[where]]}"
            for path, where in real.items() if owners.get(where) in versions}


def npm_packages(folder):
    """The packages that the page's build scripts import from npm: none while
    they use node's own modules alone."""
    found = set()
    for name in sorted(os.listdir(folder)):
        if name.endswith((".mjs", ".js")):
            with open(os.path.join(folder, name), encoding="utf-8") as script:
                for specifier in re.findall(r"""\bfrom\s+["']([^"']+)["']""", script.read()):
                    if not specifier.startswith(("node:", ".", "/")):
                        found.add(specifier)
    return ", ".join(sorted(found)) or "none"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    for option in ("source", "maker", "release-time", "cxx", "cmake", "node", "msgfmt", "zip",
                   "stb-header", "page-scripts"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--source-commit", default="")
    parser.add_argument("--source-changes", default="")
    arguments = parser.parse_args()
    if arguments.source_changes not in ("", "yes", "no"):
        sys.exit("build_info.py: --source-changes takes yes or no")

    lines = source_lines(arguments.source, arguments.source_commit, arguments.source_changes)
    lines.append(("SOURCE_DATE_EPOCH", release_epoch(arguments.release_time)))
    lines.append(("maker-name", arguments.maker))
    found = tools(arguments)
    packages = debian_packages([where for _, _, where in found])
    for name, version, where in found:
        package = packages.get(where)
        lines.append((name, f"{version} (Debian package {package})" if package else version))
    lines.append(("npm-packages", npm_packages(arguments.page_scripts)))

    text = "".join(f"{name}: {value}\n" for name, value in lines)
    try:
        with open(arguments.output, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    except OSError:
        pass
    with open(arguments.output + ".new", "w", encoding="utf-8") as new:
        new.write(text)
    os.replace(arguments.output + ".new", arguments.output)


if __name__ == "__main__":
    main()
