#!/usr/bin/python3
"""Every comparison of orvane with an outside tool, as whole processes, in one table.

  bench/compare_processes.py [--build DIR] [--pairs N] [--only WORD...] [--hostile]

Each row runs orvane and the tool that does the same job as separate
processes, alternating (orvane, tool, orvane, tool, ...) for at least seven
pairs after one untimed run of each, and reports the median of the per-pair
ratios of wall time with their minimum and maximum, the median wall time of
each side, and the peak memory (largest resident set of any run) of each
side. Nothing is timed in-process, nothing is a best-of.

The tools run as their users run them: `cmark-gfm --smart -e table -e
strikethrough -e autolink -e tagfilter -e tasklist`, `bsdtar -tvf`, `jq .`,
`7zz x -y`, GNU find with the junk scan's rules. orvane names the local time
zone for itself and its archive tool when the environment names none; rows
that convert times therefore run twice: as a user's environment has it (no
TZ, for both) and with TZ=":/etc/localtime" named for both, and their goals
are judged only on the second, where the tool is not left reading its zone
again for every time it converts. The compression
row gives 7zz the compression level the service asks for (-mx=1), so that
both do the same work.

MeasureProcess (built beside orvane) starts each program, so that the peak
memory is the program's own and not this script's. "large pages off" rows
start both programs opted out of transparent huge pages.

--only WORD runs the rows whose name holds one of the words (e.g. --only
markdown json), or a phrase (--only "small files, TZ named"); --hostile adds the table of hostile Markdown shapes, each of
which must stay within 2 s and 512 MB. Exits 1 when a goal is missed.
"""
import argparse
import io
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tarfile
import tempfile
import zipfile

CMARK = ["cmark-gfm", "--smart", "-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tagfilter",
         "-e", "tasklist"]
LOCAL_ZONE = ":/etc/localtime"
MARKDOWN_LIMIT = 12 * 1024 * 1024


class Measured:
    def __init__(self, line):
        wall, cpu, peak, faults, status = line.split()
        self.seconds = int(wall) / 1e6
        self.cpu = int(cpu) / 1e6
        self.peak_mb = int(peak) / 1024
        self.faults = int(faults)
        self.status = int(status)


def measure(measurer, command, environment, folder, large_pages=True, timeout=None):
    """One run of `command` through MeasureProcess (the program `measurer`);
    None when it was cut off after `timeout` seconds. It runs in a session
    of its own, so that cutting it off ends the measured program too, which
    would otherwise run on beside the next measurements."""
    wrapper = [measurer] + ([] if large_pages else ["--no-large-pages"]) + ["--"]
    with subprocess.Popen(wrapper + command, env=environment, cwd=folder, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, start_new_session=True) as process:
        try:
            out, err = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            return None
    if process.returncode != 0 or not out.strip():
        raise RuntimeError(f"could not measure {' '.join(command)}: {err.strip()}")
    return Measured(out.strip().splitlines()[-1])


def environment(zone_named):
    env = dict(os.environ)
    env.pop("TZ", None)
    if zone_named:
        env["TZ"] = LOCAL_ZONE
    return env


class Row:
    """One comparison: orvane's command against the tool's, with what each run needs."""

    def __init__(self, name, ours, theirs, goal, memory_goal=None, pairs=9, zone_named=False, large_pages=True,
                 before=None, after=None):
        self.name, self.ours, self.theirs = name, ours, theirs
        self.goal, self.memory_goal, self.pairs = goal, memory_goal, pairs
        self.zone_named, self.large_pages = zone_named, large_pages
        # Called before and after each run (untimed): a fresh destination, and
        # removing what the run made.
        self.before = before or (lambda: None)
        self.after = after or (lambda: None)

    def run(self, tools, folder, pairs):
        env = environment(self.zone_named)

        def once(command):
            self.before()
            try:
                measured = measure(tools.measure, command, env, folder, self.large_pages)
            finally:
                self.after()
            if measured.status != 0:
                raise RuntimeError(f"{self.name}: {' '.join(command)} exited with {measured.status}")
            return measured

        once(self.ours), once(self.theirs)  # warm both alike
        ours, theirs = [], []
        for _ in range(max(pairs, self.pairs)):
            ours.append(once(self.ours))
            theirs.append(once(self.theirs))
        return Result(self, ours, theirs)


class Result:
    def __init__(self, row, ours, theirs):
        self.row = row
        ratios = [a.seconds / b.seconds for a, b in zip(ours, theirs)]
        self.ratio, self.low, self.high = statistics.median(ratios), min(ratios), max(ratios)
        self.ours_ms = statistics.median(a.seconds for a in ours) * 1000
        self.theirs_ms = statistics.median(b.seconds for b in theirs) * 1000
        self.ours_mb = max(a.peak_mb for a in ours)
        self.theirs_mb = max(b.peak_mb for b in theirs)
        self.pairs = len(ratios)

    def goal_text(self):
        text = f"<= {self.row.goal:g}" if self.row.goal else "-"
        if self.row.memory_goal:
            text += f", memory <= {self.row.memory_goal:g}x"
        return text

    def met(self):
        if self.row.goal and self.ratio > self.row.goal:
            return False
        return not self.row.memory_goal or self.ours_mb <= self.row.memory_goal * self.theirs_mb


def print_table(results):
    head = ("comparison", "pairs", "orvane ms", "tool ms", "ratio median [min-max]", "orvane MB", "tool MB", "goal",
            "")
    rows = [head]
    for r in results:
        verdict = "ok" if r.met() else "OVER"
        rows.append((r.row.name, str(r.pairs), f"{r.ours_ms:.1f}", f"{r.theirs_ms:.1f}",
                     f"{r.ratio:.2f} [{r.low:.2f}-{r.high:.2f}]", f"{r.ours_mb:.1f}", f"{r.theirs_mb:.1f}",
                     r.goal_text(), verdict))
    widths = [max(len(row[i]) for row in rows) for i in range(len(head))]
    for index, row in enumerate(rows):
        cells = [cell.ljust(widths[i]) if i in (0, 7, 8) else cell.rjust(widths[i]) for i, cell in enumerate(row)]
        print("  ".join(cells).rstrip())
        if index == 0:
            print("  ".join("-" * w for w in widths))


# --- inputs -----------------------------------------------------------------

def ordinary_markdown(size):
    """Prose with the usual Markdown of a README: headings, lists, tasks,
    tables, code, quotes, links and smart punctuation; `size` bytes."""
    parts = ["---\ntitle: Benchmark\nauthor: Orvane\n---\n"]
    total, i = len(parts[0]), 0
    while total < size:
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
        total += len(part)
        i += 1
    return "".join(parts)[:size]


def json_document(size):
    """API-like records, `size` bytes."""
    parts, total, i = ["["], 1, 0
    while total < size - 400:
        n = str(i)
        part = (("" if i == 0 else ",\n") + '{"id":' + n + ',"name":"User ' + n + '","email":"user' + n +
                '@example.com","active":' + ("true" if i % 3 else "false") + ',"score":' + str(i % 1000) +
                '.25,"tags":["alpha","beta <' + n + '>"],"address":{"city":"Hanoi","zip":"' + n +
                '"},"bio":"Writes code & reviews \\"pull requests\\"; likes long walks, strong coffee and '
                'well-escaped HTML."}')
        parts.append(part)
        total += len(part)
        i += 1
    return "".join(parts) + "]\n"


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def listing_archives(folder):
    """A ZIP and a tar.gz of 5,000 small entries in 50 folders."""
    payload = b"orvane listing benchmark\n" * 8
    zip_path, tar_path = os.path.join(folder, "entries.zip"), os.path.join(folder, "entries.tar.gz")
    with zipfile.ZipFile(zip_path, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(5000):
            z.writestr(f"folder-{i % 50:02d}/file-{i:04d}.txt", payload)
    with tarfile.open(tar_path, "w:gz") as tar:
        for i in range(5000):
            info = tarfile.TarInfo(f"folder-{i % 50:02d}/file-{i:04d}.txt")
            info.size = len(payload)
            info.mtime = 1_700_000_000 + i
            tar.addfile(info, io.BytesIO(payload))
    return zip_path, tar_path


def small_files_archive(folder, count, size=2048):
    """A stored ZIP of `count` files of `size` random bytes in folders of 500."""
    path = os.path.join(folder, f"files-{count}.zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for i in range(count):
            z.writestr(f"set-{i // 500:03d}/file-{i:06d}.bin", os.urandom(size))
    return path


def big_file_archive(folder, mib):
    path = os.path.join(folder, "big-file.zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED, allowZip64=True) as z:
        with z.open("big.bin", "w", force_zip64=True) as member:
            for _ in range(mib):
                member.write(os.urandom(1024 * 1024))
    return path


def compression_tree(folder, count=20000):
    """`count` files of 8 KiB, half random and half text, in folders of 500."""
    root = os.path.join(folder, "photos")
    text = (b"The quick brown fox jumps over the lazy dog. " * 100)[:4096]
    for i in range(count):
        sub = os.path.join(root, f"set-{i // 500:03d}")
        if i % 500 == 0:
            os.makedirs(sub)
        with open(os.path.join(sub, f"file-{i:06d}.bin"), "wb") as f:
            f.write(os.urandom(4096) + text)
    return root


def junk_tree(folder):
    """The junk scan's tree: 40 x 50 folders of 99 entries, two of them junk,
    a __MACOSX folder in every tenth and Thumbs.db in every twentieth."""
    root = os.path.join(folder, "tree")
    for top in range(40):
        for sub in range(50):
            leaf_folder = os.path.join(root, f"top-{top}", f"sub-{sub}")
            os.makedirs(leaf_folder)
            leaf = top * 50 + sub
            names = [".DS_Store", f"._photo-{leaf}.jpg"]
            if leaf % 10 == 0:
                os.makedirs(os.path.join(leaf_folder, "__MACOSX"))
                names.append("__MACOSX/._a")
            if leaf % 20 == 0:
                names.append("Thumbs.db")
            i = 0
            while len(names) < 99:
                names.append(f"document-{i}.txt")
                i += 1
            for name in names:
                open(os.path.join(leaf_folder, name), "wb").close()
    return root


def find_junk(root):
    """GNU find with the junk scan's rules, printing each item's size."""
    pruned = [".Trash", ".Trashes", ".Spotlight-V100", ".fseventsd", ".DocumentRevisions-V100", ".TemporaryItems",
              "$RECYCLE.BIN", "*.app", "*.bundle", "*.plugin", "*.appex", "*.kext", "*.xpc", "*.qlgenerator",
              "*.framework", "*.mpkg", "*.rtfd", "*.photoslibrary", "*.xcodeproj"]
    command = ["find", root, "(", "-type", "d", "("]
    for name in pruned:
        if command[-1] != "(":
            command.append("-o")
        command += ["-name", name]
    return command + [")", "-prune", ")", "-o", "(", "-type", "d", "(", "-name", ".AppleDouble", "-o", "-name",
                      "__MACOSX", ")", "-printf", "%s\\n", "-prune", ")", "-o", "(", "-type", "f", "(", "-name",
                      ".DS_Store", "-o", "-name", "._*", "-o", "-iname", "thumbs.db", "-o", "-iname", "ehthumbs.db",
                      "-o", "-iname", "desktop.ini", ")", "-printf", "%s\\n", ")"]


class FreshFolder:
    """An empty folder before each run, removed after it."""

    def __init__(self, path):
        self.path = path

    def make(self):
        shutil.rmtree(self.path, ignore_errors=True)
        os.makedirs(self.path)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


# --- the rows ---------------------------------------------------------------

def rows(tools, folder, big_mib):
    """Groups of rows, each with the words it answers to; a group's inputs
    are made only when one of its rows runs."""
    orvane = tools.orvane
    preview = [orvane, "preview", "--raw"]
    made = {}

    def markdown(size):
        if size not in made:
            made[size] = write(os.path.join(folder, f"ordinary-{size}.md"), ordinary_markdown(size))
        return made[size]

    def markdown_rows():
        small = [(f"markdown {label}", markdown(size), goal)
                 for label, size, goal in [("1 KiB", 1024, 1.2), ("64 KiB", 64 * 1024, 1.2),
                                           ("2 MiB", 2 * 1024 * 1024, 1.0)]]
        found = [Row(name, preview + [path], CMARK + [path], goal) for name, path, goal in small]
        large = markdown(2 * 1024 * 1024)
        found.append(Row("markdown 2 MiB, large pages off for both", preview + [large], CMARK + [large], 0.6,
                         large_pages=False))
        whole = markdown(MARKDOWN_LIMIT)
        found.append(Row("markdown 12 MiB", preview + [whole], CMARK + [whole], 1.0, pairs=7))
        return found

    def listing_rows():
        zip_path, tar_path = listing_archives(folder)
        found = []
        for label, path, goal in [("zip 5,000 entries", zip_path, 1.0), ("tar.gz 5,000 entries", tar_path, None)]:
            # Without TZ the tool reads the zone's file again for every entry
            # while orvane has named it: shown, but judged only with TZ named.
            found.append(Row(f"{label}, no TZ", preview + [path], ["bsdtar", "-tvf", path], None))
            found.append(Row(f"{label}, TZ named for both", preview + [path], ["bsdtar", "-tvf", path], goal,
                             memory_goal=1.5 if goal else None, zone_named=True))
        return found

    def json_rows():
        path = write(os.path.join(folder, "records.json"), json_document(10 * 1024 * 1024))
        return [Row("json 10 MiB", preview + [path], ["jq", ".", path], 0.5, memory_goal=1.0)]

    def junk_rows():
        root = junk_tree(folder)
        return [Row("junk-scan 200,000 entries", [orvane, "junk-scan", "--json", root], find_junk(root), 1.0)]

    def extraction_rows():
        found = []
        destination = FreshFolder(os.path.join(folder, "destination"))
        # Each archive is made before the first run of a row that uses it.
        cases = [(f"{n:,} small files", os.path.join(folder, f"files-{n}.zip"),
                  lambda n=n: small_files_archive(folder, n), 9 if n < 100_000 else 7) for n in (1000, 20000, 100000)]
        cases.append((f"one {big_mib:,} MiB file", os.path.join(folder, "big-file.zip"),
                      lambda: big_file_archive(folder, big_mib), 7))
        for label, archive, make, pairs in cases:
            def before(archive=archive, make=make):
                if not os.path.exists(archive):
                    make()
                destination.make()
            for zone_named in (False, True):
                found.append(Row(f"extract {label}, {'TZ named for both' if zone_named else 'no TZ'}",
                                 [orvane, "extract", archive, "--to", destination.path],
                                 [tools.sevenzip, "x", "-y", "-o" + destination.path, archive],
                                 1.1 if zone_named else None, pairs=pairs, zone_named=zone_named,
                                 before=before, after=destination.remove))
        return found

    def compression_rows():
        source = compression_tree(folder)
        out = FreshFolder(os.path.join(folder, "packed"))
        return [Row(f"compress 20,000 files to zip, {'TZ named for both' if zone_named else 'no TZ'}",
                    [orvane, "compress", source, "--to", out.path],
                    [tools.sevenzip, "a", "-tzip", "-mx=1", os.path.join(out.path, "photos.zip"), source],
                    1.1 if zone_named else None, pairs=7, zone_named=zone_named, before=out.make, after=out.remove)
                for zone_named in (False, True)]

    return [("markdown cmark-gfm large pages", markdown_rows), ("zip tar.gz bsdtar listing TZ", listing_rows),
            ("json jq", json_rows), ("junk-scan find", junk_rows), ("extract 7zz TZ files", extraction_rows),
            ("compress 7zz zip TZ", compression_rows)]


# --- hostile shapes (--hostile) --------------------------------------------

def filled(unit, size=MARKDOWN_LIMIT):
    return (unit * (size // len(unit) + 1))[:size]


def hostile_shapes():
    return {  # made one at a time, so that this script stays small
        "a- (smart dashes)": lambda: filled("a-"),
        "a. (smart periods)": lambda: filled("a."),
        "lines of one paragraph": lambda: filled("a\n"),
        "apostrophes in words": lambda: filled("a'b\n"),
        "quotes only": lambda: filled("'"),
        "> at the start of a line": lambda: filled(">"),
        "nested block quotes, then lazy lines": lambda: "> " * 5000 + "a\n" + filled("b\n", MARKDOWN_LIMIT - 10_002),
        "list markers": lambda: filled("- "),
        "tiny list items": lambda: filled("- a\n"),
        "image openers and links": lambda: filled("![[]()"),
        "brackets": lambda: filled("[]"),
        "emphasis": lambda: filled("*a **a "),
        "table of many columns": lambda: "|" + "a|" * 5000 + "\n|" + "-|" * 5000 + "\n" + filled("w\n", MARKDOWN_LIMIT - 20_004),
        "ordinary prose, 12 MiB": lambda: ordinary_markdown(MARKDOWN_LIMIT),
        "thematic break of 120 stars": lambda: "* " * 120,
        "101 nested quotes": lambda: "> " * 101 + "a",
        "20,001-item list": lambda: "- a\n" * 20_001,
        "15,000-line paragraph with apostrophes": lambda: "it's a dog's life\n" * 15_000,
        "7,100-image gallery": lambda: "- ![x](i.png)\n" * 7_100,
        "6 MB reference destination, 80 links to it": lambda: "[r]: http://x/" + "a" * 6_000_000 + "\n\n" + "[r][r]" * 40,
        "deep brackets and emphasis": lambda: "[" * 100_000 + "*" * 100_000 + "a" + "*" * 100_000 + "]" * 100_000 + "(b)",
        "tables of 1,000 columns, rows of 2,000 cells": lambda: filled("|" + "a|" * 1000 + "\n|" + "-|" * 1000 + "\n" + "|b" * 2000 + "\n\n"),
    }


def run_hostile(tools, folder):
    """Each hostile shape once: orvane must stay within 2 s and 512 MB (a page
    of plain text with the notice counts as within); cmark-gfm's time on the
    same file is shown beside it, cut off after 10 s."""
    print("\nhostile Markdown shapes (bounds: 2 s, 512 MB)")
    ok = True
    env = environment(False)
    for name, make in hostile_shapes().items():
        path = write(os.path.join(folder, "shape.md"), make())
        ours = measure(tools.measure, [tools.orvane, "preview", "--raw", path], env, folder)
        page = subprocess.run([tools.orvane, "preview", "--raw", path], capture_output=True).stdout
        shown = "plain text" if b"it is shown as plain text." in page else "rendered"
        tool = measure(tools.measure, CMARK + [path], env, folder, timeout=10)
        tool_text = f"{tool.seconds:.2f} s {tool.peak_mb:.0f} MB" if tool else "over 10 s"
        within = ours.status == 0 and ours.seconds <= 2 and ours.peak_mb <= 512
        ok &= within
        print(f"  {name:44} orvane {ours.seconds:.2f} s {ours.peak_mb:4.0f} MB {shown:10} "
              f"{'ok' if within else 'OVER'}; cmark-gfm {tool_text}")
    return ok


# --- main -------------------------------------------------------------------

class Tools:
    def __init__(self, build):
        self.orvane = os.path.join(build, "orvane")
        self.measure = os.path.join(build, "MeasureProcess")
        self.sevenzip = shutil.which("7zz") or "7zz"
        missing = [p for p in (self.orvane, self.measure) if not os.access(p, os.X_OK)]
        missing += [t for t in ("cmark-gfm", "bsdtar", "jq", "7zz", "find") if shutil.which(t) is None]
        if missing:
            sys.exit("compare_processes.py: missing " + ", ".join(missing) + " (build with scripts/build gcc)")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="orvane against the outside tools, as whole processes.")
    parser.add_argument("--build", default=os.path.join(here, "..", "build", "gcc", "bin"),
                        help="folder of orvane and MeasureProcess (default: build/gcc/bin)")
    parser.add_argument("--pairs", type=int, default=7, help="at least this many pairs per row (7 or more)")
    parser.add_argument("--only", nargs="*", default=[], help="run only the rows whose name holds one of the words")
    parser.add_argument("--big-file-mib", type=int, default=1024, help="size of the one-file extraction (MiB)")
    parser.add_argument("--hostile", action="store_true", help="also check the hostile Markdown shapes")
    arguments = parser.parse_args()
    if arguments.pairs < 7:
        parser.error("--pairs must be 7 or more")
    tools = Tools(os.path.abspath(arguments.build))
    random.seed(0)
    results, ok = [], True
    with tempfile.TemporaryDirectory(prefix="orvane-compare-") as folder:
        wanted = [word.lower() for word in arguments.only]
        for words, make_rows in rows(tools, folder, arguments.big_file_mib):
            # A group is made when one of the words of an --only phrase names it;
            # its rows run when the whole phrase is in the row's name.
            if wanted and not any(token in words.lower() for word in wanted for token in word.split()):
                continue
            for row in make_rows():
                if wanted and not any(word in (words + " " + row.name).lower() for word in wanted):
                    continue
                print(f"running: {row.name}", file=sys.stderr)
                results.append(row.run(tools, folder, arguments.pairs))
        print_table(results)
        ok = all(r.met() for r in results)
        if arguments.hostile:
            ok &= run_hostile(tools, folder)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
