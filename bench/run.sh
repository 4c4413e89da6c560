#!/usr/bin/env bash
# Load benchmark, run on demand (never by `make test`): `bash bench/run.sh`.
#
# Starts the test server on a fresh SQLite database holding 100,000 notes and
# nginx on the same static folder, then measures with wrk:
#   - one static file from both servers, keep-alive (the headline ratio);
#   - a tiny static file, keep-alive and one connection per request, which
#     separates per-request and per-connection cost from copying bytes;
#   - the filtered list query (bench/filtered_list.lua) against the server,
#     signed in with a bearer token as every API caller is.
# All traffic stays on 127.0.0.1. Raw wrk output goes to bench/results/.
#
# Settings (environment): DURATION (10s), THREADS (2), CONNECTIONS (32),
# ROWS (100000), QORDEL_PORT (18090), NGINX_PORT (18091), KEEP_TMP=1 keeps
# the temp folder (database, logs) for a look afterwards.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BENCH=$ROOT/bench
SERVER_BIN=${QORDEL_BIN:-$ROOT/build/qordel-testserver}
STATIC=$ROOT/build/static
DURATION=${DURATION:-10s}
THREADS=${THREADS:-2}
CONNECTIONS=${CONNECTIONS:-32}
ROWS=${ROWS:-100000}
QPORT=${QORDEL_PORT:-18090}
NPORT=${NGINX_PORT:-18091}

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

# --- tools (bench only; the project's install script does not carry them) ---
missing=()
command -v wrk >/dev/null 2>&1 || missing+=(wrk)
# nginx itself: on Debian 12 nginx-light is only a transitional package for it.
[ -x /usr/sbin/nginx ] || missing+=(nginx)
for tool in sqlite3 curl jq; do command -v "$tool" >/dev/null 2>&1 || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  # Keep the nginx package from starting its own service on port 80: the
  # only nginx wanted is the one below, on its own port and config.
  added_policy=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod +x /usr/sbin/policy-rc.d
    added_policy=1
  fi
  install_rc=0
  { $SUDO apt-get update -qq &&
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"; } ||
    install_rc=$?
  [ -z "$added_policy" ] || $SUDO rm -f /usr/sbin/policy-rc.d
  [ "$install_rc" -eq 0 ] || exit "$install_rc"
fi

[ -x "$SERVER_BIN" ] || { echo "no server binary at $SERVER_BIN (build first)" >&2; exit 1; }
CSS=$(jq -r '."vendor/bootstrap.min.css"' "$STATIC/asset-manifest.json")
[ -f "$STATIC/$CSS" ] || { echo "static files missing under $STATIC" >&2; exit 1; }
CSS_BYTES=$(stat -c %s "$STATIC/$CSS")
SMALL_BYTES=$(stat -c %s "$STATIC/robots.txt")
for port in "$QPORT" "$NPORT"; do
  if curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$port/"; then
    echo "port $port is already in use" >&2
    exit 1
  fi
done

# --- processes, stopped on any exit ---
WORK=$(mktemp -d /tmp/qordel-bench.XXXXXX)
QPID=""
NPID=""
stop_pid() {  # pid signal: signal, then wait (bounded) for it to go
  local pid=$1 sig=$2
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill "-$sig" "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
}
cleanup() {
  stop_pid "$QPID" TERM
  stop_pid "$NPID" QUIT  # nginx's graceful stop
  wait 2>/dev/null || true
  if [ "${KEEP_TMP:-0}" = 1 ]; then echo "kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- qordel on SQLite; it migrates at start, which creates test_notes ---
"$SERVER_BIN" --listen "127.0.0.1:$QPORT" --database "sqlite:$WORK/db.sqlite" \
  --storage "$WORK/storage" --static "$STATIC" >"$WORK/qordel.log" 2>&1 &
QPID=$!
for _ in $(seq 100); do
  curl -sf --max-time 1 "http://127.0.0.1:$QPORT/healthz" >/dev/null && break
  kill -0 "$QPID" 2>/dev/null || { cat "$WORK/qordel.log" >&2; exit 1; }
  sleep 0.2
done
curl -sf --max-time 1 "http://127.0.0.1:$QPORT/healthz" >/dev/null ||
  { echo "server did not come up" >&2; cat "$WORK/qordel.log" >&2; exit 1; }

# Functions answer only signed-in callers: sign in as the administrator the
# server created on first start (it prints the password once, into our log).
admin_email=$(sed -n 's/^ *Email: *//p' "$WORK/qordel.log" | head -n1)
admin_password=$(sed -n 's/^ *Password: *//p' "$WORK/qordel.log" | head -n1)
TOKEN=$(curl -s --max-time 10 -H 'Content-Type: application/json' \
  -d "$(jq -n --arg e "$admin_email" --arg p "$admin_password" '{grant_type: "password", email: $e, password: $p}')" \
  "http://127.0.0.1:$QPORT/auth/v1/token" | jq -r '.access_token // empty')
[ -n "$TOKEN" ] || { echo "could not sign in as the first administrator" >&2; tail -20 "$WORK/qordel.log" >&2; exit 1; }

# --- seed: one transaction, values stored the way the server stores them ---
# ids are v4 UUID texts, timestamps "YYYY-MM-DDTHH:MM:SS.mmmZ" (UTC),
# booleans 0/1, JSON columns as compact text. 16 branches; statuses cycle
# independently of branch; created_at is scattered over the last 365 days.
seed_started=$(date +%s.%N)
sqlite3 "$WORK/db.sqlite" <<SQL
.timeout 10000
BEGIN IMMEDIATE;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $ROWS),
rows AS (
  SELECT i,
         strftime('%Y-%m-%dT%H:%M:%fZ', 'now',
                  printf('-%d.%03d seconds', ((i * 2654435761) % 31536000000) / 1000,
                                             ((i * 2654435761) % 31536000000) % 1000)) AS created
  FROM n
)
INSERT INTO test_notes (id, code, title, qty, price, active, status, branch_id, tags, meta,
                        due_at, created_at, updated_at)
SELECT lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || substr(hex(randomblob(2)), 2) ||
             '-' || substr('89ab', 1 + abs(random() % 4), 1) || substr(hex(randomblob(2)), 2) ||
             '-' || hex(randomblob(6))),
       printf('NB-%06d', i),
       'Note ' || i,
       i % 500,
       round((i % 1000) * 0.25 + 0.5, 2),
       i % 5 <> 0,
       CASE (i / 16) % 4 WHEN 0 THEN 'open' WHEN 1 THEN 'pending' WHEN 2 THEN 'closed' ELSE 'cancelled' END,
       printf('branch-%02d', i % 16),
       json_array('tag-' || (i % 10)),
       json_object('seq', i, 'source', 'bench'),
       CASE WHEN i % 3 = 0 THEN NULL
            ELSE strftime('%Y-%m-%dT%H:%M:%fZ', created, '+14 days') END,
       created,
       created
FROM rows;
COMMIT;
PRAGMA wal_checkpoint(TRUNCATE);
SQL
seed_secs=$(awk -v a="$seed_started" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
count=$(sqlite3 "$WORK/db.sqlite" 'SELECT count(*) FROM test_notes')
[ "$count" -eq "$ROWS" ] || { echo "seeded $count rows, wanted $ROWS" >&2; exit 1; }
printf 'seeded %s rows in %.1fs\n' "$count" "$seed_secs"

# The server must read the seeded rows back as its own: a full page, newest
# first, typed values, canonical timestamps.
page=$(curl -s --max-time 10 -H 'Content-Type: application/json' -H "Authorization: Bearer $TOKEN" \
  -d '{"op":"filter","where":{"branch_id":"branch-07","status":"open"},"sort":"-created_at","limit":50}' \
  "http://127.0.0.1:$QPORT/functions/v1/test.entity" || true)
echo "$page" | jq -e '
  length == 50
  and ([.[].created_at] == ([.[].created_at] | sort | reverse))
  and all(.[]; (.active | type) == "boolean" and (.tags | type) == "array"
               and (.id | test("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
               and (.created_at | test("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"))
               and .branch_id == "branch-07" and .status == "open")' >/dev/null ||
  { echo "the server does not read the seeded rows as expected:" >&2
    echo "$page" | head -c 2000 >&2
    echo >&2
    tail -5 "$WORK/qordel.log" >&2
    exit 1; }

# --- nginx on the same folder: worker per core, sendfile, access log on
# (the server logs every request too), keep-alive never cut short ---
mkdir -p "$WORK/nginx"
cat >"$WORK/nginx/nginx.conf" <<CONF
worker_processes auto;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log warn;
events { worker_connections 1024; }
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  access_log $WORK/nginx/access.log;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$NPORT;
    root $STATIC;
  }
}
CONF
/usr/sbin/nginx -p "$WORK/nginx" -e "$WORK/nginx/error.log" -c "$WORK/nginx/nginx.conf" -g 'daemon off;' &
NPID=$!
for _ in $(seq 50); do
  curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$NPORT/robots.txt" && break
  kill -0 "$NPID" 2>/dev/null || { cat "$WORK/nginx/error.log" >&2; exit 1; }
  sleep 0.1
done

# Both must send the very bytes on disk, or the comparison means nothing.
for port in "$QPORT" "$NPORT"; do
  for f in "$CSS" robots.txt; do
    if ! { curl -sf --max-time 5 "http://127.0.0.1:$port/$f" -o "$WORK/got" && cmp -s "$WORK/got" "$STATIC/$f"; }; then
      echo "127.0.0.1:$port/$f does not serve the file on disk" >&2
      exit 1
    fi
  done
done

# --- runs ---
RESULTS=$BENCH/results/$(date -u +%Y%m%dT%H%M%SZ)
mkdir -p "$RESULTS"
# Anything else busy on the machine skews a figure, so each run also records
# the share of CPU that other processes took meanwhile: the machine's
# user+system time less that of the two servers, wrk and this script.
machine_ticks() { awk '/^cpu / { print $2 + $3 + $4, $2 + $3 + $4 + $5 + $6 + $7 + $8 + $9 }' /proc/stat; }
own_ticks() {
  # shellcheck disable=SC2046
  for p in $$ "$QPID" "$NPID" $(pgrep -P "$NPID"); do
    [ -r "/proc/$p/stat" ] && sed 's/.*) //' "/proc/$p/stat"
  done | awk '{ t += $12 + $13 + $14 + $15 } END { print t + 0 }'
}
servers_alive() {
  local rc=0
  if ! kill -0 "$QPID" 2>/dev/null; then
    wait "$QPID" || rc=$?
    echo "qordel is gone (exit status $rc); the end of its log:" >&2
    grep -v ' \[info\] \(GET\|POST\|HEAD\) ' "$WORK/qordel.log" | tail -n 20 >&2
    return 1
  fi
  kill -0 "$NPID" 2>/dev/null || { echo "nginx is gone" >&2; tail -n 20 "$WORK/nginx/error.log" >&2; return 1; }
}
run() {  # name, then wrk arguments
  local name=$1 busy0 total0 own0 busy1 total1 own1
  shift
  servers_alive
  echo
  echo "== $name"
  read -r busy0 total0 < <(machine_ticks)
  own0=$(own_ticks)
  wrk -t"$THREADS" -c"$CONNECTIONS" -d"$DURATION" --timeout 5s --latency "$@" | tee "$RESULTS/$name.txt"
  read -r busy1 total1 < <(machine_ticks)
  own1=$(own_ticks)
  awk -v b=$((busy1 - busy0)) -v o=$((own1 - own0)) -v t=$((total1 - total0)) \
    'BEGIN { x = t > 0 ? 100 * (b - o) / t : 0; printf "other CPU: %.0f%%\n", x < 0 ? 0 : x }' |
    tee -a "$RESULTS/$name.txt"
}
run static-css-qordel "http://127.0.0.1:$QPORT/$CSS"
run static-css-nginx "http://127.0.0.1:$NPORT/$CSS"
run static-small-qordel "http://127.0.0.1:$QPORT/robots.txt"
run static-small-nginx "http://127.0.0.1:$NPORT/robots.txt"
run static-small-close-qordel -H 'Connection: close' "http://127.0.0.1:$QPORT/robots.txt"
run static-small-close-nginx -H 'Connection: close' "http://127.0.0.1:$NPORT/robots.txt"
run filtered-list-qordel -s "$BENCH/filtered_list.lua" "http://127.0.0.1:$QPORT/functions/v1/test.entity" -- "$TOKEN"
servers_alive

# --- summary ---
field() {  # name -> "req/s avg p50 p99 errors other-cpu%"
  awk '
    /^    Latency/ && avg == "" { avg = $2 }
    /^ +50%/ { p50 = $2 }
    /^ +99%/ { p99 = $2 }
    /^Requests\/sec:/ { rps = $2 }
    /Non-2xx/ { bad += $NF }
    /Socket errors/ { gsub(/,/, ""); bad += $4 + $6 + $8 + $10 }
    /^other CPU:/ { other = $3 }
    END { printf "%s %s %s %s %d %s\n", rps, avg, p50, p99, bad, other }' "$RESULTS/$1.txt"
}
rps() { field "$1" | cut -d' ' -f1; }
other() { field "$1" | cut -d' ' -f6 | tr -d %; }
ratio() {
  awk -v q="$(rps "$1")" -v n="$(rps "$2")" -v o1="$(other "$1")" -v o2="$(other "$2")" 'BEGIN {
    printf "%.2f%s", (n > 0 ? q / n : 0), (o1 + 0 >= 10 || o2 + 0 >= 10 ? "  (not comparable: machine busy)" : "") }'
}

{
  echo
  echo "== summary ($(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores, wrk -t$THREADS -c$CONNECTIONS -d$DURATION, $ROWS rows)"
  printf '%-26s %12s %10s %10s %10s %8s %10s\n' run req/s avg p50 p99 errors "other CPU"
  for name in static-css-qordel static-css-nginx static-small-qordel static-small-nginx \
              static-small-close-qordel static-small-close-nginx filtered-list-qordel; do
    read -r r avg p50 p99 errors other < <(field "$name")
    printf '%-26s %12s %10s %10s %10s %8s %10s\n' "$name" "$r" "$avg" "$p50" "$p99" "$errors" "$other"
  done
  echo "(other CPU: share taken by processes outside this bench; above ~10% a figure is not comparable)"
  echo
  echo "static throughput, qordel / nginx (same run):"
  printf '  %-56s %s\n' "$CSS (${CSS_BYTES} B), keep-alive" "$(ratio static-css-qordel static-css-nginx)" \
    "robots.txt (${SMALL_BYTES} B), keep-alive" "$(ratio static-small-qordel static-small-nginx)" \
    "robots.txt, a connection per request" "$(ratio static-small-close-qordel static-small-close-nginx)"
  echo
  echo "server log: $(grep -c . "$WORK/qordel.log") lines, $(grep -c '\[error\]\|\[warning\]\|\[critical\]' "$WORK/qordel.log" || true) errors/warnings"
  grep '\[error\]\|\[warning\]\|\[critical\]' "$WORK/qordel.log" | cut -d' ' -f3- | sort | uniq -c | sort -rn | head -5 || true
} | tee "$RESULTS/summary.txt"
echo "raw output: $RESULTS"
