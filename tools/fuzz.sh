#!/usr/bin/env bash
# fuzz.sh [--smoke] [SECONDS] [TARGET...]: builds the libFuzzer targets (clang, ASan + UBSan; the
# fuzz preset) and runs each for SECONDS (default 600), one after another, over a working copy of
# its seed corpus with its dictionary. --smoke runs each for 12 s (CI). Targets: save scene
# pattern driver (default: all). Findings land in build/fuzz/findings/TARGET/ and fail the run;
# a reproducer worth keeping goes into tests/fuzz/corpus/TARGET/, which every normal build
# replays (ctest -R fuzz_corpus). An input that takes over 30 s is a hang (a loaded machine can
# stall one for seconds, so the limit is loose).
#   FUZZ_JOBS=N runs N processes per target at once (libFuzzer -fork), for long runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

seconds=600
if [ "${1:-}" = "--smoke" ]; then seconds=12; shift; fi
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then seconds="$1"; shift; fi
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(save scene pattern driver)

# clang and its runtime (libFuzzer, the sanitizers) come from Debian's packages.
need=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "fuzz: installing ${need[*]}" >&2
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >&2
  $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >&2
fi
"$root/tools/setup.sh"

if [ ! -f build/fuzz/build.ninja ]; then cmake --preset fuzz >/dev/null; fi
cmake --build build/fuzz -j "$(nproc)" $(printf -- '--target fuzz_%s ' "${targets[@]}") | grep -v -E '^\[[0-9]+/[0-9]+\] ' || [ "${PIPESTATUS[0]}" -eq 0 ]

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in "${targets[@]}"; do
  work="build/fuzz/work/$t" findings="build/fuzz/findings/$t"
  mkdir -p "$work" "$findings"
  fork=()
  [ -n "${FUZZ_JOBS:-}" ] && fork=(-fork="$FUZZ_JOBS" -ignore_crashes=0)
  echo "fuzz: $t for ${seconds}s" >&2
  # New inputs go to the working corpus; the seeds in the repository are only read.
  if ! "build/fuzz/tests/fuzz/fuzz_$t" "$work" "tests/fuzz/corpus/$t" -dict="tests/fuzz/$t.dict" \
      -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="$findings/" "${fork[@]}" 2>"build/fuzz/$t.log"; then
    echo "fuzz: $t found a fault; see build/fuzz/$t.log and $findings/" >&2
    tail -40 "build/fuzz/$t.log" >&2
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^#[0-9]+ +DONE|^Done' "build/fuzz/$t.log" >&2 || true
done
exit $status
