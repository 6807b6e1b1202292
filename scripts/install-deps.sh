#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Zorvel need.
# Idempotent: installs only what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libboost-system1.81-dev libboost-url1.81-dev libboost-json1.81-dev libboost-filesystem1.81-dev
  libsqlite3-dev sqlite3
  libspdlog-dev libfmt-dev
  libtomlplusplus-dev nlohmann-json3-dev
  libhowardhinnant-date-dev tzdata
  libzip-dev zipcmp zipmerge ziptool zip
  libarchive-tools p7zip-full python3
  libvips-tools
  libavahi-client-dev
  libcurl4-openssl-dev ca-certificates
  libsodium-dev
  qt6-base-dev xvfb xauth
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg procps curl ccache
  gnupg
)
if [ "${ZORVEL_BENCH_DEPS:-0}" = "1" ]; then
  # The peers the benchmarks measure the service against: nginx (streaming) and a Node `ws`
  # broadcast server (fan-out). node-ws needs only a `node` command, which the front end's
  # tools bring.
  PACKAGES+=(nginx-light node-ws)
fi
if [ "${ZORVEL_FUZZ_DEPS:-0}" = "1" ]; then
  # scripts/fuzz.sh: clang with libFuzzer and its sanitizer runtimes. The ordinary build needs none.
  PACKAGES+=(clang libclang-rt-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The web pages: Node 18 or later with npm, and Chromium for their browser tests. Tested by command
# and version, not by package: some images carry a Node of their own that conflicts with Debian's
# npm package; a fresh Debian 12 gets nodejs 18 and npm 9 from Debian.
node_major="$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)"
if ! command -v npm >/dev/null 2>&1 || [ "$node_major" -lt 18 ]; then
  missing+=(nodejs npm)
fi
if ! command -v chromium >/dev/null 2>&1; then
  missing+=(chromium)
fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
