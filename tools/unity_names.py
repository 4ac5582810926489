#!/usr/bin/env python3
"""Lists file-local names that two of the plug-in's sources share.

The unity build (cmake/Unity.cmake) compiles the plug-in's sources sixteen to a unit, so two
files whose file-local helpers (in an anonymous namespace, or static at file scope) or macros
have the same name fail to compile, or quietly use the other file's one, once they land in the
same unit. Which files share a unit changes whenever a file is added, so every such pair counts.

Usage: tools/unity_names.py [source root]    (needs universal-ctags; exit status 1 when it
finds a shared name)
"""
import json
import re
import os
import subprocess
import sys
from collections import defaultdict

# The folders CMakeLists.txt batches into the plug-in target, less the DSP library's.
FOLDERS = ["core", "processor", "rulp", "editor", "presets", "standalone"]
EXCLUDED = ("processor/dsp/", "rulp/")
# ctags' kinds of declarations ("name": a using-declaration).
# Files that include Windows' headers stay out of the units (the same pattern as in Unity.cmake).
WINDOWS_HEADERS = re.compile(
    r"#[ \t]*include[ \t]*[<\"]([A-Za-z/]*Windows\.h|windows\.h|shlobj\.h|shellapi\.h|mmsystem\.h)")
KINDS = {"function", "variable", "class", "struct", "union", "enum", "typedef", "macro",
         "prototype", "enumerator", "name"}


def sources(root):
    for folder in FOLDERS:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                path = os.path.relpath(os.path.join(dirpath, name), root)
                if name.endswith(".cpp") and not path.startswith(EXCLUDED):
                    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                        if not WINDOWS_HEADERS.search(f.read()):
                            yield path


def file_local_names(root, path):
    """(enclosing namespaces, name, kind) of each name the file keeps to itself."""
    out = subprocess.run(
        ["ctags", "--output-format=json", "--languages=C++", "--kinds-C++=+pN",
         "--fields=+KZpE", "--fields-C++=+{properties}", "-o", "-", path],
        cwd=root, capture_output=True, text=True, check=True).stdout
    tags = [json.loads(line) for line in out.splitlines()]
    tags = [t for t in tags if t.get("_type") == "tag" and not t["name"].startswith("__anon")]
    scoped_enums = {t.get("scope", "") + "::" + t["name"] for t in tags
                    if t["kind"] == "enum" and "scopedenum" in t.get("properties", "")}
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        text = f.read()
    names = set()
    for tag in tags:
        if tag["kind"] not in KINDS:
            continue
        scope = tag.get("scope", "")
        scope_kind = tag.get("scopeKind", "")
        if tag["kind"] == "enumerator" and scope_kind == "enum" and scope not in scoped_enums:
            # An unscoped enum's values belong to the scope around the enum.
            scope = scope.rpartition("::")[0]
            scope_kind = "namespace" if scope else ""
        parts = scope.split("::") if scope else []
        anonymous = [i for i, p in enumerate(parts) if p.startswith("__anon")]
        if tag["kind"] == "macro":
            # A macro reaches the files after it in the unit unless the file undefines it.
            if not re.search(r"#\s*undef\s+" + re.escape(tag["name"]) + r"\b", text):
                names.add(("", tag["name"], "macro"))
        elif anonymous and scope_kind == "namespace" and anonymous[-1] == len(parts) - 1:
            # Declared directly in an anonymous namespace: keyed by the named namespaces
            # around it, where a same-named one from another file would meet it.
            enclosing = "::".join(p for p in parts if not p.startswith("__anon"))
            names.add((enclosing, tag["name"], tag["kind"]))
        elif "static" in tag.get("properties", "") and scope_kind in ("", "namespace") \
                and not anonymous:
            names.add((scope, tag["name"], tag["kind"]))
    # Namespace aliases may repeat, but only for the same namespace.
    for alias, target in re.findall(r"^namespace\s+(\w+)\s*=\s*([\w:]+)\s*;", text, re.M):
        names.add(("", alias, "namespace alias of " + target))
    return names


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    where = defaultdict(set)
    kinds = defaultdict(set)
    files = 0
    for path in sources(root):
        files += 1
        for enclosing, name, kind in file_local_names(root, path):
            where[(enclosing, name)].add(path)
            kinds[(enclosing, name)].add(kind)
    if files == 0 or not where:
        print(f"no plug-in sources with file-local names below {os.path.abspath(root)}", file=sys.stderr)
        return 2
    shared = {key: files for key, files in where.items() if len(files) > 1
              and not (len(kinds[key]) == 1 and next(iter(kinds[key])).startswith("namespace alias"))}
    for (enclosing, name), files in sorted(shared.items()):
        print(f"{enclosing + '::' if enclosing else ''}{name}: {', '.join(sorted(files))}")
    return 1 if shared else 0


if __name__ == "__main__":
    sys.exit(main())
