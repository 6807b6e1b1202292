#!/usr/bin/env bash
# Checks the appliance installer, as root, from the project root of a git clone on a pristine
# Debian 12 where systemd is not running (a container or chroot: it installs packages, users and
# system files). Runs install-appliance.sh twice and finds the second run changed nothing; checks
# the units with systemd-analyze verify, the sudo rule with visudo and sudo -l, the enabled units;
# starts the built back end as the unit does and finds it answers with the profile
# "linux-headless"; then runs the uninstaller and finds the units, the rule, the application, the
# data and the users gone.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/check-common.sh
export DEBIAN_FRONTEND=noninteractive

[ ! -d /run/systemd/system ] || check_fail "systemd runs here: this check wants a machine it may not start units on"

installed=(/etc/systemd/system/zorvel-backend.service /etc/systemd/system/zorvel-kiosk.service
  /etc/sudoers.d/zorvel /usr/local/sbin/zorvel-uninstall /etc/pam.d/zorvel-kiosk
  /etc/avahi/services/zorvel.service /etc/avahi/avahi-daemon.conf
  /opt/zorvel/build/release/backend/ZorvelBackend /opt/zorvel/frontend/out/index.html)
snapshot() {
  for path in "${installed[@]}"; do stat -c '%n %s %a %U %Y' "$path"; md5sum "$path"; done
  ls -l /etc/systemd/system/multi-user.target.wants/
  git -c safe.directory=/opt/zorvel -C /opt/zorvel rev-parse HEAD
  getent passwd zorvel zorvel-kiosk
}

log="$(mktemp)"
bash scripts/install-appliance.sh | tee "$log"
grep -q "systemd is not running here" "$log" || check_fail "the installer did not say that it started nothing"
first="$(snapshot)"
bash scripts/install-appliance.sh | tee "$log"
second="$(snapshot)"
[ "$first" = "$second" ] || check_fail "the second run changed: $(diff <(echo "$first") <(echo "$second"))"
if grep -E "^install-appliance: (installed |installing |user |cloning |/opt/zorvel at |Avahi )|(enabled|restarted)$|^appliance-build: building" "$log"; then
  check_fail "the second run did something"
fi
check_ok "a second run changes nothing"

systemd-analyze verify /etc/systemd/system/zorvel-backend.service /etc/systemd/system/zorvel-kiosk.service \
  || check_fail "systemd-analyze verify"
for unit in zorvel-backend.service zorvel-kiosk.service avahi-daemon.service; do
  systemctl is-enabled -q "$unit" || check_fail "$unit is not enabled"
done
grep -qx 'Restart=always' /etc/systemd/system/zorvel-backend.service || check_fail "back end restart"
grep -q -- '--autoplay-policy=no-user-gesture-required' /etc/systemd/system/zorvel-kiosk.service || check_fail "kiosk flags"
check_ok "units verified and enabled"

visudo -c -q || check_fail "visudo -c"
[ "$(stat -c '%a %U' /etc/sudoers.d/zorvel)" = "440 root" ] || check_fail "sudo rule mode"
[ "$(stat -c '%a %U' /usr/local/sbin/zorvel-uninstall)" = "755 root" ] || check_fail "uninstaller mode"
allowed="$(sudo -l -U zorvel | sed -n '/may run the following/,$p' | tail -n +2)"
expected='    (root) NOPASSWD: /usr/bin/systemctl restart zorvel-kiosk.service, /usr/bin/systemctl restart zorvel-backend.service, /usr/local/sbin/zorvel-uninstall ""'
[ "$allowed" = "$expected" ] || check_fail "sudo allows zorvel: $allowed"
sudo -u zorvel sudo -n -l /usr/bin/systemctl restart zorvel-backend.service >/dev/null \
  || check_fail "sudo refuses the back-end restart"
if sudo -u zorvel sudo -n -l /usr/bin/systemctl stop ssh.service >/dev/null 2>&1; then check_fail "sudo allows more"; fi
if sudo -u zorvel sudo -n -l /usr/local/sbin/zorvel-uninstall --now >/dev/null 2>&1; then check_fail "sudo allows arguments"; fi
check_ok "visudo accepts the rule, which allows exactly the two restarts and the uninstaller"

out="$(mktemp -d)"
probe_backend "$out" runuser -u zorvel -- env ZORVEL_USE_XDG=1 XDG_DATA_HOME=/var/lib HOME=/var/lib/zorvel \
  /opt/zorvel/build/release/backend/ZorvelBackend || check_fail "the back end did not answer (log: $out/backend.log)"
grep -q '"deployment_profile": *"linux-headless"' "$out/settings.json" || check_fail "profile: $(cat "$out/settings.json")"
[ -f /var/lib/zorvel/data/database.db ] || check_fail "data root /var/lib/zorvel"
check_ok "the back end answers, keeps its data in /var/lib/zorvel and detects linux-headless"

/usr/local/sbin/zorvel-uninstall
for path in /etc/systemd/system/zorvel-backend.service /etc/systemd/system/zorvel-kiosk.service \
  /etc/systemd/system/multi-user.target.wants/zorvel-backend.service /etc/sudoers.d/zorvel \
  /usr/local/sbin/zorvel-uninstall /etc/pam.d/zorvel-kiosk /etc/avahi/services/zorvel.service /opt/zorvel \
  /var/lib/zorvel /var/lib/zorvel-kiosk; do
  [ ! -e "$path" ] || check_fail "left by the uninstaller: $path"
done
! getent passwd zorvel zorvel-kiosk >/dev/null || check_fail "users left"
! grep -q '^host-name=zorvel$' /etc/avahi/avahi-daemon.conf || check_fail "Avahi host name left"
check_ok "the uninstaller removed the units, the rule, the application, the data and the users"
echo "check-appliance: all checks passed"
