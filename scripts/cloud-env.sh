#!/usr/bin/env bash
# Sourced by scripts/test.sh before the test layers (also runnable on its own):
# starts the private PostgreSQL cluster, builds a template database with the
# cloud schema applied by selvane-cloud itself (once per set of schema files),
# and exports what the cloud tests need. Each test file then clones the template into a fresh database
# and starts its own selvane-cloud on a free port (cloud/tests/helpers/cloud.ts).
#
#   SELVANE_CLOUD_DB_URL     admin URL of the cluster (database "postgres")
#   SELVANE_CLOUD_TEMPLATE   name of the template database
#   SELVANE_CLOUD_BIN        the server binary
_selvane_cloud_env() {
  local root; root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  local bin="$root/build/cloud/selvane-cloud"
  [[ -x $bin ]] || { echo "[cloud-env] $bin is not built; skipping the cloud set-up" >&2; return 0; }
  local url; url=$("$root/scripts/pg.sh" start) || { echo "[cloud-env] PostgreSQL did not start" >&2; return 1; }
  # The cluster is shared by every checkout on the machine: a template is named
  # after the schema files it holds, so checkouts with other files never swap
  # it under each other, and a finished one (marked as template) is reused.
  local digest; digest=$(cat "$root"/cloud/schema/[0-9][0-9][0-9]_*.sql | sha256sum | cut -c1-12)
  local tpl=selvane_cloud_template_$digest
  (
    flock 9
    if [[ $(psql -X -A -t -d "$url" -c "select count(*) from pg_database where datname = '$tpl' and datistemplate") == 1 ]]; then
      exit 0
    fi
    PGOPTIONS='-c client_min_messages=warning' psql -X -q -d "$url" -v ON_ERROR_STOP=1 \
      -c "update pg_database set datistemplate = false where datname = '$tpl'" \
      -c "drop database if exists $tpl" -c "create database $tpl" >/dev/null || exit 1
    local base=${url%/*}
    local out
    out=$(SELVANE_JWT_SECRET=template-only-secret-not-used-for-serving-000 \
      "$bin" --migrate-only --database-url "$base/$tpl" --schema-dir "$root/cloud/schema" 2>&1) || { echo "$out" >&2; exit 1; }
    psql -X -q -d "$url" -c "update pg_database set datistemplate = true where datname = '$tpl'" >/dev/null
  ) 9>"/tmp/selvane-cloud-template.lock" || { echo "[cloud-env] the template database could not be made" >&2; return 1; }
  export SELVANE_CLOUD_DB_URL="$url" SELVANE_CLOUD_TEMPLATE="$tpl" SELVANE_CLOUD_BIN="$bin"
  echo "[cloud-env] PostgreSQL at $url, template $tpl"
}
_selvane_cloud_env
