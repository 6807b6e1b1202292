#!/usr/bin/env bash
# Configures and builds one preset: dev (sanitizers, tests) or release (optimised, benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
shift || true
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" "$@"
