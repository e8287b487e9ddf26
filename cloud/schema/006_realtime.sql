-- Change notification for the realtime channels. Every committed write of a
-- sync_* or ws_* row reaches the server's LISTEN on channel
-- "selvane_realtime" (NOTIFY is delivered at commit, in commit order) as
--   {"schema", "table", "type": "INSERT"|"UPDATE"|"DELETE", "commit_timestamp",
--    "record": {...new row, or {} for DELETE...}, "old_record": {...key columns, {} for INSERT...}}
-- The key columns are the owner column (user_id / workspace_id) and id, or the
-- pair columns. A payload over 7,500 bytes carries only the key columns in
-- "record" and "truncated": true; the server then reads the row itself.
-- The server decides per subscriber with realtime.can_read, and authorises
-- channel joins with realtime.can_join.

create schema if not exists realtime;

create or replace function private.notify_change() returns trigger
language plpgsql
as $$
declare
  v_new jsonb := case when tg_op <> 'DELETE' then to_jsonb(new) end;
  v_old jsonb := case when tg_op <> 'INSERT' then to_jsonb(old) end;
  v_new_keys jsonb := '{}'::jsonb;
  v_old_keys jsonb := '{}'::jsonb;
  v_payload jsonb;
  k text;
begin
  foreach k in array tg_argv loop
    if v_new is not null then
      v_new_keys := v_new_keys || jsonb_build_object(k, v_new -> k);
    end if;
    if v_old is not null then
      v_old_keys := v_old_keys || jsonb_build_object(k, v_old -> k);
    end if;
  end loop;
  v_payload := jsonb_build_object(
    'schema', tg_table_schema,
    'table', tg_table_name,
    'type', tg_op,
    'commit_timestamp', to_char(clock_timestamp() at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'),
    'record', coalesce(v_new, '{}'::jsonb),
    'old_record', v_old_keys);
  if octet_length(v_payload::text) > 7500 then
    v_payload := v_payload || jsonb_build_object('record', v_new_keys, 'truncated', true);
  end if;
  perform pg_notify('selvane_realtime', v_payload::text);
  return null;
end
$$;

do $$
declare
  t text;
  keys text;
begin
  for t in select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace
            where n.nspname = 'public' and c.relkind = 'r' and (c.relname like 'sync\_%' or c.relname like 'ws\_%')
            order by c.relname
  loop
    keys := case
      when t = 'sync_surgeon_subspecialties' then '''user_id'', ''surgeon_id'', ''subspecialty_id'''
      when t = 'ws_surgeon_subspecialties' then '''workspace_id'', ''surgeon_id'', ''subspecialty_id'''
      when t like 'sync\_%' then '''user_id'', ''id'''
      else '''workspace_id'', ''id''' end;
    execute format('create trigger %I after insert or update or delete on public.%I '
                   'for each row execute function private.notify_change(%s)', t || '_realtime', t, keys);
  end loop;
end
$$;

-- The account id of valid claims: role "authenticated", a uuid "sub" and an
-- "exp" still in the future; otherwise null.
create or replace function realtime.claims_account(p_claims jsonb) returns uuid
language sql stable
set search_path = ''
as $$
  select case
    when p_claims ->> 'role' = 'authenticated'
     and coalesce(p_claims ->> 'sub', '') ~ '^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$'
     and jsonb_typeof(p_claims -> 'exp') = 'number'
     and (p_claims ->> 'exp')::numeric > extract(epoch from now())
    then (p_claims ->> 'sub')::uuid
  end
$$;

create or replace function realtime.is_active_member(p_account uuid, p_workspace text) returns boolean
language sql stable
set search_path = ''
as $$
  select p_account is not null
     and coalesce(p_workspace, '') ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
     and exists (select 1 from public.workspace_members m
                  where m.workspace_id = p_workspace::uuid and m.user_id = p_account and m.status = 'active')
$$;

-- May these claims join this channel? "slvt-sync-<account>" only with that
-- account's token; "slvt-ws-<workspace>" only for an active member. The
-- client's "realtime:" prefix is accepted. Any other topic: no.
create or replace function realtime.can_join(p_topic text, p_claims jsonb) returns boolean
language plpgsql stable
set search_path = ''
as $$
declare
  v_account uuid := realtime.claims_account(p_claims);
  v_topic text := regexp_replace(coalesce(p_topic, ''), '^realtime:', '');
begin
  if v_account is null then
    return false;
  end if;
  if starts_with(v_topic, 'slvt-sync-') then
    return lower(substr(v_topic, 11)) = v_account::text;
  end if;
  if starts_with(v_topic, 'slvt-ws-') then
    return realtime.is_active_member(v_account, lower(substr(v_topic, 9)));
  end if;
  return false;
end
$$;

-- May these claims see this change? The same rule the tables' policies apply:
-- a sync_* row to the account in its user_id, a ws_* row to the active
-- members of its workspace_id. Pass "record" for INSERT/UPDATE and
-- "old_record" for DELETE (both hold the owner column).
create or replace function realtime.can_read(p_table text, p_record jsonb, p_claims jsonb) returns boolean
language plpgsql stable
set search_path = ''
as $$
declare
  v_account uuid := realtime.claims_account(p_claims);
begin
  if v_account is null or p_record is null or coalesce(p_table, '') !~ '^(sync|ws)_[a-z_]+$'
     or to_regclass('public.' || p_table) is null then
    return false;
  end if;
  if starts_with(p_table, 'sync_') then
    return lower(coalesce(p_record ->> 'user_id', '')) = v_account::text;
  end if;
  return realtime.is_active_member(v_account, lower(p_record ->> 'workspace_id'));
end
$$;

revoke all on schema realtime from public;
revoke execute on function private.notify_change(), realtime.claims_account(jsonb), realtime.is_active_member(uuid, text),
  realtime.can_join(text, jsonb), realtime.can_read(text, jsonb, jsonb) from public;
grant usage on schema realtime to service_role;
grant execute on function realtime.can_join(text, jsonb), realtime.can_read(text, jsonb, jsonb) to service_role;
