#!/usr/bin/env bash
# Installs what is missing, builds the optimised service and the pages, and runs ZorvelBackend
# on port 8000 with its default data root backend/data/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build-frontend.sh
bash scripts/build.sh release
exec build/release/backend/ZorvelBackend
