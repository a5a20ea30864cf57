#!/usr/bin/env bash
# Builds the transfer benchmark (Release, in build/) and runs it headless.
# Arguments are passed on to the benchmark (--help lists them), for example
#   bench/run.sh --size-mb 50,1000 --repeats 3
# for the README's tables at both sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
# The benchmark lives beside the tests and is only configured with them.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVREL_BUILD_TESTS=ON >/dev/null
cmake --build build --target transfer_bench
QT_QPA_PLATFORM=offscreen exec build/bench/transfer_bench "$@"
