#!/usr/bin/env bash
# Builds Veltrane and runs every test: the normal build, the build with AddressSanitizer
# and UndefinedBehaviorSanitizer, a sweep on a one-node Slurm, and a bounded run of the lattice
# reader's fuzzer.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/tools/setup.sh" dev asan
cd "$top"
ctest --preset dev
ctest --preset asan
"$top/tools/slurm-test.sh" "$top/build/dev"
FUZZ_SECONDS=60 FUZZ_BUILD_DIR="$top/build/fuzz" "$top/tools/fuzz-reader.sh"
