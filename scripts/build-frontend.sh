#!/usr/bin/env bash
# Builds the web pages into frontend/out.
set -euo pipefail
cd "$(dirname "$0")/../frontend"
if [ -f package.json ]; then
  npm ci --no-audit --no-fund
  npm run build
else
  rm -rf out
  cp -r static out
fi
