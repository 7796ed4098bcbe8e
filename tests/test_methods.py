#!/usr/bin/env python3
"""Prints CLASS.METHOD, one a line, for every test method of the given
unittest classes of a script, as unittest would find them, including those
that the classes inherit from other classes of the script. Reads the script
without running it, since the checks read their settings as they load.

Usage: test_methods.py SCRIPT CLASS...
"""

import ast
import sys


def main(script, names):
    with open(script, encoding="utf-8") as source:
        tree = ast.parse(source.read(), script)
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}

    def methods(name):
        if name not in classes:
            raise SystemExit(f"{script}: no class {name}")
        found = []
        for base in classes[name].bases:
            base_name = ast.unparse(base)
            if base_name in ("unittest.TestCase", "TestCase"):
                continue
            if base_name not in classes:
                # Methods of a class from elsewhere cannot be listed here.
                raise SystemExit(f"{script}: {name} derives from {base_name}, not of this script")
            found += [method for method in methods(base_name) if method not in found]
        for node in classes[name].body:
            if (isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef))
                    and node.name.startswith("test") and node.name not in found):
                found.append(node.name)
        return found

    for name in names:
        listed = methods(name)
        if not listed:
            raise SystemExit(f"{script}: {name} has no test methods")
        for method in listed:
            print(f"{name}.{method}")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    main(sys.argv[1], sys.argv[2:])
