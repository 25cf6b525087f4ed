#!/usr/bin/env python3
"""Two rules of the tree that no compiler checks.

  house_rules.py includes ROOT   no #include of the tree climbs out of its
                                 folder with "../": a quoted include is
                                 looked up beside the including file before
                                 the include roots, so "../console/x.h"
                                 would reach a layer the library does not
                                 link
  house_rules.py presets ROOT    every test preset of CMakePresets.json
                                 (with what it inherits) fails when it runs
                                 no test, so that a renamed suite or a
                                 filter that no longer matches cannot pass
                                 empty

Each command first checks itself on inputs that break its rule.
"""
import json
import os
import re
import sys

SOURCE_ENDINGS = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".inc")
PARENT_INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]*)[">]')


def parent_includes(lines):
    """The (line number, path) of each include that names a parent folder."""
    found = []
    for number, line in enumerate(lines, 1):
        m = PARENT_INCLUDE.match(line)
        if m and ".." in m.group(1).replace("\\", "/").split("/"):
            found.append((number, m.group(1)))
    return found


def source_files(root):
    for folder, dirs, files in os.walk(root):
        # Build trees and git's own files are not the tree's sources.
        dirs[:] = [d for d in dirs if not d.startswith(("build", ".git"))]
        for name in files:
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.join(folder, name)


def check_includes(root):
    faults = []
    count = 0
    for path in source_files(root):
        count += 1
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, included in parent_includes(f):
                faults.append(f"{os.path.relpath(path, root)}:{number}: #include \"{included}\" climbs out of its folder")
    if count == 0:
        faults.append(f"no sources found under {root}")
    return faults


def resolved_preset(presets, name, seen=()):
    """A test preset with what it inherits merged in (its own fields win)."""
    if name in seen:
        raise ValueError(f"test preset {name} inherits itself")
    preset = presets[name]
    merged = {}
    inherits = preset.get("inherits", [])
    for parent in [inherits] if isinstance(inherits, str) else inherits:
        for key, value in resolved_preset(presets, parent, seen + (name,)).items():
            merged[key] = dict(value) if isinstance(value, dict) else value
    for key, value in preset.items():
        if isinstance(value, dict) and isinstance(merged.get(key), dict):
            merged[key].update(value)
        else:
            merged[key] = value
    return merged


def preset_faults(document):
    presets = {p["name"]: p for p in document.get("testPresets", [])}
    faults = []
    for name, preset in presets.items():
        if preset.get("hidden"):
            continue
        action = resolved_preset(presets, name).get("execution", {}).get("noTestsAction")
        if action != "error":
            faults.append(f"test preset {name}: noTestsAction is {action or 'not set'}, not error")
    if not presets:
        faults.append("no test presets")
    return faults


def self_check():
    bad_lines = ['#include "../console/terminal.h"', '  #  include <a/../b.h>', '#include "dir\\..\\x.h"']
    good_lines = ['#include "console/console.h"', '#include <vector>', '// #include "../x.h" in a comment',
                  '#include "a..b.h"']
    assert len(parent_includes(bad_lines)) == len(bad_lines), parent_includes(bad_lines)
    assert parent_includes(good_lines) == [], parent_includes(good_lines)
    empty_passes = {"testPresets": [
        {"name": "base", "hidden": True, "execution": {"noTestsAction": "error"}},
        {"name": "inherits", "inherits": "base"},
        {"name": "overrides", "inherits": ["base"], "execution": {"noTestsAction": "ignore"}},
        {"name": "unset", "filter": {"include": {"name": "^Renamed\\."}}},
    ]}
    faults = preset_faults(empty_passes)
    assert [f.split(":")[0] for f in faults] == ["test preset overrides", "test preset unset"], faults


def main(argv):
    if len(argv) != 3 or argv[1] not in ("includes", "presets"):
        print(__doc__, file=sys.stderr)
        return 2
    self_check()
    root = argv[2]
    if argv[1] == "includes":
        faults = check_includes(root)
    else:
        with open(os.path.join(root, "CMakePresets.json"), encoding="utf-8") as f:
            faults = preset_faults(json.load(f))
    for fault in faults:
        print("FAIL:", fault)
    if not faults:
        print(f"ok: {argv[1]}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
