#!/usr/bin/env bash
# Installs the Zorvel appliance on Debian 12, as root, from a git working copy: a system user
# "zorvel" owning a working copy in /opt/zorvel built there (release preset), its data in
# /var/lib/zorvel, the back-end and kiosk units started at boot, the sudo rule of the service's
# administrative commands, the uninstaller and the zorvel.local name.
# Running it again changes nothing unless the working copy it runs from moved to another commit.
# Where systemd is not running (a container, a chroot) everything is installed and enabled but
# nothing is started.
set -euo pipefail

APP_DIR=/opt/zorvel
DATA_DIR=/var/lib/zorvel
KIOSK_HOME=/var/lib/zorvel-kiosk
SRC="$(cd "$(dirname "$0")/.." && pwd)"
FILES="$SRC/packaging/appliance"

say() { echo "install-appliance: $*"; }
die() { echo "install-appliance: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || die "run as root (sudo bash scripts/install-appliance.sh)"
[ -e "$SRC/.git" ] || die "$SRC is not a git working copy"

systemd_running=0
if [ -d /run/systemd/system ]; then systemd_running=1; fi

# --- packages: what building and running need, the kiosk's compositor and browser, sudo, Avahi.
bash "$SRC/scripts/install-deps.sh"
APPLIANCE_PACKAGES=(systemd dbus libpam-systemd sudo curl git cage chromium fonts-dejavu-core avahi-daemon)
missing=()
for p in "${APPLIANCE_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- system users: the service's own, and the kiosk's (the browser cannot read the service's data).
ensure_user() {
  local user="$1" home="$2"
  if ! getent passwd "$user" >/dev/null; then
    useradd --system --user-group --home-dir "$home" --no-create-home --shell /usr/sbin/nologin "$user"
    say "user $user created"
  fi
  install -d -o "$user" -g "$user" -m "$3" "$home"
}
ensure_user zorvel "$DATA_DIR" 0750
ensure_user zorvel-kiosk "$KIOSK_HOME" 0700
for group in video render audio input; do
  if getent group "$group" >/dev/null && ! id -nG zorvel-kiosk | tr ' ' '\n' | grep -qx "$group"; then
    usermod -aG "$group" zorvel-kiosk
  fi
done

# --- the working copy: the service user owns it, so that an update can pull into it.
git_app() { git -c safe.directory="$APP_DIR" -C "$APP_DIR" "$@"; }
changed=()  # what this run installed or moved, to restart what uses it
commit="$(git -C "$SRC" rev-parse HEAD)"
branch="$(git -C "$SRC" symbolic-ref --short -q HEAD || echo main)"
origin="$(git -C "$SRC" config --get remote.origin.url || echo "$SRC")"
if [ "$SRC" != "$APP_DIR" ]; then
  # A copy cloned without checkout already names the commit as HEAD but holds no files yet: it is
  # checked out whatever HEAD says.
  fresh=0
  if [ ! -d "$APP_DIR/.git" ]; then
    say "cloning $SRC into $APP_DIR"
    git clone -q --no-checkout "$SRC" "$APP_DIR"
    fresh=1
  fi
  if [ "$fresh" = 1 ] || [ "$(git_app rev-parse -q --verify HEAD || true)" != "$commit" ]; then
    git_app fetch -q "$SRC" "$commit"
    # An update may have pulled the appliance past this copy: never go back to an older commit.
    if [ "$fresh" = 0 ] && git_app rev-parse -q --verify HEAD >/dev/null \
      && git_app merge-base --is-ancestor "$commit" HEAD; then
      say "$APP_DIR is already past $commit: left as it is"
    else
      git_app checkout -q -B "$branch" "$commit"
      changed+=("$APP_DIR")
      say "$APP_DIR at $commit"
    fi
  fi
  # Updates pull from where the installing copy comes from, on the same branch.
  [ "$(git_app config --get remote.origin.url || true)" = "$origin" ] || git_app remote set-url origin "$origin"
  [ "$(git_app config --get "branch.$branch.remote" || true)" = origin ] || git_app config "branch.$branch.remote" origin
  [ "$(git_app config --get "branch.$branch.merge" || true)" = "refs/heads/$branch" ] \
    || git_app config "branch.$branch.merge" "refs/heads/$branch"
fi
if [ -n "$(find "$APP_DIR" \! -user zorvel -print -quit)" ]; then
  chown -R zorvel:zorvel "$APP_DIR"
fi

# --- the release build, as the service user (a no-op when this commit is built).
runuser -u zorvel -- env HOME="$DATA_DIR" bash "$APP_DIR/scripts/appliance-build.sh"

# --- system files. place SOURCE TARGET MODE: writes TARGET only when its content differs.
place() {
  local source="$1" target="$2" mode="$3"
  if [ -f "$target" ] && cmp -s "$source" "$target" && [ "$(stat -c %a "$target")" = "$mode" ]; then
    return 0
  fi
  install -D -o root -g root -m "$mode" "$source" "$target"
  changed+=("$target")
  say "installed $target"
}
# A sudo rule with a syntax error would lock sudo for everyone: check it before it is in place.
visudo -c -q -f "$FILES/sudoers" || die "packaging/appliance/sudoers does not pass visudo"
place "$FILES/sudoers" /etc/sudoers.d/zorvel 440
place "$FILES/zorvel-uninstall" /usr/local/sbin/zorvel-uninstall 755
place "$FILES/pam-zorvel-kiosk" /etc/pam.d/zorvel-kiosk 644
place "$FILES/avahi-zorvel.service" /etc/avahi/services/zorvel.service 644
place "$FILES/zorvel-backend.service" /etc/systemd/system/zorvel-backend.service 644
place "$FILES/zorvel-kiosk.service" /etc/systemd/system/zorvel-kiosk.service 644

# The administration pages announce http://zorvel.local: Avahi publishes that host name for this
# machine whatever its own name is.
avahi_conf=/etc/avahi/avahi-daemon.conf
if ! grep -q '^host-name=zorvel$' "$avahi_conf"; then
  if grep -q '^#\?host-name=' "$avahi_conf"; then
    sed -i 's/^#\?host-name=.*/host-name=zorvel/' "$avahi_conf"
  else
    sed -i 's/^\[server\]$/[server]\nhost-name=zorvel/' "$avahi_conf"
  fi
  changed+=("$avahi_conf")
  say "Avahi publishes zorvel.local"
fi

# --- units: enabled in every case, started only under a running systemd.
for unit in avahi-daemon.service zorvel-backend.service zorvel-kiosk.service; do
  if ! systemctl is-enabled -q "$unit" 2>/dev/null; then
    systemctl enable -q "$unit"
    say "$unit enabled"
  fi
done
if [ "$systemd_running" -eq 0 ]; then
  say "systemd is not running here: everything is installed and enabled, nothing was started"
  exit 0
fi
if [ ${#changed[@]} -gt 0 ]; then
  systemctl daemon-reload
  if printf '%s\n' "${changed[@]}" | grep -q '^/etc/avahi/'; then systemctl try-restart avahi-daemon.service; fi
fi
# A unit whose files or program this run changed restarts; the others are only started (a no-op
# when they run).
restart_if_changed() {
  local unit="$1"
  shift
  for path in "$@"; do
    if printf '%s\n' "${changed[@]}" | grep -qxF "$path"; then
      systemctl restart "$unit"
      say "$unit restarted"
      return
    fi
  done
  systemctl start "$unit"
}
systemctl start avahi-daemon.service
restart_if_changed zorvel-backend.service /etc/systemd/system/zorvel-backend.service "$APP_DIR"
restart_if_changed zorvel-kiosk.service /etc/systemd/system/zorvel-kiosk.service /etc/pam.d/zorvel-kiosk
say "done: http://zorvel.local:8000 (journalctl -u zorvel-backend -u zorvel-kiosk)"
say "updates are installed only when signed by a trusted key: set ZORVEL_UPDATE_KEYRING and ZORVEL_UPDATE_SIGNING_KEYS (README, \"Signed updates\")"
