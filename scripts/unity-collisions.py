#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Names the helpers that module files compiled together (CORVELANE_MODULE_UNITY_BATCH) would share.

Compiled as one translation unit, the files of a folder share their anonymous namespaces, and
so do the files of a module's folders of fewer than CORVELANE_MODULE_UNITY_POOL files (the
module's pooled units; a module built with FOLDERS_APART keeps its folders apart). Two
helpers of the same name and the same parameters stop the build ("redefinition of"); two of the
same name and different parameters compile, and a call may then reach the other file's helper
without a word. This script finds both kinds in the objects of a build made file by file:

    cmake -S . -B build-apart -G Ninja -DCORVELANE_MODULE_UNITY_BATCH=1 -DCORVELANE_BUILD_TESTS=OFF \\
      -DCORVELANE_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -DNDEBUG" && cmake --build build-apart -j4
    scripts/unity-collisions.py build-apart

It reads each object's internal symbols (nm): unoptimised, every helper a file calls is there
(optimised, a helper inlined everywhere is not); a constant never stored, a type alias or a
using-declaration is not, but those stop the unit's build rather than overload. It prints one
line per name defined by more than one file of a folder or a pool, leaving out the files
cmake/unity-alone.txt already compiles on their own, and exits 1 when it prints any.
"""
import collections
import pathlib
import re
import subprocess
import sys


def alone_files(root):
    listed = set()
    for line in (root / "cmake" / "unity-alone.txt").read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            listed.add(line.split()[0])
    return listed


def helper_names(obj):
    """Names of the functions and data an object defines in an anonymous namespace."""
    out = subprocess.run(["nm", "-C", str(obj)], capture_output=True, text=True, check=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) < 3 or parts[1] not in "tdbr" or "(anonymous namespace)::" not in parts[2]:
            continue
        symbol = re.sub(r" \[clone .*", "", parts[2]).replace("(anonymous namespace)::", "@")
        declared = symbol.split("(")[0]
        if "@" not in declared or declared.startswith(("typeinfo", "vtable", "guard variable")):
            continue
        # The outermost name inside the anonymous namespace: a helper, or the class a member is of.
        name = re.sub(r"<.*", "", declared.split("@")[-1].split("::")[0])
        # With the namespace around it: a helper of another namespace's anonymous namespace is
        # hidden by, or hides, this one, and never meets it ("Data::" and "Data::TrackIndexes::").
        # A template function's name comes after its return type.
        scope = declared.rsplit("@", 1)[0].rsplit(" ", 1)[-1]
        if re.fullmatch(r"[A-Za-z_]\w*", name):
            names.add(scope.replace("@", "(anonymous namespace)::") + name)
    return names


def pool_size(build):
    """The build's CORVELANE_MODULE_UNITY_POOL (8 unless the cache says otherwise)."""
    cache = build / "CMakeCache.txt"
    if cache.exists():
        for line in cache.read_text().splitlines():
            if line.startswith("CORVELANE_MODULE_UNITY_POOL:"):
                return int(line.split("=", 1)[1])
    return 8


def folders_apart(root, module):
    """True when the module's CMakeLists.txt keeps its folders apart (FOLDERS_APART)."""
    listing = root / module / "CMakeLists.txt"
    return listing.exists() and re.search(
        rf"corvelane_module\(\s*{module}\s+FOLDERS_APART\b", listing.read_text()) is not None


def unit_of(root, build, folder, by_folder):
    """The group of units a folder's files are compiled in: the folder, or its module's pool."""
    module = folder.split("/", 1)[0]
    below = pool_size(build)
    if below <= 2 or folders_apart(root, module):
        return folder
    files = set()
    for sources in by_folder[folder].values():
        files |= sources
    counted = files_in_folder(build, folder)
    return f"{module} (pooled)" if max(counted, len(files)) < below else folder


def files_in_folder(build, folder):
    """The module files of a folder the build compiled on their own, listed ones left out."""
    module, _, below = folder.partition("/")
    objects = build / module / "CMakeFiles" / f"cvl_{module}.dir" / below
    listed = alone_files(pathlib.Path(__file__).resolve().parent.parent)
    return sum(1 for obj in objects.glob("*.cpp.o")
               if f"{folder}/{obj.name[:-len('.cpp.o')]}.cpp" not in listed)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = pathlib.Path(__file__).resolve().parent.parent
    build = pathlib.Path(sys.argv[1]).resolve()
    listed = alone_files(root)
    by_folder = collections.defaultdict(lambda: collections.defaultdict(set))
    pattern = re.compile(r"^(?P<module>[a-z]+)/CMakeFiles/cvl_(?P=module)\.dir/(?P<path>.+)\.cpp\.o$")
    for obj in sorted(build.glob("*/CMakeFiles/cvl_*.dir/**/*.cpp.o")):
        match = pattern.match(str(obj.relative_to(build)))
        if not match or match["path"].startswith("unity/"):
            continue
        source = f"{match['module']}/{match['path']}.cpp"
        if source in listed:
            continue
        folder = source.rsplit("/", 1)[0]
        for name in helper_names(obj):
            by_folder[folder][name].add(source)
    by_unit = collections.defaultdict(lambda: collections.defaultdict(set))
    for folder, names in by_folder.items():
        for name, sources in names.items():
            by_unit[unit_of(root, build, folder, by_folder)][name] |= sources
    found = 0
    for unit in sorted(by_unit):
        for name, sources in sorted(by_unit[unit].items()):
            if len(sources) > 1:
                found += 1
                print(f"{name}: {', '.join(sorted(sources))}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
