#!/usr/bin/env bash
# Whole-process start-up of the two programs: `artview --version` beside
# `joinform --version`, run interleaved (one of each in turn, so a busy
# moment costs both alike), RUNS times each; prints each program's median
# wall time and their ratio.
#   bench/startup.sh BUILD_DIR [RUNS]
set -euo pipefail
build="$1"
runs="${2:-201}"
artview="$build/artview/artview"
joinform="$build/joinform/joinform"
python3 - "$artview" "$joinform" "$runs" <<'PY'
import statistics, subprocess, sys, time
artview, joinform, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
times = {artview: [], joinform: []}
for _ in range(runs):
    for program in (artview, joinform):
        start = time.perf_counter_ns()
        subprocess.run([program, "--version"], stdout=subprocess.DEVNULL, check=True)
        times[program].append((time.perf_counter_ns() - start) / 1e6)
a = statistics.median(times[artview])
j = statistics.median(times[joinform])
print(f"artview --version:  median {a:.2f} ms over {runs} runs")
print(f"joinform --version: median {j:.2f} ms over {runs} runs")
print(f"ratio artview / joinform: {a / j:.2f}")
PY
