#!/usr/bin/env bash
# Builds the lattice file parser's libFuzzer target with clang++-14 in a build directory of
# its own and fuzzes it for a while on a scratch copy of the seed corpus. Exits non-zero when
# the fuzzer finds a crash, a leak, a sanitizer report or a hang; the input that caused it is
# kept in the artifact folder.
#
# Environment: FUZZ_SECONDS (default 60), FUZZ_BUILD_DIR (default: $TMPDIR/veltrane-build-fuzz),
# FUZZ_ARTIFACTS (default: FUZZ_BUILD_DIR/fuzz-artifacts), FUZZ_CXX (default: clang++-14).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${FUZZ_SECONDS:-60}"
build="${FUZZ_BUILD_DIR:-${TMPDIR:-/tmp}/veltrane-build-fuzz}"
artifacts="${FUZZ_ARTIFACTS:-$build/fuzz-artifacts}"
compiler="${FUZZ_CXX:-clang++-14}"

command -v "$compiler" >/dev/null || { echo "fuzz-reader: $compiler not found" >&2; exit 2; }
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

cmake -S "$root" -B "$build" "${generator[@]}" \
  -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANE_BENCHMARKS=OFF
cmake --build "$build" --target fuzz_lattice_reader

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp "$root/tests/files/corpus/"* "$scratch/"
mkdir -p "$artifacts"

# Each input is parsed whole; one taking more than 10 s is a hang.
"$build/tests/files/fuzz_lattice_reader" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$scratch"
