#!/usr/bin/env bash
# Builds the libFuzzer programs (clang, `fuzz` preset) into build/fuzz and runs each one for SECONDS
# seconds from its seed corpus, one program at a time. Exits non-zero when one crashes, leaks, runs
# out of memory or times out on an input; that input is kept beside the program as
# build/fuzz/fuzz_<what>-crash-… (or -leak-, -oom-, -timeout-) and can be replayed with
# `build/fuzz/fuzz_<what> FILE`.
#   bash scripts/fuzz.sh SECONDS [WHAT...]   (WHAT: range_header, multipart_body…; default: all)
# New inputs that reach new code go to build/fuzz/corpus/<what>; the seeds in backend/fuzz/seeds are
# only read. It uses both cores: run it under `nice` on a shared machine.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:?usage: scripts/fuzz.sh SECONDS [WHAT...]}"
shift
ZORVEL_FUZZ_DEPS=1 bash scripts/install-deps.sh

if [ $# -gt 0 ]; then
  what=("$@")
else
  what=()
  for source in backend/fuzz/fuzz_*.cpp; do
    name="$(basename "$source" .cpp)"
    what+=("${name#fuzz_}")
  done
fi
programs=()
for w in "${what[@]}"; do programs+=("fuzz_$w"); done

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${ZORVEL_FUZZ_JOBS:-2}" --target "${programs[@]}"

failed=()
for w in "${what[@]}"; do
  corpus="build/fuzz/corpus/$w"
  mkdir -p "$corpus"
  echo "== fuzz_$w for ${seconds}s"
  # -close_fd_mask=1: the readers' own messages on standard output (a malformed config.toml is
  # reported there) would bury the fuzzer's; its reports go to standard error.
  if ! "build/fuzz/fuzz_$w" "$corpus" "backend/fuzz/seeds/$w" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="build/fuzz/fuzz_$w-" \
      2> "build/fuzz/fuzz_$w.log"; then
    failed+=("$w")
    tail -n 40 "build/fuzz/fuzz_$w.log"
  fi
  grep -E "^stat::(number_of_executed_units|peak_rss_mb)|Done [0-9]+ runs" "build/fuzz/fuzz_$w.log" || true
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failures in ${failed[*]} (inputs in build/fuzz/fuzz_<what>-*)"
  exit 1
fi
echo "fuzz: ${#what[@]} programs ran ${seconds}s each without a finding"
