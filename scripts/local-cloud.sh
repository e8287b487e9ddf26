#!/usr/bin/env bash
# The local cloud backend the desktop app uses by default: a PostgreSQL cluster
# of its own and selvane-cloud on 127.0.0.1:54321, both kept running in the
# background. The JWT secret is made once per machine user and kept beside the
# backend's files (never in the repository).
#
#   scripts/local-cloud.sh start  -> starts (or reuses) both, prints the app's settings:
#                                    export SELVANE_CLOUD_URL=...  export SELVANE_CLOUD_ANON_KEY=...
#                                    export SELVANE_SITE_URL=...
#   scripts/local-cloud.sh env    -> prints the same settings for the running backend
#   scripts/local-cloud.sh stop   -> stops the server and its PostgreSQL
#
# SELVANE_LOCAL_CLOUD_PORT (default 54321) and SELVANE_LOCAL_PG_PORT (default
# 54322) pick the ports; SELVANE_LOCAL_PG_DIR the cluster's folder (default
# /var/tmp/selvane-local-pg-<port>: PostgreSQL runs as `postgres`, which cannot
# reach into a private home folder). Progress goes to stderr.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="${SELVANE_CLOUD_BIN:-$root/build/cloud/selvane-cloud}"
port=${SELVANE_LOCAL_CLOUD_PORT:-54321}
url="http://127.0.0.1:$port"
data="${XDG_DATA_HOME:-$HOME/.local/share}/com.selvane.app/cloud"
secret_file="$data/jwt-secret"
pid_file="$data/selvane-cloud.pid"
log_file="$data/selvane-cloud.log"
export SELVANE_PG_PORT=${SELVANE_LOCAL_PG_PORT:-54322}
export SELVANE_PG_DIR=${SELVANE_LOCAL_PG_DIR:-/var/tmp/selvane-local-pg-$SELVANE_PG_PORT}
export SELVANE_PG_FSYNC=on

say() { echo "[local-cloud] $*" >&2; }

secret() {
  if [[ ! -s $secret_file ]]; then
    mkdir -p "$data"
    chmod 700 "$data"
    local tmp; tmp=$(umask 077; mktemp "$data/.jwt-secret.XXXXXX")
    head -c 48 /dev/urandom | base64 | tr -d '\n=' >"$tmp"
    mv -n "$tmp" "$secret_file" || true
    rm -f "$tmp"
    say "made a new local secret in $secret_file"
  fi
  chmod 600 "$secret_file"
  cat "$secret_file"
}

anon_key() { SELVANE_JWT_SECRET="$(secret)" "$bin" --print-anon-key; }

# The server on the port answers and accepts this machine's key.
ours_running() {
  curl -fsS -m 2 -o /dev/null "$url/auth/v1/health" 2>/dev/null || return 1
  # A server signed with another secret refuses the key as a bad JWT.
  local key body; key=$(anon_key)
  body=$(curl -sS -m 5 -H "apikey: $key" -H "Authorization: Bearer $key" "$url/rest/v1/profiles?select=id&limit=0" 2>/dev/null) || return 1
  [[ -n $body && $body != *PGRST301* ]]
}

# The backend serves the maker's site pages under /site (invite, password-reset
# and sign-in return pages, sign-up and help).
print_env() {
  printf 'export SELVANE_CLOUD_URL=%q\nexport SELVANE_CLOUD_ANON_KEY=%q\nexport SELVANE_SITE_URL=%q\n' "$url" "$(anon_key)" "$url/site"
}

start() {
  [[ -x $bin ]] || { say "$bin is not built (run ./scripts/build.sh)."; return 1; }
  mkdir -p "$data"
  exec 9>"$data/.start.lock"
  flock -w 120 9 || { say "another start of the local backend is still running."; return 1; }
  if ours_running; then
    print_env
    return 0
  fi
  if curl -fsS -m 2 -o /dev/null "$url/auth/v1/health" 2>/dev/null; then
    say "another server answers on $url and does not accept this machine's key; stop it or set SELVANE_LOCAL_CLOUD_PORT."
    return 1
  fi
  # (PostgreSQL must not inherit the start lock.)
  local admin; admin=$("$root/scripts/pg.sh" start 9>&-) || { say "PostgreSQL did not start."; return 1; }
  if [[ $(psql -X -A -t -d "$admin" -c "select count(*) from pg_database where datname = 'selvane'") != 1 ]]; then
    psql -X -q -d "$admin" -c "create database selvane" >/dev/null || { say "the database selvane could not be made."; return 1; }
  fi
  local s; s=$(secret)
  : >"$log_file"
  chmod 600 "$log_file"
  SELVANE_JWT_SECRET="$s" setsid "$bin" --database-url "${admin%/*}/selvane" --listen "127.0.0.1:$port" \
    --storage-dir "$data/storage" --site-dir "$root/cloud/site" --schema-dir "$root/cloud/schema" \
    </dev/null >>"$log_file" 2>&1 9>&- &
  local pid=$!
  echo "$pid" >"$pid_file"
  for _ in $(seq 1 150); do
    if ours_running; then
      say "selvane-cloud runs on $url (log: $log_file)"
      print_env
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      say "selvane-cloud stopped at start: $(tail -n 1 "$log_file")"
      rm -f "$pid_file"
      return 1
    fi
    sleep 0.2
  done
  say "selvane-cloud did not answer on $url within 30 seconds (log: $log_file)."
  kill "$pid" 2>/dev/null || true
  rm -f "$pid_file"
  return 1
}

stop() {
  if [[ -f $pid_file ]]; then
    local pid; pid=$(cat "$pid_file")
    # Only the server this script started (its pid and program name).
    if [[ $(ps -o comm= -p "$pid" 2>/dev/null) == selvane-cloud ]]; then
      kill "$pid"
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -f "$pid_file"
  fi
  "$root/scripts/pg.sh" stop
}

case ${1:-start} in
  start) start ;;
  env) ours_running || { say "the local backend is not running on $url (start it with: $0 start)."; exit 1; }; print_env ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop|env" >&2; exit 2 ;;
esac
