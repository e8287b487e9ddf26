#!/usr/bin/env bash
# Starts (or reuses) a private PostgreSQL 15 cluster on a loopback port, for the
# cloud backend and its tests. PostgreSQL refuses to run as root, so the
# cluster belongs to the `postgres` user and lives in a folder of its own.
#
#   scripts/pg.sh start   -> prints the database URL (postgres://postgres@127.0.0.1:<port>/postgres)
#   scripts/pg.sh stop
#
# SELVANE_PG_PORT picks the port (default 54329); SELVANE_PG_DIR the folder;
# SELVANE_PG_FSYNC=on makes writes durable (off by default: test clusters).
set -euo pipefail
port=${SELVANE_PG_PORT:-54329}
dir=${SELVANE_PG_DIR:-/tmp/selvane-pg-$port}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[[ -x $bin/initdb ]] || { echo "PostgreSQL server binaries not found (install postgresql-15)" >&2; exit 1; }

as_pg() {
  if [[ $(id -un) == postgres ]]; then "$@"; elif [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else sudo -u postgres "$@"; fi
}

case ${1:-start} in
  start)
    if [[ ! -f $dir/data/PG_VERSION ]]; then
      mkdir -p "$dir"
      chown postgres:postgres "$dir" 2>/dev/null || true
      as_pg "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >/dev/null
    fi
    if ! as_pg "$bin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
      as_pg env TZ=UTC "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir -c timezone=UTC -c max_connections=300 -c fsync=${SELVANE_PG_FSYNC:-off}" \
        start >/dev/null
    fi
    echo "postgres://postgres@127.0.0.1:$port/postgres"
    ;;
  stop)
    as_pg "$bin/pg_ctl" -D "$dir/data" -m fast stop >/dev/null 2>&1 || true
    ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
