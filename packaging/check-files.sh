#!/usr/bin/env bash
# Static checks of the installation files, cheap enough for every test run: the appliance's units
# pass systemd-analyze verify (but for the programs that exist only on an installed appliance),
# the sudo rule parses, the scripts parse, the desktop entry validates. A check whose tool is not
# installed is skipped and says so.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
failed=0
fail() { echo "packaging files: $*" >&2; failed=1; }

if command -v systemd-analyze >/dev/null; then
  # On the appliance ZorvelBackend is built in /opt/zorvel and cage is installed by the installer.
  out="$(cd "$here/appliance" && systemd-analyze verify zorvel-backend.service zorvel-kiosk.service 2>&1 \
    | grep -v -e 'Command /opt/zorvel/build/release/backend/ZorvelBackend is not executable' \
              -e 'Command /usr/bin/cage is not executable')"
  [ -z "$out" ] || fail "systemd-analyze verify: $out"
else
  echo "packaging files: systemd-analyze missing, units not verified"
fi

if command -v visudo >/dev/null; then
  visudo -c -q -f "$here/appliance/sudoers" || fail "the sudo rule does not parse"
else
  echo "packaging files: visudo missing, sudo rule not parsed"
fi

sh -n "$here/appliance/zorvel-uninstall" || fail "zorvel-uninstall does not parse"
for script in install-appliance.sh appliance-build.sh package.sh check-package.sh check-appliance.sh; do
  bash -n "$root/scripts/$script" || fail "$script does not parse"
done

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$here/linux/zorvel.desktop" || fail "the desktop entry does not validate"
  desktop-file-validate "$here/linux/zorvel-autostart.desktop" || fail "the autostart entry does not validate"
else
  echo "packaging files: desktop-file-validate missing, desktop entry not validated"
fi
exit $failed
