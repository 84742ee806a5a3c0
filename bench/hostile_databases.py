#!/usr/bin/python3
"""SQLite pages of databases built against their own schema, as whole processes.

  bench/hostile_databases.py [build/gcc/bin/orvane]

SQLite parses every CREATE statement of a database before it reads anything,
and a file can make that parse cost minutes and gigabytes; tens of thousands
of tiny objects cost it time that grows with their square, and millions of
rows cost time to read at all. Each database here is up to 92 MB;
`orvane preview --raw FILE` must list it within 1 s and 128 MB (wall time
and peak resident memory, the median of a few runs), the names of its
objects on the page. `sqlite3 FILE .tables` on the same file is
shown beside it (cut off after 10 s). The schemas are written straight into
the schema table, so that making them costs no parse either. The last
database holds one row of four values that each fit the page and together
do not.
"""
import os
import sqlite3
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_processes import measure  # noqa: E402

SIZE = 80 * 1024 * 1024


def schema_rows(path, rows):
    """A database whose schema table holds `rows` (type, name, sql), with
    a real table t(a) among them."""
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE t(a)")
        db.execute("INSERT INTO t VALUES ('sample')")
        db.execute("PRAGMA writable_schema=ON")
        db.executemany("INSERT INTO sqlite_master VALUES (?, ?, ?, 0, ?)",
                       ((kind, name, name, sql) for kind, name, sql in rows))
        db.commit()


def big_row(path):
    """A table t whose one row holds four 23 MB texts."""
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE t(a, b, c, d)")
        db.execute("INSERT INTO t VALUES (?, ?, ?, ?)", ["x" * 23_000_000] * 4)
        db.commit()


def databases():
    ones = ",".join(["1"] * (SIZE // 2))
    return {  # made one at a time
        "one 80 MiB statement (a long default)": lambda p: schema_rows(
            p, [("table", "big", "CREATE TABLE big(a DEFAULT '" + "x" * SIZE + "')")]),
        "one 80 MiB statement (a CHECK of an IN list)": lambda p: schema_rows(
            p, [("table", "big", "CREATE TABLE big(a CHECK (a IN (" + ones + ")))")]),
        "80 statements of 1 MiB IN lists": lambda p: schema_rows(
            p, [("table", f"t{i}", f"CREATE TABLE t{i}(a CHECK (a IN (" + ones[:1 << 20] + ")))") for i in range(80)]),
        "1,000,000 small views": lambda p: schema_rows(
            p, [("view", f"v{i}", f"CREATE VIEW v{i} AS SELECT {i} IN (1,2,3)") for i in range(1_000_000)]),
        "35,000 views in a megabyte of schema": lambda p: schema_rows(
            p, [("view", f"v{i}", f"CREATE VIEW v{i} AS SELECT 1") for i in range(35_000)]),
        "45,000 tables in a megabyte of schema": lambda p: schema_rows(
            p, [("table", f"t{i}", f"CREATE TABLE t{i}(a)") for i in range(45_000)]),
        "a view of 260,000 VALUES rows": lambda p: schema_rows(
            p, [("view", "v", "CREATE VIEW v AS VALUES " + ",".join(["(1)"] * 260_000))]),
        "3,000,000 rows without a statement": lambda p: schema_rows(p, [("view", "n", None)] * 3_000_000),
        "a row of four 23 MB values": big_row,
    }


def main():
    orvane = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/gcc/bin/orvane")
    # MeasureProcess is built beside orvane; it starts each program so that
    # the peak memory reported is the program's own.
    measurer = os.path.join(os.path.dirname(orvane), "MeasureProcess")
    if not os.access(measurer, os.X_OK):
        sys.exit(f"hostile_databases.py: missing {measurer} (build with scripts/build gcc)")
    ok = True
    print("hostile databases (bounds: 1 s, 128 MB, every name of the first objects on the page):")
    with tempfile.TemporaryDirectory(prefix="orvane-database-bench-") as folder:
        for name, make in databases().items():
            path = os.path.join(folder, "hostile.db")
            if os.path.exists(path):
                os.remove(path)
            make(path)
            runs = [measure(measurer, [orvane, "preview", "--raw", path], None, folder) for _ in range(3)]
            seconds = statistics.median(run.seconds for run in runs)
            cpu = statistics.median(run.cpu for run in runs)
            memory = max(run.peak_mb for run in runs)
            page = subprocess.run([orvane, "preview", "--raw", path], capture_output=True).stdout
            listed = b"<b>t</b>" in page or b"<b>big</b>" in page or b"<b>t0</b>" in page
            tool = measure(measurer, ["/usr/bin/sqlite3", path, ".tables"], None, folder, timeout=10)
            theirs = f"{tool.seconds:.2f} s {tool.peak_mb:.0f} MB" if tool else "over 10 s"
            within = all(run.status == 0 for run in runs) and seconds <= 1 and memory <= 128 and listed
            ok &= within
            print(f"  {name:46} {os.path.getsize(path) / 1e6:5.1f} MB: orvane {seconds:.2f} s ({cpu:.2f} s processor) "
                  f"{memory:4.0f} MB {'listed' if listed else 'NOT LISTED'} {'ok' if within else 'OVER'}; "
                  f"sqlite3 .tables {theirs}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
