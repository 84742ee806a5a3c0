#!/usr/bin/python3
"""Whole-process previews against the outside tools, in one run.

  bench/preview_processes.py [build/gcc/bin/orvane]

Each case runs `orvane preview --raw FILE` and the outside tool that does the
same job as separate processes, several times, and reports the median wall
time and the peak memory (maximum resident set) of each:

  - an ordinary 2 MiB Markdown document against `cmark-gfm` with the same
    extensions and options (goal: at most 1.0 times);
  - a ZIP of 5,000 entries against `bsdtar -tvf` (goal: at most 1.0 times);
  - every hostile shape, up to the 12 MiB limit, that once made the parser's
    time or memory explode: each must finish within 2 s and 512 MB, rendered
    or shown as plain text with the notice. `cmark-gfm` on the same file is
    shown beside it (cut off after 10 s).
"""
import os
import resource
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

LIMIT = 12 * 1024 * 1024
RUNS = 7


def measure(arguments, timeout=None):
    """Wall seconds and peak resident MB of one process, its output discarded;
    the seconds are None when it was stopped at `timeout`. /usr/bin/time
    reports the peak: a child spawned from this (large) script would count
    the script's own memory in its peak. Wall and processor time are taken
    here, to the microsecond (the report's are in hundredths, too coarse for
    runs of tens of milliseconds); both sides carry the same /usr/bin/time."""
    with tempfile.NamedTemporaryFile("r") as report:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report.name] + arguments,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            # Killing /usr/bin/time alone would leave the measured program
            # running on: end the whole group.
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            return None, 0
        seconds = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        measure.cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        return seconds, int(report.read().split()[-1]) / 1024


def median(arguments, runs=RUNS):
    """Median wall seconds, median processor seconds and peak MB of `runs` runs."""
    samples = []
    for _ in range(runs):
        seconds, memory = measure(arguments)
        samples.append((seconds, measure.cpu, memory))
    return (statistics.median(s[0] for s in samples), statistics.median(s[1] for s in samples),
            max(s[2] for s in samples))


def compare(title, ours, theirs, goal):
    """Runs the two in turn, so that both see the same machine, and reports
    the ratios of wall time and of processor time (user and system)."""
    ours_time, ours_cpu, ours_memory = median(ours)
    their_time, their_cpu, their_memory = median(theirs)
    ratio = ours_time / their_time
    cpu_ratio = ours_cpu / their_cpu if their_cpu > 0 else float("inf")
    verdict = "ok" if ratio <= goal else "OVER"
    print(f"{title}: orvane {ours_time * 1000:.0f} ms ({ours_cpu * 1000:.0f} ms processor) {ours_memory:.0f} MB, "
          f"{os.path.basename(theirs[0])} {their_time * 1000:.0f} ms ({their_cpu * 1000:.0f} ms processor) "
          f"{their_memory:.0f} MB: ratio {ratio:.2f}, processor {cpu_ratio:.2f} (goal: at most {goal}) {verdict}")
    return ratio <= goal


def ordinary_markdown():
    parts = ["---\ntitle: Benchmark\nauthor: Orvane\n---\n"]
    size, i = 0, 0
    while size < 2 * 1024 * 1024:
        n = str(i)
        part = (f"## Section {n}: design notes\n\n"
                f"The preview reads the file, decodes it and renders a *safe* page. Each section "
                f"mentions a [reference](https://example.com/docs/{n}) and an `inline_code({n})` "
                f"call, some **strong text**, a ~~removed~~ word and \"quoted\" phrases -- it's typical.\n"
                f"A second line of the same paragraph continues the thought with ordinary words.\n\n"
                f"- first item with a [link](#section-{n})\n- second item\n  - nested item\n"
                f"- [x] a finished task\n- [ ] an open task\n\n1. step one\n2. step two\n\n"
                f"| Name | Value | Notes |\n|------|------:|-------|\n| alpha | {n} | first |\n"
                f"| beta | 2 | second |\n| gamma | 3 | third |\n\n"
                f"```cpp\nint answer(int x) {{\n  return x * {n}; // a comment\n}}\n```\n\n"
                f"> A quoted remark with _emphasis_ and a trailing note.\n\n")
        parts.append(part)
        size += len(part)
        i += 1
    return "".join(parts)


def filled(unit, size=LIMIT):
    return (unit * (size // len(unit) + 1))[:size]


def hostile_shapes():
    return {  # made one at a time, so that this script stays small
        "a- (smart dashes)": lambda: filled("a-"),
        "a. (smart periods)": lambda: filled("a."),
        "lines of one paragraph": lambda: filled("a\n"),
        "apostrophes in words": lambda: filled("a'b\n"),
        "quotes only": lambda: filled("'"),
        "> at the start of a line": lambda: filled(">"),
        "nested block quotes, then lazy lines": lambda: "> " * 5000 + "a\n" + filled("b\n", LIMIT - 10_002),
        "list markers": lambda: filled("- "),
        "tiny list items": lambda: filled("- a\n"),
        "image openers and links": lambda: filled("![[]()"),
        "brackets": lambda: filled("[]"),
        "emphasis": lambda: filled("*a **a "),
        "table of many columns": lambda: "|" + "a|" * 5000 + "\n|" + "-|" * 5000 + "\n" + filled("w\n", LIMIT - 20_004),
        "ordinary prose, 12 MiB": lambda: filled(ordinary_markdown()),
        "thematic break of 120 stars": lambda: "* " * 120,
        "101 nested quotes": lambda: "> " * 101 + "a",
        "20,001-item list": lambda: "- a\n" * 20_001,
        "15,000-line paragraph with apostrophes": lambda: "it's a dog's life\n" * 15_000,
        "7,100-image gallery": lambda: "- ![x](i.png)\n" * 7_100,
        "6 MB reference destination, 80 links to it": lambda: "[r]: http://x/" + "a" * 6_000_000 + "\n\n" + "[r][r]" * 40,
        "deep brackets and emphasis": lambda: "[" * 100_000 + "*" * 100_000 + "a" + "*" * 100_000 + "]" * 100_000 + "(b)",
        "tables of 1,000 columns, rows of 2,000 cells": lambda: filled("|" + "a|" * 1000 + "\n|" + "-|" * 1000 + "\n" + "|b" * 2000 + "\n\n"),
    }


def main():
    orvane = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/gcc/bin/orvane")
    cmark = ["/usr/bin/cmark-gfm", "--smart", "--sourcepos", "-e", "table", "-e", "strikethrough", "-e", "tasklist"]
    ok = True
    with tempfile.TemporaryDirectory(prefix="orvane-preview-bench-") as folder:
        ordinary = os.path.join(folder, "ordinary.md")
        with open(ordinary, "w") as f:
            f.write(ordinary_markdown())
        ok &= compare("ordinary 2 MiB Markdown", [orvane, "preview", "--raw", ordinary], cmark + [ordinary], 1.0)

        archive = os.path.join(folder, "entries.zip")
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            for i in range(5000):
                z.writestr(f"folder-{i // 100}/file-{i}.txt", f"entry {i}\n")
        ok &= compare("ZIP of 5,000 entries", [orvane, "preview", "--raw", archive],
                      ["/usr/bin/bsdtar", "-tvf", archive], 1.0)

        print("hostile shapes (bounds: 2 s, 512 MB; plain text with the notice counts as within):")
        for name, make in hostile_shapes().items():
            text = make()
            path = os.path.join(folder, "shape.md")
            with open(path, "w") as f:
                f.write(text)
            seconds, memory = measure([orvane, "preview", "--raw", path])
            cpu = measure.cpu
            page = subprocess.run([orvane, "preview", "--raw", path], capture_output=True).stdout
            shown = "plain text" if b"it is shown as plain text." in page else "rendered"
            their_seconds, their_memory = measure(cmark + [path], timeout=10)
            theirs = f"{their_seconds:.2f} s {their_memory:.0f} MB" if their_seconds is not None else "over 10 s"
            within = seconds <= 2 and memory <= 512
            ok &= within
            print(f"  {name:42} {len(text) / 1048576:5.1f} MiB: orvane {seconds:.2f} s ({cpu:.2f} s processor) {memory:4.0f} MB "
                  f"{shown:10} {'ok' if within else 'OVER'}; cmark-gfm {theirs}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
