-- Object storage: one row per stored file. The server keeps the bytes on disk
-- and writes them only after the row operation, run under the caller's role,
-- succeeded; these policies therefore decide who may store, read, overwrite
-- and remove which path.

create schema if not exists storage;
grant usage on schema storage to anon, authenticated, service_role;

create table storage.buckets (
  id text primary key,
  name text not null unique,
  public boolean not null default false,
  file_size_limit bigint,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

insert into storage.buckets (id, name, public, file_size_limit)
values ('brisdel-media', 'brisdel-media', false, 157286400);

create table storage.objects (
  id uuid primary key default gen_random_uuid(),
  bucket_id text not null references storage.buckets (id),
  name text not null,
  owner uuid default auth.uid(),
  metadata jsonb not null default '{}'::jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint objects_bucket_name_key unique (bucket_id, name),
  -- The name becomes a path under the server's storage folder: relative,
  -- no empty, "." or ".." segment, no backslash or control character.
  constraint objects_name_safe check (
    length(name) between 1 and 1024
    and name !~ '^/'
    and name !~ '/$'
    and name !~ '//'
    and name !~ '(^|/)\.\.?(/|$)'
    and name !~ '[\\[:cntrl:]]'
  )
);
create index objects_bucket_prefix_idx on storage.objects (bucket_id, name text_pattern_ops);

-- May the caller use this object path? Paths begin with the caller's own
-- account id, or with "ws/<workspace id>/" of a workspace the caller actively
-- belongs to, and have something after that prefix.
create or replace function private.storage_path_allowed(p_name text) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select auth.uid() is not null and (
    starts_with(p_name, auth.uid()::text || '/') and length(p_name) > 37
    or (p_name ~ '^ws/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/.'
        and substr(p_name, 4, 36)::uuid in (select private.active_workspace_ids_of(auth.uid())))
  )
$$;

create or replace function private.stamp_object() returns trigger
language plpgsql
as $$
begin
  if tg_op = 'INSERT' then
    if private.is_client_role() then
      new.owner := auth.uid();
    end if;
    new.created_at := now();
  else
    if new.bucket_id is distinct from old.bucket_id or new.name is distinct from old.name then
      raise exception 'A stored object cannot be moved.' using errcode = '42501';
    end if;
    new.id := old.id;
    new.owner := old.owner;
    new.created_at := old.created_at;
  end if;
  new.updated_at := now();
  return new;
end
$$;

create trigger objects_stamp before insert or update on storage.objects
  for each row execute function private.stamp_object();

alter table storage.buckets enable row level security;
alter table storage.objects enable row level security;

create policy buckets_read on storage.buckets for select to authenticated using (true);

create policy objects_select on storage.objects for select to authenticated
  using (bucket_id = 'brisdel-media' and private.storage_path_allowed(name));
create policy objects_insert on storage.objects for insert to authenticated
  with check (bucket_id = 'brisdel-media' and private.storage_path_allowed(name));
create policy objects_update on storage.objects for update to authenticated
  using (bucket_id = 'brisdel-media' and private.storage_path_allowed(name))
  with check (bucket_id = 'brisdel-media' and private.storage_path_allowed(name));
create policy objects_delete on storage.objects for delete to authenticated
  using (bucket_id = 'brisdel-media' and private.storage_path_allowed(name));

grant select on storage.buckets to authenticated;
grant select, insert, update, delete on storage.objects to authenticated;
grant all on storage.buckets, storage.objects to service_role;

revoke execute on function private.storage_path_allowed(text), private.stamp_object() from public;
grant execute on function private.storage_path_allowed(text) to authenticated, service_role;
