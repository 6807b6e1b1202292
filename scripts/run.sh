#!/usr/bin/env bash
# Installs what is missing, builds the optimised service and the pages, and runs ZorvelBackend
# on port 8000 with its default data root backend/data/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build-frontend.sh
# Only the program it runs: the benchmarks and the tray of the same preset are built when asked for.
bash scripts/build.sh release --target ZorvelBackend
exec build/release/backend/ZorvelBackend
