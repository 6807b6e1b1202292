#!/usr/bin/env bash
# Builds the appliance's programs (the pages and the optimised ZorvelBackend) in its working copy,
# unless the checked-out commit is already built. The installer runs it once; the back-end unit
# runs it before every start, so that the sources an update pulled are what starts.
set -euo pipefail
cd "$(dirname "$0")/.."
stamp=build/release/.built-commit
head="$(git rev-parse HEAD)"
if [ -x build/release/backend/ZorvelBackend ] && [ -f frontend/out/index.html ] \
   && [ "$(cat "$stamp" 2>/dev/null)" = "$head" ]; then
  echo "appliance-build: $head is built"
  exit 0
fi
echo "appliance-build: building $head"
bash scripts/build-frontend.sh
bash scripts/build.sh release --target ZorvelBackend
echo "$head" >"$stamp"
