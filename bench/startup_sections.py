#!/usr/bin/python3
"""Writes Host/StartupSections.txt: the code a short orvane command runs, in
the order the linker lays it out first.

  bench/startup_sections.py [build/gcc/bin/orvane]

A small preview touches a few hundred functions spread over megabytes of
code (ours, ICU's, the C++ runtime's, libarchive's), and every 64 KiB of
code it touches first costs a page fault. Laid out together, they take a
handful. The build compiles every function into a section of its own and
links orvane with gold, which takes this file as --section-ordering-file;
a function missing from it (new code) only lands elsewhere, so a stale file
costs time, never correctness.

Runs the commands below under callgrind (valgrind) and lists the functions
of orvane they execute, sorted (the order inside the group matters little;
sorted, the file changes only where the code did). Run it after changes to
the start-up or preview paths and commit the file.
"""
import os
import re
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUT = os.path.join(HERE, "..", "Host", "StartupSections.txt")


def workloads(folder):
    sys.path.insert(0, HERE)
    from compare_processes import json_document, ordinary_markdown  # the same inputs as the comparisons
    small = os.path.join(folder, "small.md")
    with open(small, "w") as f:
        f.write(ordinary_markdown(64 * 1024))
    archive = os.path.join(folder, "entries.zip")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(200):
            z.writestr(f"folder-{i % 5}/file-{i}.txt", "entry\n")
    document = os.path.join(folder, "records.json")
    with open(document, "w") as f:
        f.write(json_document(64 * 1024))
    return [["--version"], ["preview", "--raw", small], ["preview", "--raw", archive],
            ["preview", "--raw", document]]


def functions(profile, executable):
    """The functions of `executable` in a callgrind profile, in file order."""
    objects, names, current, found = {}, {}, None, []
    for line in open(profile, errors="replace"):
        match = re.match(r"^(ob|fn|cob|cfn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if not match:
            continue
        kind, index, name = match.groups()
        if kind in ("ob", "cob"):
            if name:
                objects[index] = name
            if kind == "ob":
                current = objects.get(index)
        else:
            if name:
                names[index] = name
            if kind == "fn" and current == executable:
                found.append(names[index])
    return found


def sections(name):
    """The sections GCC may put `name` in; a complete-object constructor or
    destructor shares the base object's."""
    variants = [name]
    for complete, base in (("C1E", "C2E"), ("C1I", "C2I"), ("D1E", "D2E"), ("D0E", "D2E")):
        if complete in name:
            variants.append(name.replace(complete, base, 1))
    return [prefix + variant for variant in variants for prefix in (".text.", ".text.startup.", ".text.hot.")]


def main():
    executable = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "gcc", "bin", "orvane"))
    found = set()
    with tempfile.TemporaryDirectory(prefix="orvane-startup-") as folder:
        env = dict(os.environ)
        env.pop("TZ", None)
        for arguments in workloads(folder):
            profile = os.path.join(folder, "callgrind.out")
            subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", "--callgrind-out-file=" + profile,
                            executable] + arguments, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           env=env, cwd=folder, check=True)
            for name in functions(profile, executable):
                found.update(sections(name))
    lines = sorted(found)
    with open(OUTPUT, "w") as f:
        f.write("\n".join(lines) + "\n")
    print(f"{len(lines)} sections written to {os.path.relpath(OUTPUT)}")


if __name__ == "__main__":
    main()
