#!/usr/bin/env bash
# Prints the benchmark table for a release build: bench/run.sh BUILD_DIR
# (./kx bench builds build-release and runs this).
set -euo pipefail
build=${1:-build-release}
exec "$build/bench/kxbench" "$build"
