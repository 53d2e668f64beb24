#!/usr/bin/env python3
"""Checks the layering of the libraries (run by `make test`).

1. Include direction: a library's code includes only its own headers, those of the libraries it
   builds on (USES) and the upward seams named in SEAMS. A file belongs to the library of the
   longest folder prefix that matches its path (core/common/registry is `registry`, not `core`).
2. Build lists: each CMakeLists.txt of a library folder adds its sources to that folder's
   library and names every source file of the folder; each test folder's CMakeLists.txt names
   every test, helper and catalog file in it, under the library of the folder it mirrors; fuzz/
   and bench/ name their targets (nothing is globbed, so a file left out of the list would
   silently not be built or run); the folders given to veltran_library are the table's.

Prints each fault with the rule it breaks; exits 1 when there is one.
"""

import os
import re
import sys

# library: (folders, libraries whose headers it may include)
LIBRARIES = {
    "core": (
        [
            "core/common",
            "core/common/unix",
            "core/common/time",
            "core/common/resource",
            "core/include/file",
            "core/file",
            "core/file/unix",
            "core/xml",
            "core/linex",
            "enterprise/common/strings",
            "enterprise/common/child_process",
            "enterprise/common/file_utils",
            "enterprise/serialize",
            "logging/include",
        ],
        [],
    ),
    "textfmt": (["processor", "processor/format", "text_format"], ["core"]),
    # por for its one message helper.
    "registry": (["core/common/registry", "enterprise/common/settings"], ["core", "por"]),
    "por": (["enterprise/common/por"], ["core"]),
    "engine": (["linux_install/engine"], ["core", "textfmt", "registry"]),
    "registration": (
        [
            "linux_install/registration",
            "enterprise/common/http",
            "enterprise/tools/register_agent",
            "enterprise/msp/nimbrel_api",
            "enterprise/zvs/zvs_helpers",
        ],
        ["core", "textfmt", "registry", "engine"],
    ),
    "driver": (
        ["linux_install/driver", "enterprise/tools/upgrade/client"],
        [
            "core",
            "textfmt",
            "registry",
            "por",
            "engine",
            "registration",
            "scheduler",
            "driver_services",
        ],
    ),
    # The driver's services that need nothing else of the driver; the engine's and the
    # registration's tests link them with the test library that supplies the others.
    "driver_services": (
        ["linux_install/driver/services", "enterprise/installer/resource_temp_dir"],
        ["core", "textfmt", "registry", "engine", "driver"],
    ),
    "scheduler": (["schedule/linux/lib"], ["core", "registry", "smbbrowse"]),
    # The share browser and its stream sockets (core/linex/smb_supp lies inside core/linex).
    "smbbrowse": (["core/linex/smb_supp", "core/linex/smb_supp/impl"], ["core"]),
}

# Upward includes, each named: (library that includes, header of a higher library). The driver
# services that the engine and registration call are declared in linux_install/driver and named
# here one by one as they are added.
SEAMS = [
    ("core", "processor/string.h"),  # header-only string type the core's error texts use
    ("engine", "linux_install/driver/engine_services.h"),
    ("engine", "linux_install/driver/newt_functions.h"),
    ("registration", "linux_install/driver/engine_services.h"),
    ("registration", "linux_install/driver/newt_functions.h"),
    ("registration", "linux_install/driver/registration_services.h"),
]

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')

FOLDER_OF = {folder: library for library, (folders, _) in LIBRARIES.items() for folder in folders}


def library_of(path):
    """The library of a repository path, by the longest matching folder prefix, or None."""
    best = None
    for folder, library in FOLDER_OF.items():
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best[0]):
                best = (folder, library)
    return best[1] if best else None


def allowed(library):
    return [library] + LIBRARIES[library][1]


def describe(library):
    others = LIBRARIES[library][1]
    seams = [header for user, header in SEAMS if user == library]
    rule = f"{library} may include only its own headers"
    if others:
        rule += " and those of " + ", ".join(others)
    if seams:
        rule += " (seams: " + ", ".join(seams) + ")"
    return rule


def includes(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def check_includes(root, files, faults):
    for user, header in SEAMS:
        owner = library_of(header)
        if not os.path.isfile(os.path.join(root, header)) or owner is None or owner == user:
            faults.append(f"seam ({user}, {header}): the header must exist in the folder of "
                          "another library")
    for path in files:
        library = library_of(path)
        if library is None or not path.endswith(SOURCE_SUFFIXES):
            continue
        # A seam header stands inside its includers: what it includes must be allowed to them.
        includers = [library] + [user for user, header in SEAMS if header == path]
        for number, target in includes(root, path):
            if not os.path.isfile(os.path.join(root, target)):
                faults.append(f'{path}:{number}: #include "{target}": no such file from the '
                              "repository root (includes are written from the root)")
                continue
            owner = library_of(target)
            for user in includers:
                if owner in allowed(user) or (user, target) in SEAMS:
                    continue
                where = f"a header of {owner}" if owner else "not a header of any library"
                via = "" if user == library else f" (seam header of {user})"
                faults.append(f'{path}:{number}: #include "{target}" is {where}{via}: '
                              f"{describe(user)}")


def words(text):
    return set(re.findall(r"[\w./+-]+", text))


def check_build_lists(root, files, faults):
    folders = {}
    for path in files:
        folders.setdefault(os.path.dirname(path), []).append(os.path.basename(path))
    for folder, names in sorted(folders.items()):
        lists = os.path.join(root, folder, "CMakeLists.txt")
        library = library_of(folder)
        if library is not None:
            sources = [n for n in names if n.endswith((".c", ".cc", ".cpp"))]
        elif folder == "tests" or folder.startswith("tests/"):
            sources = [n for n in names if n.endswith(("_test.cpp", "_helper.cpp"))]
            data = folders.get(folder + "/data", [])
            sources += ["data/" + n for n in data if n.endswith(".msgtxt")]
        elif folder in ("fuzz", "bench"):
            sources = [n for n in names if n.endswith(("_fuzz.cpp", "_bench.cpp"))]
        else:
            continue
        if not sources:
            continue
        if not os.path.isfile(lists):
            faults.append(f"{folder}: has {', '.join(sorted(sources))} but no CMakeLists.txt "
                          "naming them")
            continue
        with open(lists, encoding="utf-8") as f:
            text = f.read()
        listed = words(text)
        for name in sorted(sources):
            if name not in listed:
                faults.append(f"{folder}/{name}: not named in {folder}/CMakeLists.txt")
        if library is not None:
            calls = re.findall(r"target_sources\s*\(\s*(\w+)", text)
        else:
            library = library_of(folder[len("tests/"):]) if folder.startswith("tests/") else None
            calls = re.findall(r"veltran_test(?:s|_helpers)\s*\(\s*(\w+)", text)
        for target in calls if library is not None else []:
            if target != library:
                faults.append(f"{folder}/CMakeLists.txt: names library {target}, but the "
                              f"folder belongs to {library}")


def check_library_folders(root, files, faults):
    """The folders given to veltran_library are the ones the table gives that library."""
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        text = re.sub(r"#.*", "", f.read())
    built = {}
    for name, folders in re.findall(r"veltran_library\s*\(\s*(\w+)([^)]*)\)", text):
        for folder in folders.split():
            built[folder] = name
            if library_of(folder) != name:
                faults.append(f"CMakeLists.txt: veltran_library({name}) builds {folder}, which "
                              f"the table gives to {library_of(folder)}")
    for path in files:
        folder = os.path.dirname(path)
        if os.path.basename(path) == "CMakeLists.txt" and library_of(folder) and \
                folder not in built:
            faults.append(f"{path}: not built: add {folder} to "
                          f"veltran_library({library_of(folder)}) in CMakeLists.txt")


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    files = []
    for top, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
        for name in names:
            files.append(os.path.relpath(os.path.join(top, name), root))
    faults = []
    check_includes(root, sorted(files), faults)
    check_build_lists(root, files, faults)
    check_library_folders(root, files, faults)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-includes: {len(faults)} fault(s); the table is in scripts/check-includes.py")
        return 1
    print("check-includes: include directions and build lists are as the table says")
    return 0


if __name__ == "__main__":
    sys.exit(main())
