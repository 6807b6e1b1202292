#!/usr/bin/env bash
# Checks the Debian package, as root, from the project root of a clone on a pristine Debian 12 (a
# new machine, container or chroot: it installs and removes packages): builds it with package.sh,
# has lintian report no error, installs it with apt, checks the menu entry, starts the installed
# ZorvelBackend and reads /api/health and the pages, then removes the package and finds none of
# its files left. With a path to a .deb, checks that package instead of building one.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/check-common.sh
export DEBIAN_FRONTEND=noninteractive

if [ $# -gt 0 ]; then
  deb="$1"  # a package built elsewhere
  apt-get update -qq  # package.sh would have: a new machine has no package lists yet
else
  bash scripts/package.sh
  debs=(dist/zorvel_*.deb)
  [ ${#debs[@]} -eq 1 ] || check_fail "expected one package in dist/, found ${debs[*]}"
  deb="${debs[0]}"
fi
[[ "$deb" == /* ]] || deb="./$deb"
[[ "$(basename "$deb")" =~ ^zorvel_[0-9.]+_$(dpkg --print-architecture)\.deb$ ]] || check_fail "package name $deb"

command -v lintian >/dev/null || apt-get install -y -qq --no-install-recommends lintian >/dev/null
lintian --fail-on error "$deb" || check_fail "lintian reports errors"
check_ok "lintian: no error"

apt-get install -y -qq "$deb" >/dev/null
for program in ZorvelBackend ZorvelTray; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || check_fail "$program is not on the PATH"
done
command -v desktop-file-validate >/dev/null \
  || apt-get install -y -qq --no-install-recommends desktop-file-utils >/dev/null
desktop-file-validate /usr/share/applications/zorvel.desktop || check_fail "desktop entry"
grep -qx 'Exec=ZorvelTray' /usr/share/applications/zorvel.desktop || check_fail "desktop entry Exec"
[ -f /usr/share/icons/hicolor/scalable/apps/zorvel.svg ] || check_fail "menu icon"
check_ok "installed with apt: ZorvelBackend and ZorvelTray on the PATH, menu entry and icon"

# The packaged back end, as an ordinary user: its data goes to that user's data directory.
id zorvelcheck >/dev/null 2>&1 || useradd --create-home zorvelcheck
out="$(mktemp -d)"
probe_backend "$out" runuser -u zorvelcheck -- env HOME=/home/zorvelcheck ZorvelBackend \
  || check_fail "the installed ZorvelBackend did not answer (log: $out/backend.log)"
grep -q '"status": *"ok"' "$out/health.json" || check_fail "/api/health: $(cat "$out/health.json")"
grep -qi '<html' "$out/index.html" || check_fail "the pages are not served at /"
[ -f /home/zorvelcheck/.local/share/zorvel/data/database.db ] || check_fail "data root of the packaged build"
check_ok "ZorvelBackend answered /api/health ($(cat "$out/health.json")) and served the pages"
userdel -r zorvelcheck 2>/dev/null || true

files="$(mktemp)"
dpkg -L zorvel | while read -r path; do [ -d "$path" ] && [ ! -L "$path" ] || echo "$path"; done >"$files"
apt-get remove -y -qq zorvel >/dev/null
left=()
while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then left+=("$path"); fi
done <"$files"
[ ${#left[@]} -eq 0 ] || check_fail "left after apt remove: ${left[*]}"
for dir in /usr/lib/zorvel /usr/share/doc/zorvel; do [ ! -e "$dir" ] || check_fail "$dir left after apt remove"; done
status="$(dpkg-query -W -f='${db:Status-Abbrev}' zorvel 2>/dev/null || true)"
[ -z "$status" ] || [[ "$status" == un* ]] || check_fail "dpkg still holds zorvel: $status"
check_ok "apt remove left no file of the package ($(wc -l <"$files") files checked)"
echo "check-package: all checks passed"
