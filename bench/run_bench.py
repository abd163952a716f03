#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times glossmith-cli export, import and merge on generated game-like trees
against the floor the machine sets for the same file work, and the
translation tools (convert each way for every format, check with all checks,
stats) against the export of the same tree.

Each command runs as a whole process, warm cache: one warm-up run, then
--runs measured runs, interleaved with runs of its floor; the medians are
reported. Peak memory is the largest resident set of the measured runs.
Writes table.md, results.csv and plot.png into --out.
"""
import argparse
import csv
import filecmp
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time
from datetime import datetime, timezone

MB = 1e6
TOOL_FORMATS = ("po", "xlf", "csv")
TOOL_COMMANDS = ([f"to-{e}" for e in TOOL_FORMATS] + [f"from-{e}" for e in TOOL_FORMATS] + ["check", "stats"])
COMMAND_LABELS = {"export": "export", "export-over": "export over an earlier file", "import": "import",
                  "merge": "merge"}
TOOL_LABELS = {"to-po": "convert to PO", "to-xlf": "convert to XLIFF", "to-csv": "convert to CSV",
               "from-po": "convert from PO", "from-xlf": "convert from XLIFF", "from-csv": "convert from CSV",
               "check": "check (all checks)", "stats": "stats"}


def run(argv, cwd, log, stdout=subprocess.DEVNULL, env=None, ok=(0,), prepare=None):
    """Runs argv in cwd; returns (wall seconds, peak RSS in bytes, CPU seconds
    of all its threads, user and system). prepare,
    if given, is called first, untimed. What the runs before wrote is flushed
    first, so that no run pays for another's gigabytes of dirty pages (the
    cache stays warm)."""
    if prepare:
        prepare()
    os.sync()
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdout=stdout, stderr=log, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode not in ok:
        sys.exit(f"bench: {' '.join(argv)} failed with exit code {proc.returncode} (see {log.name})")
    return wall, usage.ru_maxrss * 1024, usage.ru_utime + usage.ru_stime


def measure(command, floor, cwd, runs, log, stdout=subprocess.DEVNULL, env=None, ok=(0,), prepare=None, settle=0,
            beside=None, cpu=None):
    """Warm-up, then runs of command and floor in turn; medians and peak RSS.
    prepare, if given, is called before each run of command, untimed. With
    settle, each timed run starts at least that many seconds after the run
    before it ended. beside, (argv, cwd, prepare), is a run timed right after
    each run of command (the same command at a smaller size), so that both
    meet the machine as it is then; with it, a fourth value: its median.
    cpu, a dict, receives the median CPU seconds of command ("command") and
    of the runs beside it ("beside")."""
    ended = [0.0]

    def timed(argv, where, *rest):
        time.sleep(max(0.0, ended[0] + settle - time.monotonic()))
        result = run(argv, where, log, *rest)
        ended[0] = time.monotonic()
        return result

    run(command, cwd, log, stdout, env, ok, prepare)
    if floor:
        run(floor, cwd, log)
    if beside:
        run(beside[0], beside[1], log, prepare=beside[2])
    ended[0] = time.monotonic()
    times, floors, besides, rss, cpus, beside_cpus = [], [], [], 0, [], []
    for _ in range(runs):
        if floor:
            floors.append(timed(floor, cwd)[0])
        wall, peak, used = timed(command, cwd, stdout, env, ok, prepare)
        times.append(wall)
        cpus.append(used)
        rss = max(rss, peak)
        if beside:
            wall, _, used = timed(beside[0], beside[1], subprocess.DEVNULL, None, (0,), beside[2])
            besides.append(wall)
            beside_cpus.append(used)
    if cpu is not None:
        cpu["command"] = statistics.median(cpus)
        if beside:
            cpu["beside"] = statistics.median(beside_cpus)
    result = statistics.median(times), statistics.median(floors) if floors else None, rss
    return result + (statistics.median(besides),) if beside else result


def measure_pair(first, second, cwd, runs, log):
    """Warm-up, then runs of first and second interleaved (so that both meet
    the same load); their medians and, per pair, the ratio's median."""
    run(first, cwd, log)
    run(second, cwd, log)
    a, b = [], []
    for _ in range(runs):
        a.append(run(first, cwd, log)[0])
        b.append(run(second, cwd, log)[0])
    return statistics.median(a), statistics.median(b), statistics.median(x / y for x, y in zip(a, b))


def measure_converts(r, work, runs, log, cli):
    """convert of the half-translated file into each translation format and
    back into it (with it as the base), as whole processes, each into a new
    file as the export is timed (the file of the run before is removed
    first: over an earlier translation file, convert first reads it for
    the work a new one would drop); each translation file is removed after
    its way back."""
    def removing(name):
        path = os.path.join(work, name)
        return lambda: os.path.exists(path) and os.unlink(path)

    for ext in TOOL_FORMATS:
        r[f"to-{ext}"], _, r[f"to-{ext}_rss"] = measure(
            [cli, "convert", "half.xml", f"half.{ext}", "--language", "fr"], None, work, runs, log,
            prepare=removing(f"half.{ext}"))
        r[f"from-{ext}"], _, r[f"from-{ext}_rss"] = measure(
            [cli, "convert", f"half.{ext}", "back.xml", "--base", "half.xml"], None, work, runs, log,
            prepare=removing("back.xml"))
        os.unlink(os.path.join(work, f"half.{ext}"))
    os.unlink(os.path.join(work, "back.xml"))


def start_time(argv, cwd, runs, log):
    """The median wall time of a process that starts and ends at once
    (--version): what every command pays before its work."""
    return measure(argv + ["--version"], None, cwd, runs, log, stdout=subprocess.DEVNULL)[0]


def machine():
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mem = 0
    try:
        with open("/proc/meminfo") as f:
            mem = int(f.readline().split()[1]) * 1024
    except (OSError, ValueError, IndexError):
        pass
    try:
        load = os.getloadavg()[0]
    except OSError:
        load = 0.0
    # The cores the run may use (taskset narrows them), and the machine's.
    try:
        usable = len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        usable = os.cpu_count()
    cores = (f"{usable} cores" if usable == os.cpu_count()
             else f"{usable} of its {os.cpu_count()} cores")
    return (f"{cpu}, {cores}, {mem / 2**30:.0f} GiB RAM, "
            f"{platform.system()} {platform.release()}; load average {load:.1f} at start")


def plot(rows, out):
    if not shutil.which("gnuplot"):
        print("bench: gnuplot not found, no plot", file=sys.stderr)
        return
    data = os.path.join(out, "plot.dat")
    with open(data, "w") as f:
        for r in rows:
            keys = ("export", "export_floor", "import", "import_floor", "merge", "merge_floor", "merge_loadsave",
                    "to-po", "from-po", "check", "stats", "export-over")
            f.write(" ".join([str(r["entries"])] + [str(r.get(k, "NaN")) for k in keys]) + "\n")
    script = f"""
set terminal pngcairo size 900,600 font ",10"
set output '{os.path.join(out, "plot.png")}'
set title 'glossmith-cli: wall time against entries (median of warm runs)'
set logscale xy
set xlabel 'entries'
set ylabel 'seconds'
set key top left
set grid
plot '{data}' using 1:2 with linespoints lw 2 lc rgb '#1f77b4' pt 7 title 'export', \\
     '' using 1:3 with linespoints lw 1 dt 2 lc rgb '#1f77b4' pt 6 title 'export floor', \\
     '' using 1:4 with linespoints lw 2 lc rgb '#d62728' pt 5 title 'import', \\
     '' using 1:5 with linespoints lw 1 dt 2 lc rgb '#d62728' pt 4 title 'import floor', \\
     '' using 1:6 with linespoints lw 2 lc rgb '#2ca02c' pt 9 title 'merge', \\
     '' using 1:7 with linespoints lw 1 dt 2 lc rgb '#2ca02c' pt 8 title 'merge floor', \\
     '' using 1:8 with linespoints lw 1 dt 3 lc rgb '#2ca02c' pt 12 title 'merge: load both, save one', \\
     '' using 1:9 with linespoints lw 2 lc rgb '#9467bd' pt 13 title 'convert to PO', \\
     '' using 1:10 with linespoints lw 2 lc rgb '#8c564b' pt 11 title 'convert from PO', \\
     '' using 1:11 with linespoints lw 2 lc rgb '#e377c2' pt 3 title 'check', \\
     '' using 1:12 with linespoints lw 2 lc rgb '#7f7f7f' pt 2 title 'stats', \\
     '' using 1:13 with linespoints lw 1 dt 4 lc rgb '#1f77b4' pt 1 title 'export over an earlier file'
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True, help="build folder with cli/, tools/ and bench/")
    ap.add_argument("--out", required=True, help="folder for the work trees and the results")
    ap.add_argument("--sizes", default="10000,100000,1000000", help="entries, comma-separated")
    ap.add_argument("--runs", type=int, default=5, help="measured runs per command (after one warm-up)")
    ap.add_argument("--large-from", type=int, default=5000000,
                    help="from this size on only export, import, merge, convert, check and stats are timed, "
                         "with their floors, --large-runs times each")
    ap.add_argument("--large-runs", type=int, default=1, help="measured runs per command at the large sizes")
    ap.add_argument("--settle", type=float, default=0,
                    help="seconds between the timed runs of the import and of its floor (65 outlasts ext4's "
                         "minute in which, without a journal, it avoids the inodes of deleted files)")
    ap.add_argument("--settle-from", type=int, default=1000000, help="the smallest size --settle applies to")
    ap.add_argument("--entries-per-file", type=int, default=2500)
    ap.add_argument("--seed", type=int, default=42)
    ap.add_argument("--windows-cli", help="glossmith-cli.exe: its export and import are timed too, under --wine")
    ap.add_argument("--wine", default="wine", help="runner of the Windows program")
    ap.add_argument("--windows-sizes", default="100000", help="entries at which the Windows program is timed")
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    out = os.path.abspath(args.out)
    cli = os.path.join(build, "cli", "glossmith-cli")
    gen = os.path.join(build, "tools", "glossmith-gen")
    tool = os.path.join(build, "bench", "glossmith-benchtool")
    window = os.path.join(build, "bench", "glossmith-bench-window")
    if not os.path.exists(window):
        window = None
        print("bench: no glossmith-bench-window (configure with -DGLOSSMITH_BUILD_GUI=ON); "
              "the window is not measured", file=sys.stderr)
    os.makedirs(out, exist_ok=True)
    log = open(os.path.join(out, "bench.log"), "w")
    host = machine()
    started = datetime.now(timezone.utc).strftime("%Y-%m-%d %H:%M UTC")

    rows = []
    for entries in [int(s) for s in args.sizes.split(",")]:
        files = max(1, entries // args.entries_per_file)
        work = os.path.join(out, f"work-{entries}")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        subprocess.run([gen, "data", "--entries", str(entries), "--files", str(files), "--seed", str(args.seed)],
                       cwd=work, check=True, stdout=subprocess.DEVNULL)
        data_bytes = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(os.path.join(work, "data"))
                         for f in fs)
        print(f"bench: {entries} entries in {files} files, {data_bytes / MB:.1f} MB", file=sys.stderr)

        r = {"entries": entries, "files": files, "data_bytes": data_bytes}
        large = entries >= args.large_from
        runs = args.large_runs if large else args.runs
        # The export into a new file, as its floor counts it: an export over
        # an earlier exchange file first reads that file for the translations
        # it would drop, which is timed apart, against a floor that reads the
        # earlier file too.
        export_xml = os.path.join(work, "export.xml")
        # At the large sizes each command's runs alternate with runs of the
        # same command at a tenth of the entries (timed again here), and the
        # growth between the two sizes is taken from these pairs: on a
        # shared machine the speed moves more over the minutes between the
        # sizes than the targets allow.
        tenth = os.path.join(out, f"work-{entries // 10}")
        paired = large and os.path.isdir(os.path.join(tenth, "imported"))

        def measure_into(key, command, floor, tenth_prepare=None, **options):
            cpu = {}
            got = measure(command, floor, work, runs, log, beside=(command, tenth, tenth_prepare) if paired else None,
                          cpu=cpu, **options)
            r[key], r[key + "_floor"], r[key + "_rss"] = got[:3]
            r[key + "_cpu"] = cpu["command"]
            if len(got) > 3:
                r[key + "_tenth"], r[key + "_tenth_cpu"] = got[3], cpu["beside"]

        tenth_xml = os.path.join(tenth, "export.xml")
        measure_into("export", [cli, "export", "data", "--xml", "export.xml"],
                     [tool, "floor-export", "data", "export.xml"],
                     prepare=lambda: os.path.exists(export_xml) and os.unlink(export_xml),
                     tenth_prepare=lambda: os.path.exists(tenth_xml) and os.unlink(tenth_xml))
        r["export_xml"] = os.path.getsize(export_xml)
        cpu = {}
        r["export-over"], r["export-over_floor"], r["export-over_rss"] = measure(
            [cli, "export", "data", "--xml", "export.xml"],
            [tool, "floor-export", "data", "export.xml", "--earlier"], work, runs, log, cpu=cpu)
        r["export-over_cpu"] = cpu["command"]
        r["export-over_xml"] = 2 * r["export_xml"]
        if window and not large:
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
            report = os.path.join(work, "window.txt")
            with open(report, "w") as f:
                r["window"], _, r["window_rss"] = measure([window, "data"], None, work, runs, log, f, env)
            with open(report) as f:
                # Each run prints its time from the click to the end of the
                # export, then one indented line per phase.
                lines = [l for l in f.read().strip().splitlines() if l.startswith("window ")]
            r["window_click"] = statistics.median(float(l.split(":", 1)[1].split()[0]) for l in lines[-runs:])
            r["window_report"] = lines[-1]

        subprocess.run([tool, "translate", "export.xml", "half.xml"], cwd=work, check=True)
        r["import_xml"] = os.path.getsize(os.path.join(work, "half.xml"))
        shutil.copytree(os.path.join(work, "data"), os.path.join(work, "imported"))
        # Each run replaces every data file: thousands of files deleted. On
        # ext4 without a journal the kernel then passes over each inode
        # deleted in the last minute at every file it creates in that group,
        # so that back-to-back runs at a large size pay for the runs before
        # them (a translator's one import does not); --settle waits that out.
        measure_into("import", [cli, "import", "imported", "--xml", "half.xml"],
                     [tool, "floor-import", "imported", "half.xml"],
                     settle=args.settle if entries >= args.settle_from else 0)
        if large:
            # A whole game ten times over: the commands that must not grow
            # faster than it, and nothing that would hold both files; check
            # and stats for check's targets there.
            measure_into("merge", [cli, "merge", "export.xml", "half.xml", "--output", "merged.xml"],
                         [tool, "floor-merge", "export.xml", "half.xml", "half.xml"])
            r["merge_xml"] = r["export_xml"] + 2 * r["import_xml"]
            measure_converts(r, work, runs, log, cli)
            measure_check(r, cli, work, runs, log)
            rows.append(r)
            shutil.rmtree(work)
            continue
        # What the warnings cost: the same import without their checks, and
        # one with a tenth of the items repeated (a warning each, every run).
        # The same program, once looking for the warnings and once not, in
        # interleaved pairs: the difference is the checks' cost alone.
        r["import_checked"], r["import_unchecked"], r["import_cost"] = measure_pair(
            [tool, "import", "imported", "half.xml"], [tool, "import", "imported", "half.xml", "--unchecked"], work,
            max(runs, 5), log)
        subprocess.run([tool, "repeat", "half.xml", "repeated.xml"], cwd=work, check=True)
        r["import_warning"], _, _ = measure([cli, "import", "imported", "--xml", "repeated.xml"], None, work,
                                            runs, log)

        measure_into("merge", [cli, "merge", "export.xml", "half.xml", "--output", "merged.xml"],
                     [tool, "floor-merge", "export.xml", "half.xml", "half.xml"])
        r["merge_loadsave"], _, _ = measure([tool, "load-save", "export.xml", "half.xml", "loadsave.xml"], None,
                                            work, runs, log)
        r["merge_xml"] = r["export_xml"] + 2 * r["import_xml"]

        # The translation tools on the half-translated file, beside the export.
        measure_converts(r, work, runs, log, cli)
        measure_check(r, cli, work, runs, log)
        if args.windows_cli and str(entries) in args.windows_sizes.split(","):
            # The same export and import by the Windows build under Wine: a
            # figure to watch, since Wine adds its own cost.
            exe = [args.wine, os.path.abspath(args.windows_cli)]
            r["win_export"], _, r["win_export_rss"] = measure(
                exe + ["export", "data", "--xml", "export-win.xml"], None, work, runs, log)
            # Compared a block at a time: a whole file read here would stay
            # in every later run's peak memory (a forked child starts with
            # its parent's).
            if not filecmp.cmp(os.path.join(work, "export.xml"), os.path.join(work, "export-win.xml"), shallow=False):
                sys.exit("bench: the Windows build wrote another export.xml than the Linux build")
            shutil.copytree(os.path.join(work, "data"), os.path.join(work, "imported-win"))
            r["win_import"], _, r["win_import_rss"] = measure(
                exe + ["import", "imported-win", "--xml", "half.xml"], None, work, runs, log)
            shutil.rmtree(os.path.join(work, "imported-win"))
            # Beyond process start: Wine's start of a program is its own
            # cost, paid once whatever the tree.
            r["win_start"] = start_time(exe, work, runs, log)
            r["start"] = start_time([cli], work, runs, log)
        rows.append(r)
        # "imported" stays: the next size's runs of the import alternate with runs here.

    write_results(rows, out, host, started, args)
    plot(rows, out)


def measure_check(r, cli, work, runs, log):
    """check with all checks and stats on the half-translated file, into r."""
    # check finds things in generated translations: exit 1 is its answer.
    r["check"], _, r["check_rss"] = measure([cli, "check", "half.xml"], None, work, runs, log, ok=(0, 1))
    r["stats"], _, r["stats_rss"] = measure([cli, "stats", "half.xml"], None, work, runs, log)


# check's targets from this size on: its time within CHECK_TIME × that of
# stats on the same file, its peak memory at most CHECK_MEMORY beyond that
# of stats (which holds nothing of the file).
CHECK_FROM, CHECK_TIME, CHECK_MEMORY = 1000000, 2, 64 * 2**20


def check_targets(rows):
    """Table lines of check's targets at each size from CHECK_FROM on."""
    lines = []
    for r in rows:
        if r["entries"] < CHECK_FROM or "check" not in r:
            continue
        checks = [(f"check: time within {CHECK_TIME} × stats", f"{r['check']:.2f} s", f"{CHECK_TIME * r['stats']:.2f} s",
                   r["check"] <= CHECK_TIME * r["stats"]),
                  (f"check: peak RSS at most stats' + {CHECK_MEMORY // 2**20} MiB", f"{r['check_rss'] / MB:.0f} MB",
                   f"{(r['stats_rss'] + CHECK_MEMORY) / MB:.0f} MB", r["check_rss"] <= r["stats_rss"] + CHECK_MEMORY)]
        lines += ["", f"| target of check at {r['entries']:,} entries | measured | limit | met |", "|---|---:|---:|---|"]
        lines += [f"| {what} | {got} | {limit} | {'yes' if ok else 'NO'} |" for what, got, limit, ok in checks]
        met = sum(ok for *_, ok in checks)
        print(f"bench: {met} of {len(checks)} targets of check met at {r['entries']:,} entries", file=sys.stderr)
    return lines


def targets(rows, large_from):
    """The targets of the large sizes (from large_from on, beside the rows of
    a tenth and a hundredth of their entries): memory of the export and the import
    at most twice that at a hundredth, their time within 1.5 x their floor
    and 11 x the time at a tenth, the merge within 11 x its time at a tenth.
    Table lines saying of each whether it was met; none without such rows."""
    by_size = {r["entries"]: r for r in rows}
    lines = []
    for r in rows:
        n = r["entries"]
        tenth, hundredth = by_size.get(n // 10), by_size.get(n // 100)
        if n < large_from or n % 100 or (tenth is None and hundredth is None):
            continue
        checks = []
        for cmd in ("export", "export-over", "import"):
            if cmd not in r:
                continue
            if hundredth and cmd != "export-over":
                checks.append((f"{cmd}: peak RSS at most 2 × that at {hundredth['entries']:,}",
                               f"{r[cmd + '_rss'] / MB:.0f} MB", f"{2 * hundredth[cmd + '_rss'] / MB:.0f} MB",
                               r[cmd + "_rss"] <= 2 * hundredth[cmd + "_rss"]))
            checks.append((f"{COMMAND_LABELS[cmd]}: time within 1.5 × its floor", f"{r[cmd]:.2f} s",
                           f"{1.5 * r[cmd + '_floor']:.2f} s", r[cmd] <= 1.5 * r[cmd + "_floor"]))
        for cmd in ("export", "import", "merge"):
            if tenth:
                # The tenth's time from the runs in turn with these, where there were.
                base = r.get(cmd + "_tenth", tenth[cmd])
                checks.append((f"{cmd}: time within 11 × that at {tenth['entries']:,}", f"{r[cmd]:.2f} s",
                               f"{11 * base:.2f} s", r[cmd] <= 11 * base))
        lines += ["", f"| target at {n:,} entries | measured | limit | met |", "|---|---:|---:|---|"]
        lines += [f"| {what} | {got} | {limit} | {'yes' if ok else 'NO'} |" for what, got, limit, ok in checks]
        met = sum(ok for *_, ok in checks)
        print(f"bench: {met} of {len(checks)} targets met at {n:,} entries", file=sys.stderr)
    return lines


# Peak memory the merge may take, by entries.
MERGE_RSS_LIMITS = {1000000: 100 * MB, 10000000: 700 * MB}


def tool_targets(rows):
    """The targets of the translation tools at 1,000,000 entries and more:
    convert each way within 2 x the export of the same tree, the merge
    within 3 x its file work and in at most MERGE_RSS_LIMITS, the Windows
    build's import within 2 x the Linux build's beyond process start.
    Table lines saying of each whether it was met; none below that size."""
    checks = []
    for r in rows:
        n = r["entries"]
        if n < 1000000:
            continue
        for cmd in TOOL_COMMANDS:
            if cmd.startswith(("to-", "from-")) and cmd in r:
                checks.append((f"{TOOL_LABELS[cmd]}: time within 2 × the export", n, f"{r[cmd]:.2f} s",
                               f"{2 * r['export']:.2f} s", r[cmd] <= 2 * r["export"]))
        if "merge" in r:
            checks.append(("merge: time within 3 × its floor", n, f"{r['merge']:.2f} s",
                           f"{3 * r['merge_floor']:.2f} s", r["merge"] <= 3 * r["merge_floor"]))
            if n in MERGE_RSS_LIMITS:
                checks.append(("merge: peak RSS", n, f"{r['merge_rss'] / MB:.0f} MB",
                               f"{MERGE_RSS_LIMITS[n] / MB:.0f} MB", r["merge_rss"] <= MERGE_RSS_LIMITS[n]))
        if "win_start" in r:
            win, linux = r["win_import"] - r["win_start"], r["import"] - r["start"]
            checks.append(("Windows build's import beyond process start: within 2 × the Linux build's", n,
                           f"{win:.2f} s", f"{2 * linux:.2f} s", win <= 2 * linux))
    if not checks:
        return []
    met = sum(ok for *_, ok in checks)
    print(f"bench: {met} of {len(checks)} targets of the translation tools met", file=sys.stderr)
    return (["", "| target of the translation tools | entries | measured | limit | met |", "|---|---:|---:|---:|---|"]
            + [f"| {what} | {n:,} | {got} | {limit} | {'yes' if ok else 'NO'} |"
               for what, n, got, limit, ok in checks])


def write_results(rows, out, host, started, args):
    with open(os.path.join(out, "results.csv"), "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=[k for k in dict.fromkeys(k for r in rows for k in r) if k != "window_report"], extrasaction="ignore")
        w.writeheader()
        w.writerows(rows)

    lines = [f"Machine: {host}.", f"Run: {started}, median of {args.runs} warm runs after one warm-up, "
             f"{args.entries_per_file} entries per data file, seed {args.seed}"
             + (f"; from {args.settle_from:,} entries on, the import's and its floor's timed runs start "
                f"{args.settle:g} s after the run before" if args.settle else "")
             + (f"; from {args.large_from:,} entries on, each command's runs alternate with runs at a tenth of "
                f"the entries, from which its growth is taken" if any(k.endswith("_tenth") for r in rows for k in r)
                else "") + ".", "",
             "| command | entries | time s | CPU s | floor s | ratio | data MB/s | XML MB/s | peak RSS MB | RSS / XML | "
             "× previous size |",
             "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    previous = {}
    for cmd in ("export", "export-over", "import", "merge"):
        for r in (r for r in rows if cmd in r):
            t = r[cmd]
            floor = r[cmd + "_floor"]
            xml = r[cmd + "_xml"]
            rss = r[cmd + "_rss"]
            data_rate = f"{r['data_bytes'] / MB / t:.0f}" if cmd != "merge" else "–"
            rss_base = r["export_xml"] if cmd.startswith("export") else r["import_xml"]
            cpu = r.get(cmd + "_cpu")
            growth = ""
            if cmd + "_tenth" in r:
                growth = (f"{t / r[cmd + '_tenth']:.1f} (against {r[cmd + '_tenth']:.3f} s in turn; "
                          f"CPU {cpu / r[cmd + '_tenth_cpu']:.1f})")
            elif cmd in previous:
                p = previous[cmd]
                growth = f"{t / p[1]:.1f} (entries ×{r['entries'] / p[0]:.0f}" + (
                    f"; CPU {cpu / p[2]:.1f})" if cpu and p[2] else ")")
            previous[cmd] = (r["entries"], t, cpu)
            lines.append(f"| {COMMAND_LABELS[cmd]} | {r['entries']:,} | {t:.3f} | {f'{cpu:.3f}' if cpu else '–'} | "
                         f"{floor:.3f} | {t / floor:.2f} | {data_rate} | "
                         f"{xml / MB / t:.0f} | {rss / MB:.0f} | {rss / rss_base:.2f} | {growth} |")
    if "window" in rows[0]:
        lines += ["", "| export in the window (offscreen) | entries | click to done s | ratio to command line | "
                  "whole window process s | ratio | last run |",
                  "|---|---:|---:|---:|---:|---:|---|"]
        for r in (r for r in rows if "window" in r):
            lines.append(f"| window | {r['entries']:,} | {r['window_click']:.3f} | {r['window_click'] / r['export']:.2f} | "
                         f"{r['window']:.3f} | {r['window'] / r['export']:.2f} | "
                         f"{r['window_report'].split(':', 1)[1].strip()} |")
    lines += ["", "| import warnings | entries | glossmith-cli import s | import's work s | the same without "
              "the checks s | cost | a tenth of the items repeated s | ratio |",
              "|---|---:|---:|---:|---:|---:|---:|---:|"]
    for r in (r for r in rows if "import_checked" in r):
        lines.append(f"| import | {r['entries']:,} | {r['import']:.3f} | {r['import_checked']:.3f} | "
                     f"{r['import_unchecked']:.3f} | {r['import_cost'] - 1:+.1%} | {r['import_warning']:.3f} | "
                     f"{r['import_warning'] / r['import']:.2f} |")
    if any("win_export" in r for r in rows):
        lines += ["", "| Windows build under Wine | entries | export s | × Linux build | import s | × Linux build |",
                  "|---|---:|---:|---:|---:|---:|"]
        for r in rows:
            if "win_export" in r:
                lines.append(f"| glossmith-cli.exe | {r['entries']:,} | {r['win_export']:.3f} | "
                             f"{r['win_export'] / r['export']:.2f} | {r['win_import']:.3f} | "
                             f"{r['win_import'] / r['import']:.2f} |")
        lines += ["", "| process start (--version) | entries | glossmith-cli.exe under Wine s | glossmith-cli s | "
                  "import beyond it: Windows s | Linux s | ratio |", "|---|---:|---:|---:|---:|---:|---:|"]
        for r in rows:
            if "win_start" in r:
                win, linux = r["win_import"] - r["win_start"], r["import"] - r["start"]
                lines.append(f"| start | {r['entries']:,} | {r['win_start']:.3f} | {r['start']:.3f} | "
                             f"{win:.3f} | {linux:.3f} | {win / linux:.2f} |")
    lines += ["", "| merge | entries | merge s | load both + save one s | ratio |", "|---|---:|---:|---:|---:|"]
    for r in (r for r in rows if "merge_loadsave" in r):
        lines.append(f"| merge | {r['entries']:,} | {r['merge']:.3f} | {r['merge_loadsave']:.3f} | "
                     f"{r['merge'] / r['merge_loadsave']:.2f} |")
    lines += targets(rows, args.large_from)
    lines += tool_targets(rows)
    lines += check_targets(rows)
    lines += ["", "| translation tools (half-translated file) | entries | time s | export s | ratio to export | "
              "peak RSS MB | × previous size |", "|---|---:|---:|---:|---:|---:|---:|"]
    for cmd in TOOL_COMMANDS:
        previous = None
        for r in (r for r in rows if cmd in r):
            t = r[cmd]
            growth = f"{t / previous[1]:.1f} (entries ×{r['entries'] / previous[0]:.0f})" if previous else ""
            previous = (r["entries"], t)
            lines.append(f"| {TOOL_LABELS[cmd]} | {r['entries']:,} | {t:.3f} | {r['export']:.3f} | "
                         f"{t / r['export']:.2f} | {r[cmd + '_rss'] / MB:.0f} | {growth} |")
    lines += ["", "Floors: export = read every data file once + write a file as large as export.xml (fsync); "
              "export over an earlier file = the same after reading the earlier export.xml; "
              "import = read the exchange file and every data file + write every data file anew (fsync, rename); "
              "merge = read both exchange files + write one as large as the larger (fsync). "
              "XML MB/s counts the exchange files the command reads and writes (merge: both inputs and the output). "
              "RSS / XML: peak resident set over export.xml (both exports) or over the exchange file read (import, merge). "
              "CPU s: user and system time of all the command's threads (median of the runs), and its growth beside "
              "the wall time's: what the command's own work grows by, without the waits for the disk."]
    table = "\n".join(lines)
    with open(os.path.join(out, "table.md"), "w") as f:
        f.write(table + "\n")
    print(table)


if __name__ == "__main__":
    main()
