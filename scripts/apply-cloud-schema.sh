#!/usr/bin/env bash
# Applies cloud/schema/NNN_*.sql to a database the way selvane-cloud does at
# start: in name order, each file once, each in one transaction together with
# its row in public.schema_migrations.
#
#   scripts/apply-cloud-schema.sh <libpq URL>
set -euo pipefail
url=${1:?usage: $0 <database URL>}
dir="$(cd "$(dirname "$0")/.." && pwd)/cloud/schema"
export PGTZ=UTC PGOPTIONS='-c client_min_messages=warning'

psql -X -q -v ON_ERROR_STOP=1 -d "$url" \
  -c 'create table if not exists public.schema_migrations (name text primary key, applied_at timestamptz not null default now())'
for file in "$dir"/[0-9][0-9][0-9]_*.sql; do
  name=$(basename "$file")
  done_already=$(psql -X -A -t -v ON_ERROR_STOP=1 -d "$url" \
    -c "select count(*) from public.schema_migrations where name = '$name'")
  [[ $done_already == 1 ]] && continue
  echo "[schema] applying $name"
  { cat "$file"; printf "\ninsert into public.schema_migrations (name, applied_at) values ('%s', now());\n" "$name"; } |
    psql -X -q -v ON_ERROR_STOP=1 --single-transaction -d "$url" -f - || { echo "[schema] $name failed" >&2; exit 1; }
done
