#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and UBSan, libraries
# instrumented for coverage) and runs each for a share of a time budget.
#   scripts/fuzz.sh [SECONDS]    total budget, default 60
# Findings are written to build-fuzz/findings/; the script fails when a target crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
budget=${1:-60}
scripts/install-deps.sh scripts/packages-fuzz.txt

build=build-fuzz
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_FUZZ=ON -DVELMORA_BUILD_APP=OFF -DVELMORA_BUILD_BENCH=OFF -DVELMORA_WERROR=OFF "${launcher[@]}" \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_targets >/dev/null

mapfile -t targets < <(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets built" >&2; exit 1; }
share=$(( budget / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1
mkdir -p "$build/findings"
for target in "${targets[@]}"; do
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "fuzzing $name for ${share} s"
  "$target" -max_total_time="$share" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/findings/$name-" -print_final_stats=1 \
    "$corpus" "${seeds[@]}" 2>"$build/findings/$name.log" \
    || { tail -n 40 "$build/findings/$name.log" >&2; exit 1; }
  grep -E '^stat::number_of_executed_units' "$build/findings/$name.log" || true
done
