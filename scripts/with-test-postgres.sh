#!/usr/bin/env bash
# Runs a command with a throw-away PostgreSQL server on a private port and
# data folder, exported to it as QORDEL_TEST_PG_URL. Without PostgreSQL's
# programs the command runs alone (SQLite only) and says so.
set -euo pipefail

PG_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$PG_BIN" ] || [ ! -x "$PG_BIN/initdb" ]; then
  echo "PostgreSQL not installed: integration tests run on SQLite only" >&2
  exec "$@"
fi

PORT=${QORDEL_TEST_PG_PORT:-55432}
DIR=$(mktemp -d /tmp/qordel-test-pg.XXXXXX)
RUN=()
if [ "$(id -u)" -eq 0 ]; then
  # PostgreSQL refuses to run as root.
  chown postgres "$DIR"
  RUN=(runuser -u postgres --)
fi

cleanup() {
  "${RUN[@]}" "$PG_BIN/pg_ctl" -D "$DIR/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$DIR"
}
trap cleanup EXIT

"${RUN[@]}" "$PG_BIN/initdb" -D "$DIR/data" -U postgres --auth=trust -E UTF8 >/dev/null
"${RUN[@]}" "$PG_BIN/pg_ctl" -D "$DIR/data" -l "$DIR/server.log" -w \
  -o "-p $PORT -k $DIR -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200" start >/dev/null

export QORDEL_TEST_PG_URL="postgres://postgres@127.0.0.1:$PORT/postgres"
"$@"
