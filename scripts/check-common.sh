# Sourced by check-package.sh and check-appliance.sh. Needs root.

check_fail() { echo "CHECK FAILED: $*" >&2; exit 1; }
check_ok() { echo "check: ok: $*"; }

# probe_backend OUT_DIR COMMAND... : starts COMMAND (a ZorvelBackend, with whatever runuser/env
# prefix it needs) in a network namespace of its own, so that its fixed port 8000 meets nothing
# else of the machine; waits until /api/health answers 200; saves the bodies of /api/health, / and
# /api/settings in OUT_DIR; ends it with SIGTERM and waits. Fails when it does not answer in 120 s.
probe_backend() {
  local out="$1"
  shift
  command -v ip >/dev/null || apt-get install -y -qq --no-install-recommends iproute2 >/dev/null
  command -v curl >/dev/null || apt-get install -y -qq --no-install-recommends curl >/dev/null
  mkdir -p "$out"
  unshare --net bash -s "$out" "$@" <<'PROBE'
set -u
out="$1"; shift
ip link set lo up
"$@" >"$out/backend.log" 2>&1 &
pid=$!
for _ in $(seq 240); do
  if curl -fsS -o "$out/health.json" --max-time 2 http://127.0.0.1:8000/api/health 2>/dev/null; then break; fi
  kill -0 "$pid" 2>/dev/null || { echo "the back end exited:"; cat "$out/backend.log"; exit 1; }
  sleep 0.5
done
status=0
curl -fsS -o "$out/index.html" --max-time 5 http://127.0.0.1:8000/ || status=1
curl -fsS -o "$out/settings.json" --max-time 5 http://127.0.0.1:8000/api/settings || status=1
[ -s "$out/health.json" ] || status=1
kill -TERM "$pid"
wait "$pid" || true
exit $status
PROBE
}
