#!/usr/bin/env bash
# Builds the web pages into frontend/out: npm ci from the committed lock, then the Vite build.
set -euo pipefail
cd "$(dirname "$0")/../frontend"
npm ci --no-audit --no-fund
npm run build
