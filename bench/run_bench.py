#!/usr/bin/env python3
"""Benchmark of kelvorn on large DepQBF traces.

    bench/run_bench.py [--tier small|medium|large|all] [--only REGEX] ...

Builds kelvorn (release) and the benchmark programs from this checkout into
build/bench, makes the traces with DepQBF (cached outside the repository, in
$KELVORN_BENCH_CACHE, default /tmp/kelvorn-bench-cache), and for every trace
measures kelvorn and the baseline (bench/baseline.cpp: two passes of reading
and number conversion, nothing else) side by side: wall and CPU time, peak
RSS, the sizes of the trace and of kelvorn's outputs, the time of the
independent checker on those outputs, kelvorn with --lrat and with
--lrat-binary, the outside checkers on those (cake_lpr and lrat-check on the
LRAT proofs, drat-trim on the .rup with --delete), the time CaDiCaL needs to
refute the .cnf, and the memory of kelvorn's first pass against its budget of 16 bytes
per parent reference plus 16 bytes per line. Prints one table and writes the
figures to CACHE/results/.

Parts that cannot run yet (kelvorn does not link, no checker) are skipped
with a note; the traces and the baseline are measured regardless.
"""
import argparse
import concurrent.futures
import datetime
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(REPO, "bench")
BUILD = os.path.join(REPO, "build", "bench")
KELVORN_BUILD = os.path.join(BUILD, "kelvorn")
TOOLS_BUILD = os.path.join(KELVORN_BUILD, "bench")
GEN = os.path.join(BENCH, "gen_formula.py")

DEPQBF_BASE = ["--dep-man=simple", "--traditional-qcdcl", "--no-qbce-dynamic",
               "--trace=qrp"]
LDR = "--long-dist-res"
OUTPUT_SUFFIXES = [".cnf", ".rup", ".grat", ".qrat", ".cert"]

# name, tier, generator arguments, long-distance, expected DepQBF exit code.
# KBKF(t): plain refutations grow about 2.2x per step of t (t=14: 28 MB,
# t=16: 138 MB, t=19: 1.46 GB); with long-distance resolution as t^3
# (t=100: 20 MB, t=200: 155 MB, t=400: 1.38 GB). The negated formulas are
# true and give term proofs. Random seeds picked for the trace size they give.
BENCHMARKS = [
    ("kbkf_t14_T",      "small",  ["kbkf", "--t", "14"], False, 20),
    ("kbkf_t100_TL",    "small",  ["kbkf", "--t", "100"], True, 20),
    ("kbkfneg_t14_T",   "small",  ["kbkf", "--t", "14", "--negate"], False, 10),
    ("kbkfneg_t70_TL",  "small",  ["kbkf", "--t", "70", "--negate"], True, 10),
    ("rnd_v170_s5_TL",  "small",  ["random", "--seed", "5", "--vars", "170", "--ratio", "2.8"], True, 20),
    ("rnd_v150_s5_T",   "small",  ["random", "--seed", "5", "--vars", "150", "--ratio", "2.5"], False, 10),
    ("kbkf_t16_T",      "medium", ["kbkf", "--t", "16"], False, 20),
    ("kbkf_t200_TL",    "medium", ["kbkf", "--t", "200"], True, 20),
    ("kbkfneg_t16_T",   "medium", ["kbkf", "--t", "16", "--negate"], False, 10),
    ("kbkfneg_t150_TL", "medium", ["kbkf", "--t", "150", "--negate"], True, 10),
    ("rnd_v170_s4_TL",  "medium", ["random", "--seed", "4", "--vars", "170", "--ratio", "2.8"], True, 20),
    ("rnd_v160_s4_T",   "medium", ["random", "--seed", "4", "--vars", "160", "--ratio", "2.5"], False, 10),
    ("kbkf_t19_T",      "large",  ["kbkf", "--t", "19"], False, 20),
    ("kbkf_t400_TL",    "large",  ["kbkf", "--t", "400"], True, 20),
    ("kbkfneg_t250_TL", "large",  ["kbkf", "--t", "250", "--negate"], True, 10),
    ("rnd_v170_s1_T",   "large",  ["random", "--seed", "1", "--vars", "170", "--ratio", "2.8"], False, 20),
]
TIERS = ["small", "medium", "large"]


def log(msg):
    print(msg, flush=True)


def run(cmd, **kw):
    return subprocess.run(cmd, **kw)


# ---------------------------------------------------------------- set-up

def ensure_packages():
    need = []
    for tool, pkg in [("/usr/bin/time", "time"), ("depqbf", "depqbf"),
                      ("cadical", "cadical"), ("cmake", "cmake"),
                      ("ninja", "ninja-build"), ("g++", "g++")]:
        if not shutil.which(tool):
            need.append(pkg)
    if need:
        run([os.path.join(REPO, "scripts", "install-deps.sh")] + need, check=True)


def check_disk(cache, tiers):
    # Traces plus one run's outputs (several times the trace) must fit.
    need_gb = {"small": 2, "medium": 8, "large": 30}
    need = max(need_gb[t] for t in tiers)
    os.makedirs(cache, exist_ok=True)
    st = os.statvfs(cache)
    free = st.f_bavail * st.f_frsize / 1e9
    log("disk: %.1f GB free in %s (this tier set wants about %d GB)" % (free, cache, need))
    if free < need:
        log("WARNING: little disk space; large traces or outputs may not fit")


def build(jobs):
    """Builds kelvorn, grat_check and the benchmark programs; returns the
    paths of those that built (None for the others)."""
    have_checker = os.path.exists(os.path.join(REPO, "tests", "tools", "grat_check.cpp"))
    cfg = ["cmake", "-S", REPO, "-B", KELVORN_BUILD, "-G", "Ninja",
           "-DCMAKE_BUILD_TYPE=Release", "-DKELVORN_BENCH=ON",
           "-DKELVORN_TESTS=%s" % ("ON" if have_checker else "OFF")]
    run(cfg, check=True, stdout=subprocess.DEVNULL)
    paths = {}

    def target(build_dir, name, path):
        r = run(["ninja", "-C", build_dir, "-j", str(jobs), name],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if r.returncode == 0 and os.path.exists(path):
            paths[name] = path
        else:
            tail = "\n".join(r.stdout.strip().splitlines()[-3:])
            log("note: %s did not build:\n    %s" % (name, tail.replace("\n", "\n    ")))
            paths[name] = None

    target(KELVORN_BUILD, "kelvorn_core", os.path.join(KELVORN_BUILD, "libkelvorn_core.a"))
    target(KELVORN_BUILD, "kelvorn", os.path.join(KELVORN_BUILD, "kelvorn"))
    if have_checker:
        target(KELVORN_BUILD, "grat_check",
               os.path.join(KELVORN_BUILD, "tests", "tools", "grat_check"))
    else:
        log("note: no tests/tools/grat_check.cpp in this checkout; checker times skipped")
        paths["grat_check"] = None
    outside = os.path.join(REPO, "..", "shared", "tools", "build.sh")
    checkers = os.path.join(KELVORN_BUILD, "outside-checkers")
    if os.path.exists(outside):
        r = run([outside, checkers], stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        for name in ("cake_lpr", "lrat-check", "drat-trim"):
            p = os.path.join(checkers, name)
            paths[name] = p if r.returncode == 0 and os.path.exists(p) else None
    else:
        log("note: no ../shared/tools; LRAT and DRAT checker times skipped")
        paths.update({"cake_lpr": None, "lrat-check": None, "drat-trim": None})
    target(KELVORN_BUILD, "baseline", os.path.join(TOOLS_BUILD, "baseline"))
    target(KELVORN_BUILD, "write_floor", os.path.join(TOOLS_BUILD, "write_floor"))
    if paths["kelvorn_core"]:
        target(KELVORN_BUILD, "dag_memory", os.path.join(TOOLS_BUILD, "dag_memory"))
    else:
        paths["dag_memory"] = None
    if not paths["baseline"]:
        sys.exit("the baseline must build")
    return paths


# ---------------------------------------------------------------- traces

def trace_paths(cache, name):
    base = os.path.join(cache, "traces", name)
    return base + ".qdimacs", base + ".qrp", base + ".json"


def generate(cache, bench, force):
    """Makes NAME.qdimacs and NAME.qrp unless cached; returns the metadata."""
    name, _, gen_args, ldr, expected = bench
    formula, trace, meta_path = trace_paths(cache, name)
    options = DEPQBF_BASE[:2] + ([LDR] if ldr else []) + DEPQBF_BASE[2:]
    if not force and os.path.exists(meta_path) and os.path.exists(trace):
        with open(meta_path) as f:
            meta = json.load(f)
        if meta.get("gen_args") == gen_args and meta.get("depqbf_options") == options:
            return meta
    os.makedirs(os.path.dirname(trace), exist_ok=True)
    run([sys.executable, GEN] + gen_args + ["-o", formula], check=True)
    log("generating %s: depqbf %s (%s)" % (name, " ".join(options), " ".join(gen_args)))
    start = time.time()
    with open(trace + ".part", "w") as out:
        r = run(["depqbf"] + options + [formula], stdout=out, stderr=subprocess.DEVNULL)
    seconds = time.time() - start
    if r.returncode != expected:
        os.remove(trace + ".part")
        raise RuntimeError("%s: depqbf exit %d, expected %d" % (name, r.returncode, expected))
    os.replace(trace + ".part", trace)
    meta = {"name": name, "gen_args": gen_args, "depqbf_options": options,
            "depqbf_exit": r.returncode, "depqbf_seconds": round(seconds, 2),
            "trace_bytes": os.path.getsize(trace)}
    with open(meta_path, "w") as f:
        json.dump(meta, f, indent=1)
    log("  %s: %.1f s, %.1f MB" % (name, seconds, meta["trace_bytes"] / 1e6))
    return meta


# ---------------------------------------------------------------- measuring

TIME_FIELDS = {
    "Elapsed (wall clock) time (h:mm:ss or m:ss)": "wall",
    "User time (seconds)": "user",
    "System time (seconds)": "sys",
    "Maximum resident set size (kbytes)": "rss_kb",
    "Exit status": "exit",
}


def parse_wall(text):
    seconds = 0.0
    for part in text.split(":"):
        seconds = seconds * 60 + float(part)
    return seconds


def measure(cmd, cwd=None, timeout=None, stdout_path=os.devnull):
    """Runs cmd under /usr/bin/time -v; returns wall, cpu (user+sys, and each
    apart), peak RSS in MB, exit status (None on time-out) and the captured
    output."""
    time_file = os.path.join(cwd or "/tmp", ".bench_time.%d" % os.getpid())
    # Outputs of gigabytes exceed what the kernel lets wait for writeback:
    # a run that starts while earlier outputs are still being written is
    # throttled to the disk's speed. Every run starts after a sync.
    os.sync()
    full = ["/usr/bin/time", "-v", "-o", time_file] + cmd
    if timeout:
        full = ["timeout", str(timeout)] + full
    with open(stdout_path, "w") as out:
        r = run(full, cwd=cwd, stdout=out, stderr=subprocess.STDOUT)
    m = {"wall": None, "cpu": None, "user": None, "sys": None, "rss_mb": None,
         "exit": r.returncode}
    if os.path.exists(time_file):
        values = {}
        with open(time_file) as f:
            for line in f:
                key, _, value = line.strip().rpartition(": ")
                if key in TIME_FIELDS:
                    values[TIME_FIELDS[key]] = value
        os.remove(time_file)
        if "wall" in values:
            m["wall"] = parse_wall(values["wall"])
            m["user"], m["sys"] = float(values["user"]), float(values["sys"])
            m["cpu"] = m["user"] + m["sys"]
            m["rss_mb"] = int(values["rss_kb"]) / 1024.0
            m["exit"] = int(values.get("exit", r.returncode))
    if timeout and r.returncode == 124:
        m["exit"] = None
    return m


def measure_write_floor(program, work, total, args):
    """Writing `total` bytes (as many as outputs of kelvorn hold) into the
    same folder, fastest of --runs runs; the file is removed outside the
    timed run."""
    target = os.path.join(work, "write_floor.tmp")
    best = None
    for _ in range(max(1, args.runs)):
        m = measure([program, target, str(total)], cwd=work)
        if os.path.exists(target):
            os.remove(target)
        if best is None or (m["wall"] is not None and m["wall"] < best["wall"]):
            best = m
    return best


def checker_verdict(path, accepted):
    """True when the checker's output holds the line `accepted`; drat-trim
    writes its lines after carriage returns."""
    with open(path, errors="replace") as f:
        return accepted in f.read().replace("\r", "\n").splitlines()


def bench_checkers(paths, work, cnf, lrat_files, row, args):
    """cake_lpr on both LRAT proofs, lrat-check on the text one, and
    drat-trim on the .rup of a run with --delete (which also gives the
    binary proof with deletions that cake_lpr checks last)."""
    jobs = []
    if paths["cake_lpr"]:
        jobs += [("cake_lpr", [paths["cake_lpr"], cnf, lrat_files["text"]], "s VERIFIED UNSAT"),
                 ("cake_lpr_bin", [paths["cake_lpr"], cnf, lrat_files["binary"]], "s VERIFIED UNSAT")]
    if paths["lrat-check"]:
        jobs.append(("lrat_check", [paths["lrat-check"], cnf, lrat_files["text"]], "c VERIFIED"))
    for name, cmd, accepted in jobs:
        if not os.path.exists(cmd[-1]):
            continue
        log_path = os.path.join(work, name + ".out")
        c = measure(cmd, cwd=work, timeout=args.check_timeout, stdout_path=log_path)
        c["verified"] = checker_verdict(log_path, accepted)
        row[name] = c
    if not (paths["drat-trim"] or paths["cake_lpr"]):
        return
    m = measure([paths["kelvorn"], "--lrat-binary", "--delete", "proof.qrp", "formula.qdimacs"],
                cwd=work, timeout=args.kelvorn_timeout,
                stdout_path=os.path.join(work, "kelvorn-delete.out"))
    row["lrat_delete"] = m
    if m["exit"] != 0:
        return
    lrat = os.path.join(work, "proof.qrp.lrat")
    row["lrat_mb"]["binary_delete"] = os.path.getsize(lrat) / 1e6
    if paths["cake_lpr"]:
        log_path = os.path.join(work, "cake_lpr_del.out")
        c = measure([paths["cake_lpr"], cnf, lrat], cwd=work, timeout=args.check_timeout,
                    stdout_path=log_path)
        c["verified"] = checker_verdict(log_path, "s VERIFIED UNSAT")
        row["cake_lpr_del"] = c
    if paths["drat-trim"] and not args.no_drat:
        log_path = os.path.join(work, "drat_trim.out")
        c = measure([paths["drat-trim"], cnf, cnf[:-4] + ".rup", "-t", str(args.drat_timeout)],
                    cwd=work, timeout=args.drat_timeout + 60, stdout_path=log_path)
        c["verified"] = checker_verdict(log_path, "s VERIFIED")
        if checker_verdict(log_path, "s TIMEOUT"):
            c["exit"] = None  # its own time limit: shown as a time-out
        row["drat_trim"] = c


def bench_one(paths, cache, bench, meta, args):
    name = bench[0]
    formula, trace, _ = trace_paths(cache, name)
    row = {"name": name, "tier": bench[1], "result": "false" if bench[4] == 20 else "true",
           "ldr": bench[3], "trace_mb": meta["trace_bytes"] / 1e6,
           "depqbf_s": meta["depqbf_seconds"]}
    work = os.path.join(cache, "run", name)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    out = os.path.join(work, "baseline.out")
    run_kelvorn = paths["kelvorn"] and not args.baseline_only
    if run_kelvorn:
        # Links in a scratch folder, so that the outputs land there.
        os.symlink(trace, os.path.join(work, "proof.qrp"))
        os.symlink(formula, os.path.join(work, "formula.qdimacs"))
    # With --runs N the two programs run in turn N times and each keeps its
    # fastest run: the one least disturbed by whatever else the machine does.
    # kelvorn always writes fresh files (no earlier outputs to truncate).
    # Both programs read the trace from the page cache: whichever ran first
    # would otherwise pay for reading it from disk.
    with open(trace, "rb") as f:
        while f.read(1 << 24):
            pass
    b = k = None
    lrat_runs = {} if run_kelvorn and not args.no_lrat else None
    lrat_files = {"text": os.path.join(work, "text.lrat"), "binary": os.path.join(work, "binary.lrat")}

    def faster(m, best):
        if best is None or (m["wall"] is not None and best["wall"] is not None and
                            m["wall"] < best["wall"]):
            return m
        return best

    def kelvorn_run(options, log_name):
        for suffix in OUTPUT_SUFFIXES + [".lrat"]:
            p = os.path.join(work, "proof.qrp" + suffix)
            if os.path.exists(p):
                os.remove(p)
        return measure([paths["kelvorn"]] + options + ["proof.qrp", "formula.qdimacs"], cwd=work,
                       timeout=args.kelvorn_timeout, stdout_path=os.path.join(work, log_name))

    for _ in range(max(1, args.runs)):
        m = measure([paths["baseline"], trace], cwd=work, stdout_path=out)
        if b is None or (m["wall"] is not None and m["wall"] < b["wall"]):
            b = m
        if lrat_runs is not None:
            # The same translation with an LRAT proof, text and binary; the
            # proofs are kept for the checkers.
            for mode, option in (("text", "--lrat"), ("binary", "--lrat-binary")):
                m = kelvorn_run([option], "kelvorn-%s.out" % mode)
                lrat_runs[mode] = faster(m, lrat_runs.get(mode))
                if m["exit"] == 0:
                    os.replace(os.path.join(work, "proof.qrp.lrat"), lrat_files[mode])
        if run_kelvorn:
            k = faster(kelvorn_run([], "kelvorn.out"), k)
    with open(out) as f:
        counts = f.read().split()
    row["trace_lines"] = int(counts[1]) if len(counts) > 1 else None
    row["baseline"] = b
    row["runs"] = max(1, args.runs)

    if run_kelvorn:
        row["kelvorn"] = k
        row["outputs_mb"] = {}
        for suffix in OUTPUT_SUFFIXES:
            p = os.path.join(work, "proof.qrp" + suffix)
            row["outputs_mb"][suffix] = os.path.getsize(p) / 1e6 if os.path.exists(p) else None
        ok = k["exit"] == 0
        cnf = os.path.join(work, "proof.qrp.cnf")
        if ok and paths["grat_check"] and not args.no_check:
            c = measure([paths["grat_check"], cnf, cnf[:-4] + ".rup", cnf[:-4] + ".grat"],
                        cwd=work, timeout=args.check_timeout,
                        stdout_path=os.path.join(work, "grat_check.out"))
            with open(os.path.join(work, "grat_check.out")) as f:
                c["verdict"] = f.read().strip().splitlines()[-1:] or [""]
            row["grat_check"] = c
        if ok and not args.no_cadical:
            c = measure(["cadical", "-q", cnf], cwd=work, timeout=args.cadical_timeout,
                        stdout_path=os.path.join(work, "cadical.out"))
            row["cadical"] = c  # exit 20: unsatisfiable, as it must be
        if ok and lrat_runs is not None:
            row["lrat"] = lrat_runs
            row["lrat_mb"] = {}
            row["lrat_bytes"] = {}
            for mode, path in lrat_files.items():
                if os.path.exists(path):
                    row["lrat_bytes"][mode] = os.path.getsize(path)
                    row["lrat_mb"][mode] = row["lrat_bytes"][mode] / 1e6
            if not args.no_check:
                bench_checkers(paths, work, cnf, lrat_files, row, args)
        if not args.keep_outputs:  # also spill files a killed run left
            for p in glob.glob(os.path.join(work, "proof.qrp.*")) + list(lrat_files.values()):
                if os.path.exists(p):
                    os.remove(p)
        if ok and paths["write_floor"]:
            total = int(sum(v for v in row["outputs_mb"].values() if v is not None) * 1e6)
            row["write_floor"] = measure_write_floor(paths["write_floor"], work, total, args)
            # An LRAT run writes the proof on top of the plain run's outputs:
            # its floor is the plain run plus writing as many bytes.
            row["lrat_write"] = {
                mode: measure_write_floor(paths["write_floor"], work, size, args)
                for mode, size in (row.get("lrat_bytes") or {}).items()}
    if paths["dag_memory"] and not args.baseline_only:
        link = os.path.join(work, "dag.qrp")
        os.symlink(trace, link)
        out = os.path.join(work, "dag_memory.out")
        d = measure([paths["dag_memory"], link], cwd=work, stdout_path=out)
        with open(out) as f:
            text = f.read()
        d.update({k: float(v) for k, v in re.findall(r"(\w+)=([\d.]+)", text)})
        row["dag"] = d
        for p in glob.glob(link + ".*"):
            os.remove(p)
    return row


# ---------------------------------------------------------------- report

def fmt(v, spec="%.2f", none="-"):
    return none if v is None else spec % v


def cell_time(m):
    if m is None:
        return "-"
    if m["exit"] is None:
        return "timeout"
    return fmt(m["wall"])


def print_table(rows, notes):
    head = ["trace", "res", "MB", "lines", "base s", "base cpu", "base MB",
            "kel s", "kel cpu", "kel MB", "x wall", "x cpu", "out MB",
            "floor s", "x floor", "check s", "cadical s", "dag B/budget",
            "lrat s", "x lrat", "lfloor s", "xf lrat", "lratb s", "x lratb", "lbfloor s",
            "xf lratb", "cake s", "cake b s", "cake bd s",
            "lrat-check s", "drat-trim s"]
    lines = [head]
    for r in rows:
        b, k = r["baseline"], r.get("kelvorn")
        out_total = None
        if r.get("outputs_mb"):
            out_total = sum(v for v in r["outputs_mb"].values() if v is not None)
        ratio_wall = ratio_cpu = floor = ratio_floor = None
        if k and k["exit"] == 0 and b["wall"]:
            ratio_wall = k["wall"] / max(b["wall"], 1e-3)
            ratio_cpu = k["cpu"] / max(b["cpu"], 1e-3)
            w = r.get("write_floor")
            if w and w["exit"] == 0 and w["wall"] is not None:
                floor = b["wall"] + w["wall"]
                ratio_floor = k["wall"] / max(floor, 1e-3)
        kel_cells = ["-", "-", "-"]
        if k:
            kel_cells = [cell_time(k) if k["exit"] in (0, None) else "exit %s" % k["exit"],
                         fmt(k["cpu"]), fmt(k["rss_mb"], "%.0f")]
        check = r.get("grat_check")
        check_cell = "-"
        if check:
            verdict = check.get("verdict", [""])[0]
            check_cell = cell_time(check) + ("" if verdict == "valid" else " " + (verdict[:12] or "?"))
        cad = r.get("cadical")
        cad_cell = "-"
        if cad:
            cad_cell = cell_time(cad)
            if cad["exit"] not in (None, 20):
                cad_cell += " exit %s" % cad["exit"]
        dag = r.get("dag")
        dag_cell = "-"
        if dag and "ratio" in dag:
            dag_cell = "%.2f" % dag["ratio"]
        elif dag:
            dag_cell = "exit %s" % dag["exit"]
        lrat_cells = []
        for mode in ("text", "binary"):
            m = (r.get("lrat") or {}).get(mode)
            w = (r.get("lrat_write") or {}).get(mode)
            ratio = lrat_floor = ratio_lrat_floor = None
            if m and m["exit"] == 0 and k and k["exit"] == 0 and k["wall"]:
                ratio = m["wall"] / max(k["wall"], 1e-3)
                if w and w["exit"] == 0 and w["wall"] is not None:
                    lrat_floor = k["wall"] + w["wall"]
                    ratio_lrat_floor = m["wall"] / max(lrat_floor, 1e-3)
            lrat_cells += [cell_time(m) if not m or m["exit"] in (0, None) else "exit %s" % m["exit"],
                           fmt(ratio, "%.2f"), fmt(lrat_floor), fmt(ratio_lrat_floor, "%.2f")]
        for name in ("cake_lpr", "cake_lpr_bin", "cake_lpr_del", "lrat_check", "drat_trim"):
            c = r.get(name)
            failed = c and not c.get("verified") and c["exit"] is not None
            lrat_cells.append(cell_time(c) + (" FAILED" if failed else ""))
        lines.append([r["name"], r["result"][0].upper(), "%.0f" % r["trace_mb"],
                      fmt(r["trace_lines"], "%d"), fmt(b["wall"]), fmt(b["cpu"]),
                      fmt(b["rss_mb"], "%.0f")] + kel_cells +
                     [fmt(ratio_wall, "%.1f"), fmt(ratio_cpu, "%.1f"),
                      fmt(out_total, "%.0f"), fmt(floor), fmt(ratio_floor, "%.1f"),
                      check_cell, cad_cell, dag_cell] + lrat_cells)
    widths = [max(len(str(l[i])) for l in lines) for i in range(len(head))]
    for i, l in enumerate(lines):
        print("  ".join(str(c).ljust(widths[j]) if j == 0 else str(c).rjust(widths[j])
                        for j, c in enumerate(l)))
        if i == 0:
            print("  ".join("-" * w for w in widths))
    print()
    print("x wall / x cpu: kelvorn / baseline. out MB: .cnf+.rup+.grat+.qrat+.cert.")
    print("floor s: baseline + bench/write_floor writing out MB in 64 KiB blocks "
          "(the least a translator with these outputs must do); x floor: kelvorn / floor.")
    runs = max([r.get("runs", 1) for r in rows] or [1])
    if runs > 1:
        print("times: the fastest of %d runs of each program, taken in turn." % runs)
    print("lrat s / lratb s: kelvorn --lrat / --lrat-binary; x lrat, x lratb: against kel s. "
          "lfloor s / lbfloor s: kel s + bench/write_floor writing as many bytes as the "
          ".lrat holds (text / binary); xf lrat, xf lratb: against that floor. "
          "cake s, cake b s: cake_lpr on those proofs; cake bd s: on --lrat-binary --delete; "
          "lrat-check s: on the text proof; drat-trim s: on the .rup of --delete "
          "(FAILED: no verified line, e.g. cake_lpr's heap exhausted).")
    print("dag B/budget: heap left by the first pass / (16 B per parent reference "
          "+ 16 B per line); at most 1.00 meets the target.")
    for n in notes:
        print("note: " + n)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    ap.add_argument("--tier", default="all", help="small, medium, large, all or a comma list")
    ap.add_argument("--only", help="regular expression on trace names")
    ap.add_argument("--cache", default=os.environ.get("KELVORN_BENCH_CACHE",
                                                      "/tmp/kelvorn-bench-cache"))
    ap.add_argument("--generate-only", action="store_true", help="make the traces, measure nothing")
    ap.add_argument("--baseline-only", action="store_true", help="do not run kelvorn")
    ap.add_argument("--regenerate", action="store_true", help="remake cached traces")
    ap.add_argument("--no-build", action="store_true", help="use the programs in build/bench as they are")
    ap.add_argument("--no-check", action="store_true", help="skip grat_check")
    ap.add_argument("--no-cadical", action="store_true", help="skip CaDiCaL")
    ap.add_argument("--no-lrat", action="store_true", help="skip the runs with LRAT output")
    ap.add_argument("--no-drat", action="store_true", help="skip drat-trim")
    ap.add_argument("--drat-timeout", type=int, default=600)
    ap.add_argument("--keep-outputs", action="store_true", help="keep kelvorn's outputs in CACHE/run")
    ap.add_argument("--kelvorn-timeout", type=int, default=3600)
    ap.add_argument("--check-timeout", type=int, default=1800)
    ap.add_argument("--cadical-timeout", type=int, default=300)
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 2),
                    help="parallel build jobs and DepQBF runs")
    ap.add_argument("--runs", type=int, default=1,
                    help="run baseline and kelvorn in turn this often, keep each one's fastest")
    ap.add_argument("--list", action="store_true", help="list the traces and exit")
    args = ap.parse_args()

    tiers = TIERS if args.tier == "all" else args.tier.split(",")
    chosen = [b for b in BENCHMARKS if b[1] in tiers and
              (not args.only or re.search(args.only, b[0]))]
    if args.list:
        for b in chosen:
            print("%-18s %-6s %-5s %s%s" % (b[0], b[1], "false" if b[4] == 20 else "true",
                                           " ".join(b[2]), "  (long-distance)" if b[3] else ""))
        return
    if not chosen:
        sys.exit("no trace chosen")

    ensure_packages()
    check_disk(args.cache, sorted({b[1] for b in chosen}, key=TIERS.index))
    notes = []
    if args.no_build:
        paths = {n: (p if os.path.exists(p) else None) for n, p in [
            ("kelvorn", os.path.join(KELVORN_BUILD, "kelvorn")),
            ("grat_check", os.path.join(KELVORN_BUILD, "tests", "tools", "grat_check")),
            ("baseline", os.path.join(TOOLS_BUILD, "baseline")),
            ("cake_lpr", os.path.join(KELVORN_BUILD, "outside-checkers", "cake_lpr")),
            ("lrat-check", os.path.join(KELVORN_BUILD, "outside-checkers", "lrat-check")),
            ("drat-trim", os.path.join(KELVORN_BUILD, "outside-checkers", "drat-trim")),
            ("write_floor", os.path.join(TOOLS_BUILD, "write_floor")),
            ("dag_memory", os.path.join(TOOLS_BUILD, "dag_memory"))]}
    else:
        paths = build(args.jobs)
    if not paths["kelvorn"]:
        notes.append("kelvorn does not build in this checkout: only the baseline was measured")
    if not paths["grat_check"]:
        notes.append("no grat_check: checker times skipped")
    if not paths["dag_memory"]:
        notes.append("dag_memory did not build: first-pass memory not measured")

    # DepQBF runs are independent: several at once.
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = {b[0]: pool.submit(generate, args.cache, b, args.regenerate) for b in chosen}
        metas = {name: f.result() for name, f in futures.items()}
    if args.generate_only:
        for b in chosen:
            m = metas[b[0]]
            print("%-18s %10.1f MB  depqbf %7.1f s" % (b[0], m["trace_bytes"] / 1e6, m["depqbf_seconds"]))
        return

    rows = []
    for b in chosen:
        log("measuring %s" % b[0])
        rows.append(bench_one(paths, args.cache, b, metas[b[0]], args))
    results = os.path.join(args.cache, "results")
    os.makedirs(results, exist_ok=True)
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
    commit = run(["git", "-C", REPO, "rev-parse", "--short", "HEAD"],
                 stdout=subprocess.PIPE, text=True).stdout.strip()
    with open(os.path.join(results, "bench-%s-%s.json" % (stamp, commit)), "w") as f:
        json.dump({"commit": commit, "rows": rows}, f, indent=1)
    print()
    print("kelvorn benchmark, commit %s, %s" % (commit, stamp))
    print_table(rows, notes)
    print("figures: %s" % os.path.join(results, "bench-%s-%s.json" % (stamp, commit)))


if __name__ == "__main__":
    main()
