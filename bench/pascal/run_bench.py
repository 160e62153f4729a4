#!/usr/bin/env python3
"""Times the benchmark programs with the interpreter, Lua 5.4 and Free Pascal.

Each program exists as NAME.pas (run by velmaris-cli and compiled by fpc) and NAME.lua.
Times are processor time of compiling and running the program (for the interpreter and
Lua, measured inside the process so start-up is left out; for fpc, the whole process),
the best of several runs. All three must print the same output.

Usage: run_bench.py PATH/TO/velmaris-cli [--runs N] [--only NAME,NAME...]
       run_bench.py PATH/TO/velmaris-cli --against PATH/TO/other/velmaris-cli [--only NAME,NAME...]

With --against, counts the instructions of compiling and running each program in both builds
under callgrind (the same on a busy machine as on a quiet one) and prints their ratio.
"""
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAMS = ["fib", "loop", "strbuild", "htmlscan", "bubble", "varcall",
            "appendexpr10k", "appendtemp10k", "appendexpr100k", "appendtemp100k", "insertbuild", "listtext"]
LUA_TIMER = ("local c = os.clock() dofile(os.getenv('VGC_BENCH_LUA')) "
             "io.stderr:write(string.format('cpu %.3f\\n', (os.clock() - c) * 1000))")


def ours(cli, prog, hook):
    args = [cli, "pascal", "--time"] + (["--null-hook"] if hook else []) + [prog]
    r = subprocess.run(args, capture_output=True, text=True, check=True)
    m = re.search(r"compile ([\d.]+) ms, run ([\d.]+) ms", r.stderr)
    return r.stdout, float(m.group(1)) + float(m.group(2))


def lua(lua_bin, prog):
    env = dict(os.environ, VGC_BENCH_LUA=prog)
    r = subprocess.run([lua_bin, "-e", LUA_TIMER], capture_output=True, text=True, check=True, env=env)
    return r.stdout, float(re.search(r"cpu ([\d.]+)", r.stderr).group(1))


def native(binary):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    r = subprocess.run([binary], capture_output=True, text=True, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.stdout, (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000


def instructions(cli, prog):
    """Instructions executed inside Interpreter::compile and Interpreter::run."""
    with tempfile.NamedTemporaryFile(prefix="vgc-cg-") as out:
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out.name,
                        "--toggle-collect=vgc::pascal::Interpreter::compile*",
                        "--toggle-collect=vgc::pascal::Interpreter::run*", cli, "pascal", prog],
                       capture_output=True, text=True, check=True)
        with open(out.name) as f:
            return int(re.search(r"^summary: (\d+)", f.read(), re.M).group(1))


def compare(cli, base, programs):
    print("| benchmark | ours, instructions | base, instructions | ours/base |")
    print("|---|---:|---:|---:|")
    for name in programs:
        pas = os.path.join(HERE, name + ".pas")
        a, b = instructions(cli, pas), instructions(base, pas)
        print(f"| {name} | {a:,} | {b:,} | {a / b:.3f} |")


def best(fn, runs):
    results = [fn() for _ in range(runs)]
    outputs = {o for o, _ in results}
    if len(outputs) != 1:
        raise SystemExit("output changes between runs")
    return outputs.pop(), min(t for _, t in results)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    cli = sys.argv[1]
    programs = PROGRAMS
    if "--only" in sys.argv:
        programs = sys.argv[sys.argv.index("--only") + 1].split(",")
    if "--against" in sys.argv:
        return compare(cli, sys.argv[sys.argv.index("--against") + 1],
                       programs if "--only" in sys.argv else ["empty"] + programs)
    runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 5
    lua_bin = shutil.which("lua5.4")
    fpc = shutil.which("fpc")
    work = tempfile.mkdtemp(prefix="vgc-pascal-bench-")
    rows = []
    for name in programs:
        pas = os.path.join(HERE, name + ".pas")
        out, t_ours = best(lambda: ours(cli, pas, False), runs)
        out_h, t_hook = best(lambda: ours(cli, pas, True), runs)
        t_lua = t_fpc = None
        if lua_bin:
            out_l, t_lua = best(lambda: lua(lua_bin, os.path.join(HERE, name + ".lua")), runs)
            if out_l != out:
                raise SystemExit(f"{name}: Lua prints {out_l!r}, the interpreter {out!r}")
        if fpc:
            exe = os.path.join(work, name)
            subprocess.run([fpc, "-Mdelphi", "-O2", "-FE" + work, "-o" + exe, pas], capture_output=True, check=True)
            out_f, t_fpc = best(lambda: native(exe), runs)
            if out_f != out:
                raise SystemExit(f"{name}: fpc prints {out_f!r}, the interpreter {out!r}")
        if out_h != out:
            raise SystemExit(f"{name}: output changes with the hook set")
        rows.append((name, t_ours, t_hook, t_lua, t_fpc))
    shutil.rmtree(work, ignore_errors=True)

    def ms(v):
        return "-" if v is None else f"{v:.1f}"

    def ratio(a, b):
        return "-" if b is None else f"{a / b:.2f}"

    print("| benchmark | ours ms | ours, no-op hook ms | Lua 5.4 ms | fpc ms | ours/Lua | hook/Lua |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for name, t_ours, t_hook, t_lua, t_fpc in rows:
        print(f"| {name} | {ms(t_ours)} | {ms(t_hook)} | {ms(t_lua)} | {ms(t_fpc)} | {ratio(t_ours, t_lua)} | {ratio(t_hook, t_lua)} |")


if __name__ == "__main__":
    main()
