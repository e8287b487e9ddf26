-- Per-field edit stamps on every synced row (not the specialty pairs), so a
-- change is ordered by when it was made rather than when it arrived.
--
-- `field_stamps` (jsonb): per data column, and for `deleted`, the stamp of
-- the edit that wrote its current value. A stamp is the text of a hybrid
-- logical clock, "<13-digit milliseconds>:<4-digit base-36 counter>:<node>",
-- so text order is time order.
--
-- `push_stamps` (jsonb; null once a row was updated): what a writer
-- sends, naming the columns its change edits with the stamp of each. Per
-- named column the value with the later stamp stays and an older one is
-- ignored; columns it does not name keep their stored value, whatever the
-- statement set them to. `deleted` is a column like the others: a delete is
-- a tombstone stamped with the time of the delete, an edit stamped before it
-- never brings the row back, one stamped after it does (its other columns
-- then hold the latest values seen for each, even those written while the
-- row was deleted).
--
-- The insert of a new row keeps the stamps it sent in `push_stamps` until its
-- first update, which reads them only when the statement set them anew.
--
-- A write without `push_stamps` (a client from before the stamps) applies as
-- an edit of every column it changes, stamped with its arrival.

create or replace function private.arrival_stamp() returns text
language sql volatile
as $$
  select lpad(floor(extract(epoch from clock_timestamp()) * 1000)::bigint::text, 13, '0') || ':0000:~cloud'
$$;

create or replace function private.merge_sync_fields() returns trigger
language plpgsql
as $$
declare
  meta constant text[] := array['user_id', 'workspace_id', 'id', 'updated_at', 'last_editor_id', 'field_stamps', 'push_stamps'];
  n jsonb := to_jsonb(new);
  o jsonb;
  incoming jsonb := new.push_stamps;
  arrival text := private.arrival_stamp();
  stamps jsonb;
  k text;
  v jsonb;
begin
  if incoming is not null and jsonb_typeof(incoming) <> 'object' then
    raise exception 'push_stamps must be an object of column names and stamps.' using errcode = '22023';
  end if;
  if tg_op = 'INSERT' then
    stamps := '{}'::jsonb;
    for k, v in select key, value from jsonb_each(n) loop
      continue when k = any(meta);
      if incoming is null then
        stamps := stamps || jsonb_build_object(k, arrival);
      elsif incoming ? k then
        stamps := stamps || jsonb_build_object(k, incoming ->> k);
      end if;
    end loop;
    new.field_stamps := stamps;
    -- Kept: an upsert runs this for its proposed row before it finds the
    -- conflict, and the update below reads the stamps back from it.
    return new;
  end if;

  -- Stamps equal to the stored ones come from a row's insert, not from this statement.
  if incoming is not distinct from old.push_stamps then
    incoming := null;
  end if;
  o := to_jsonb(old);
  stamps := coalesce(old.field_stamps, '{}'::jsonb);
  for k, v in select key, value from jsonb_each(n) loop
    continue when k = any(meta);
    if incoming is null then
      if v is distinct from o -> k then
        stamps := stamps || jsonb_build_object(k, greatest(arrival, coalesce(stamps ->> k, '')));
      end if;
    elsif incoming ? k and (incoming ->> k) > coalesce(stamps ->> k, '') then
      stamps := stamps || jsonb_build_object(k, incoming ->> k);
    else
      n := n || jsonb_build_object(k, o -> k);
    end if;
  end loop;
  n := n || jsonb_build_object('field_stamps', stamps, 'push_stamps', null);
  new := jsonb_populate_record(new, n);
  return new;
end
$$;

revoke execute on function private.arrival_stamp(), private.merge_sync_fields() from public;
grant execute on function private.arrival_stamp() to authenticated, service_role;

do $$
declare
  base text;
  t text;
begin
  foreach base in array array[
    'subspecialties', 'procedures', 'procedure_shared', 'surgeons', 'procedure_overrides', 'procedure_steps',
    'implants', 'instruments', 'custom_sections', 'note_sections', 'note_pages', 'media', 'image_annotations',
    'document_annotations', 'app_preferences', 'or_sessions']
  loop
    foreach t in array array['sync_' || base, 'ws_' || base] loop
      continue when to_regclass('public.' || t) is null;
      execute format('alter table public.%I add column field_stamps jsonb not null default ''{}''::jsonb, '
                     'add column push_stamps jsonb', t);
      -- Named to run before the "_stamp" trigger (triggers fire in name order).
      execute format('create trigger %I before insert or update on public.%I for each row execute function private.merge_sync_fields()',
                     t || '_merge', t);
    end loop;
  end loop;
end
$$;
