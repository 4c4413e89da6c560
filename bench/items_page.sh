#!/usr/bin/env bash
# Server time to render the Stock Items page over 5,000 items, run on demand:
# `bash bench/items_page.sh`. Seeds 5,000 items with the sqlite3 CLI, signs in
# as the first administrator, asks for the whole list and a filtered one
# REQUESTS times each, and prints the median and 90th percentile of the
# server's own access-log time (handler work, before the bytes are sent).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SERVER_BIN=${QORDEL_BIN:-$ROOT/build/qordel-testserver}
PORT=${QORDEL_PORT:-18092}
REQUESTS=${REQUESTS:-40}
TMP=$(mktemp -d /tmp/qordel-items-bench.XXXXXX)
cleanup() { [ -n "${SERVER_PID:-}" ] && kill "$SERVER_PID" 2>/dev/null; rm -rf "$TMP"; }
trap cleanup EXIT

"$SERVER_BIN" --listen "127.0.0.1:$PORT" --database "sqlite:$TMP/db" --storage "$TMP/storage" \
  --static "$ROOT/build/static" >"$TMP/out.log" 2>"$TMP/access.log" &
SERVER_PID=$!
for _ in $(seq 50); do grep -q "serving on" "$TMP/access.log" 2>/dev/null && break; sleep 0.1; done

sqlite3 "$TMP/db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 5000)
  INSERT INTO items (id, item_code, name_en, name_ar, category, subcategory, source_type, unit, active,
                     is_packed, pack_unit, pieces_per_pack, created_at, updated_at)
  SELECT printf('00000000-0000-4000-8000-%012d', i), printf('IT-%05d', i), 'Item number ' || i, 'صنف ' || i,
         'Category ' || (i % 12), 'Sub ' || (i % 40),
         CASE i % 3 WHEN 0 THEN 'Store' WHEN 1 THEN 'Central Kitchen' ELSE 'Both' END, 'Pcs', 1,
         i % 2, CASE i % 2 WHEN 1 THEN 'Box' ELSE '' END, CASE i % 2 WHEN 1 THEN 40 ELSE 0 END,
         strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-' || i || ' minutes'), strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
  FROM n;"

EMAIL=$(grep -oP 'Email: +\K\S+' "$TMP/out.log")
PASSWORD=$(grep -oP 'Password: +\K\S+' "$TMP/out.log")
TOKEN=$(curl -s -X POST "http://127.0.0.1:$PORT/auth/v1/token" -d "{\"email\":\"$EMAIL\",\"password\":\"$PASSWORD\"}" |
  sed -E 's/.*"access_token":"([^"]+)".*/\1/')

measure() {
  local query=$1
  for _ in $(seq "$REQUESTS"); do
    curl -s -o /dev/null -H "Authorization: Bearer $TOKEN" "http://127.0.0.1:$PORT/master/items$query"
  done
  # This query's requests are the last REQUESTS lines of the access log.
  grep -a "GET /master/items 200" "$TMP/access.log" | tail -n "$REQUESTS" | awk '{print $NF}' | tr -d 'ms' | sort -n |
    awk -v q="$query" '{a[NR]=$1} END {printf "%-40s median %6.1f ms   p90 %6.1f ms   (%d requests)\n", (q==""?"all 5,000 rows":q), a[int((NR+1)/2)], a[int(NR*0.9)], NR}'
}

measure ""
measure "?q=item+12"
measure "?pack=packed&sort=name_en&dir=desc"
echo "bytes of the full page: $(curl -s -H "Authorization: Bearer $TOKEN" "http://127.0.0.1:$PORT/master/items" | wc -c)"
# Whole answers as a browser gets them (gzip), against uncompressed.
for flag in "" "--compressed"; do
  for _ in $(seq 5); do
    curl -s -o /dev/null $flag -w '%{time_total} %{size_download}\n' -H "Authorization: Bearer $TOKEN" \
      "http://127.0.0.1:$PORT/master/items"
  done | sort -n | awk -v f="${flag:-plain}" 'NR==3 {printf "full page %-12s median %5.1f ms, %d bytes on the wire\n", f, $1*1000, $2}'
done
