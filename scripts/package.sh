#!/usr/bin/env bash
# Builds the Debian package of the packaged programs into dist/zorvel_<version>_<arch>.deb:
# installs what is missing, builds the pages and the "package" preset, and runs CPack.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# CPack's Debian generator computes the library dependencies with dpkg-shlibdeps (dpkg-dev) on the
# files that `file` recognises as programs; a minimal Debian 12 has neither.
if ! command -v dpkg-shlibdeps >/dev/null 2>&1 || ! command -v file >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get install -y -qq --no-install-recommends dpkg-dev file
fi
bash scripts/build-frontend.sh
bash scripts/build.sh package --target ZorvelBackend ZorvelTray
rm -rf build/package/cpack
(cd build/package && cpack --config CPackConfig.cmake)
mkdir -p dist
for deb in build/package/cpack/zorvel_*.deb; do
  mv -f "$deb" dist/
  echo "package: dist/$(basename "$deb")"
done
