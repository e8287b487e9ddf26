-- Workspaces (shown to users as programs): the workspace, its members, its
-- invite links and its activity log, and the rights rules between them. Every
-- right is decided here, not by the client: managers are the active owners
-- and admins of a workspace.

create table public.workspaces (
  id uuid primary key default gen_random_uuid(),
  name text not null,
  program_name text not null default '',
  owner_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint workspaces_name_present check (length(btrim(name)) between 1 and 200),
  constraint workspaces_program_name_length check (length(program_name) <= 300)
);

create table public.workspace_members (
  workspace_id uuid not null references public.workspaces (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  role text not null default 'member',
  status text not null default 'pending',
  requested_at timestamptz not null default now(),
  joined_at timestamptz,
  primary key (workspace_id, user_id),
  constraint workspace_members_role check (role in ('owner', 'admin', 'member')),
  constraint workspace_members_status check (status in ('pending', 'active', 'removed'))
);
create index workspace_members_user_idx on public.workspace_members (user_id, status);
create unique index workspace_members_one_owner on public.workspace_members (workspace_id) where role = 'owner';

create table public.workspace_invites (
  id uuid primary key default gen_random_uuid(),
  workspace_id uuid not null references public.workspaces (id) on delete cascade,
  token text not null,
  created_by uuid references auth.users (id) on delete set null,
  created_at timestamptz not null default now(),
  revoked boolean not null default false,
  constraint workspace_invites_token_key unique (token)
);
create index workspace_invites_workspace_idx on public.workspace_invites (workspace_id, created_at);

create table public.workspace_activity (
  id uuid primary key default gen_random_uuid(),
  workspace_id uuid not null references public.workspaces (id) on delete cascade,
  actor_id uuid references auth.users (id) on delete set null,
  entity text not null,
  entity_id text not null default '',
  action text not null,
  detail text not null default '',
  at timestamptz not null default now()
);
create index workspace_activity_workspace_idx on public.workspace_activity (workspace_id, at desc);

-- Membership look-ups. Definer functions, so that policies on
-- workspace_members can ask about workspace_members without recursing.
create or replace function private.active_workspace_ids_of(p_user uuid) returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select m.workspace_id from public.workspace_members m
   where m.user_id = p_user and m.status = 'active'
$$;

create or replace function private.active_workspace_ids() returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select private.active_workspace_ids_of(auth.uid())
$$;

create or replace function private.is_active_member(p_workspace uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (select 1 from public.workspace_members m
                  where m.workspace_id = p_workspace and m.user_id = auth.uid() and m.status = 'active')
$$;

create or replace function private.is_manager(p_workspace uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (select 1 from public.workspace_members m
                  where m.workspace_id = p_workspace and m.user_id = auth.uid()
                    and m.status = 'active' and m.role in ('owner', 'admin'))
$$;

-- workspaces --------------------------------------------------------------

create or replace function private.stamp_workspace() returns trigger
language plpgsql
as $$
begin
  if tg_op = 'INSERT' then
    if private.is_client_role() then
      new.owner_id := auth.uid();
    end if;
    new.created_at := now();
  else
    new.id := old.id;
    new.owner_id := old.owner_id;
    new.created_at := old.created_at;
  end if;
  new.updated_at := now();
  return new;
end
$$;

create trigger workspaces_stamp before insert or update on public.workspaces
  for each row execute function private.stamp_workspace();

create or replace function private.add_owner_membership() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  insert into public.workspace_members (workspace_id, user_id, role, status, requested_at, joined_at)
  values (new.id, new.owner_id, 'owner', 'active', now(), now());
  return new;
end
$$;

create trigger workspaces_owner_membership after insert on public.workspaces
  for each row execute function private.add_owner_membership();

alter table public.workspaces enable row level security;
-- The owner reads the row before its membership exists (an insert that
-- returns the new row); everyone else needs an active membership, so a
-- pending member does not see the workspace yet.
create policy workspaces_select on public.workspaces for select to authenticated
  using (owner_id = (select auth.uid()) or id in (select private.active_workspace_ids()));
create policy workspaces_insert on public.workspaces for insert to authenticated
  with check (owner_id = (select auth.uid()));

grant select on public.workspaces to authenticated;
grant insert (name, program_name, owner_id) on public.workspaces to authenticated;
grant all on public.workspaces to service_role;

-- workspace_members -------------------------------------------------------

create or replace function private.guard_member_update() returns trigger
language plpgsql
as $$
begin
  if new.workspace_id is distinct from old.workspace_id or new.user_id is distinct from old.user_id then
    raise exception 'A membership cannot be moved to another workspace or account.' using errcode = '42501';
  end if;
  if private.is_client_role() then
    new.requested_at := old.requested_at;
    if new.role = 'owner' and old.role <> 'owner' then
      raise exception 'A member cannot be made owner.' using errcode = '42501';
    end if;
    -- The join time is the server's, stamped when the member becomes active.
    if new.status = 'active' and old.status <> 'active' then
      new.joined_at := now();
    else
      new.joined_at := old.joined_at;
    end if;
  end if;
  return new;
end
$$;

create trigger workspace_members_guard before update on public.workspace_members
  for each row execute function private.guard_member_update();

-- A manager's approve, role change or removal that matches no row (a row the
-- caller may not change, or one that is gone) is an error, never a silent
-- success. Only for client statements: cascades from deleted workspaces or
-- accounts may match nothing.
create or replace function private.require_member_change() returns trigger
language plpgsql
as $$
begin
  if pg_trigger_depth() = 1 and private.is_client_role() and not exists (select 1 from changed_rows) then
    raise exception 'No membership was changed: it does not exist or you may not change it.'
      using errcode = '42501';
  end if;
  return null;
end
$$;

create trigger workspace_members_update_changed after update on public.workspace_members
  referencing new table as changed_rows
  for each statement execute function private.require_member_change();
create trigger workspace_members_delete_changed after delete on public.workspace_members
  referencing old table as changed_rows
  for each statement execute function private.require_member_change();

alter table public.workspace_members enable row level security;
-- Own rows, and every row of a workspace one manages. "My workspaces" lists
-- must therefore filter on user_id themselves.
create policy workspace_members_select on public.workspace_members for select to authenticated
  using (user_id = (select auth.uid()) or private.is_manager(workspace_id));
-- Approve and role changes: managers, never on the owner's row, never to owner.
create policy workspace_members_update on public.workspace_members for update to authenticated
  using (private.is_manager(workspace_id) and role <> 'owner')
  with check (private.is_manager(workspace_id) and role in ('admin', 'member'));
-- Removal: managers remove others (not the owner); anyone removes their own
-- membership unless they own the workspace.
create policy workspace_members_delete on public.workspace_members for delete to authenticated
  using (role <> 'owner' and (user_id = (select auth.uid()) or private.is_manager(workspace_id)));
-- No insert policy: memberships come from workspace creation and
-- redeem_workspace_invite only.

grant select, delete on public.workspace_members to authenticated;
grant update (role, status, joined_at) on public.workspace_members to authenticated;
grant all on public.workspace_members to service_role;

-- workspace_invites -------------------------------------------------------

-- Token (32 hexadecimal characters from 16 random bytes), time and creator are
-- the server's, whatever the client sent.
create or replace function private.stamp_invite() returns trigger
language plpgsql
as $$
begin
  if tg_op = 'INSERT' then
    new.id := gen_random_uuid();
    new.token := private.random_token(16);
    new.created_at := now();
    new.revoked := false;
    if private.is_client_role() then
      new.created_by := auth.uid();
    end if;
  else
    if new.workspace_id is distinct from old.workspace_id or new.token is distinct from old.token
       or new.created_by is distinct from old.created_by or new.created_at is distinct from old.created_at then
      raise exception 'Only the revoked flag of an invite can change.' using errcode = '42501';
    end if;
    if old.revoked and not new.revoked then
      raise exception 'A revoked invite cannot be restored.' using errcode = '42501';
    end if;
  end if;
  return new;
end
$$;

create trigger workspace_invites_stamp before insert or update on public.workspace_invites
  for each row execute function private.stamp_invite();

alter table public.workspace_invites enable row level security;
create policy workspace_invites_select on public.workspace_invites for select to authenticated
  using (private.is_manager(workspace_id));
create policy workspace_invites_insert on public.workspace_invites for insert to authenticated
  with check (private.is_manager(workspace_id));
create policy workspace_invites_update on public.workspace_invites for update to authenticated
  using (private.is_manager(workspace_id)) with check (private.is_manager(workspace_id));

grant select on public.workspace_invites to authenticated;
grant insert (workspace_id, created_by, token, created_at, revoked) on public.workspace_invites to authenticated;
grant update (revoked) on public.workspace_invites to authenticated;
grant all on public.workspace_invites to service_role;

-- workspace_activity ------------------------------------------------------

create or replace function private.stamp_activity() returns trigger
language plpgsql
as $$
begin
  if private.is_client_role() then
    new.actor_id := auth.uid();
  end if;
  new.at := now();
  return new;
end
$$;

create trigger workspace_activity_stamp before insert on public.workspace_activity
  for each row execute function private.stamp_activity();

alter table public.workspace_activity enable row level security;
create policy workspace_activity_select on public.workspace_activity for select to authenticated
  using (workspace_id in (select private.active_workspace_ids()));
create policy workspace_activity_insert on public.workspace_activity for insert to authenticated
  with check (workspace_id in (select private.active_workspace_ids()) and actor_id = (select auth.uid()));

grant select on public.workspace_activity to authenticated;
grant insert (workspace_id, actor_id, entity, entity_id, action, detail, at) on public.workspace_activity to authenticated;
grant all on public.workspace_activity to service_role;

-- Workspace sync tables -----------------------------------------------------

-- The shared library of a workspace: a twin of each personal table but
-- sync_app_preferences and sync_or_sessions, owned by `workspace_id`, with
-- `last_editor_id` (the member whose write made the row, set here from the
-- caller) instead of `user_id`.
create or replace function private.stamp_workspace_row() returns trigger
language plpgsql
as $$
begin
  if tg_op = 'UPDATE' and new.workspace_id is distinct from old.workspace_id then
    raise exception 'The owner of a synced row cannot be changed.' using errcode = '42501';
  end if;
  if private.is_client_role() then
    new.last_editor_id := auth.uid();
  end if;
  new.updated_at := private.stamp_sync_row('ws:' || new.workspace_id::text, new.updated_at,
                                           case when tg_op = 'UPDATE' then old.updated_at end);
  return new;
end
$$;

create or replace function private.stamp_workspace_pair() returns trigger
language plpgsql
as $$
begin
  if tg_op = 'UPDATE' and new.workspace_id is distinct from old.workspace_id then
    raise exception 'The owner of a synced row cannot be changed.' using errcode = '42501';
  end if;
  if private.is_client_role() then
    new.last_editor_id := auth.uid();
  end if;
  return new;
end
$$;

do $$
declare
  base text;
  t text;
begin
  foreach base in array array[
    'subspecialties', 'procedures', 'procedure_shared', 'surgeons', 'surgeon_subspecialties',
    'procedure_overrides', 'procedure_steps', 'implants', 'instruments', 'custom_sections', 'note_sections',
    'note_pages', 'media', 'image_annotations', 'document_annotations']
  loop
    t := 'ws_' || base;
    execute format('create table public.%I (workspace_id uuid not null references public.workspaces (id) on delete cascade, '
                   'like public.%I including defaults)', t, 'sync_' || base);
    execute format('alter table public.%I drop column user_id, add column last_editor_id uuid', t);
    if base = 'surgeon_subspecialties' then
      execute format('alter table public.%I add primary key (workspace_id, surgeon_id, subspecialty_id)', t);
      execute format('create trigger %I before insert or update on public.%I for each row execute function private.stamp_workspace_pair()',
                     t || '_stamp', t);
    else
      execute format('alter table public.%I add primary key (workspace_id, id)', t);
      execute format('create trigger %I before insert or update on public.%I for each row execute function private.stamp_workspace_row()',
                     t || '_stamp', t);
      execute format('create index %I on public.%I (workspace_id, updated_at)', t || '_updated_idx', t);
    end if;
    execute format('alter table public.%I enable row level security', t);
    execute format('create policy %I on public.%I for all to authenticated '
                   'using (workspace_id in (select private.active_workspace_ids())) '
                   'with check (workspace_id in (select private.active_workspace_ids()))', t || '_members', t);
    execute format('grant select, insert, update, delete on public.%I to authenticated', t);
    execute format('grant all on public.%I to service_role', t);
  end loop;
end
$$;

-- The last editor of a workspace procedure is read per table, newest first.
create index ws_procedure_steps_procedure_idx on public.ws_procedure_steps (workspace_id, procedure_id, updated_at);
create index ws_instruments_procedure_idx on public.ws_instruments (workspace_id, procedure_id, updated_at);
create index ws_implants_procedure_idx on public.ws_implants (workspace_id, procedure_id, updated_at);
create index ws_procedure_overrides_procedure_idx on public.ws_procedure_overrides (workspace_id, procedure_id, updated_at);
create index ws_media_procedure_idx on public.ws_media (workspace_id, procedure_id, updated_at);

-- Remote procedures -------------------------------------------------------

-- The members of a workspace with their profile name and clinical role, for
-- its active members only. Managers also see pending requests; removed
-- memberships are never listed.
create or replace function public.ws_list_members(p_workspace uuid)
returns table (user_id uuid, role text, status text, requested_at timestamptz, joined_at timestamptz,
               name text, clinical_role text)
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_manager boolean;
begin
  if auth.uid() is null then
    raise exception 'Sign in to see the members of this program.' using errcode = '42501';
  end if;
  if not private.is_active_member(p_workspace) then
    raise exception 'You are not an active member of this program.' using errcode = '42501';
  end if;
  v_manager := private.is_manager(p_workspace);
  return query
    select m.user_id, m.role, m.status, m.requested_at, m.joined_at, p.name, p.role
      from public.workspace_members m
      left join public.profiles p on p.id = m.user_id
     where m.workspace_id = p_workspace
       and (m.status = 'active' or (v_manager and m.status = 'pending'))
     order by (m.role = 'owner') desc, m.joined_at nulls last, m.requested_at;
end
$$;

-- Makes the caller a pending member of the invite's workspace. Answers
-- {ok, error, status, workspace_id}; error words: not_signed_in,
-- invalid_or_revoked. An account that is already a member keeps its
-- membership and gets its status; a removed one asks again (pending).
create or replace function public.redeem_workspace_invite(p_token text)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_user uuid := auth.uid();
  v_workspace uuid;
  v_status text;
begin
  if v_user is null then
    return jsonb_build_object('ok', false, 'error', 'not_signed_in');
  end if;
  select i.workspace_id into v_workspace from public.workspace_invites i
   where i.token = lower(btrim(coalesce(p_token, ''))) and not i.revoked;
  if v_workspace is null then
    return jsonb_build_object('ok', false, 'error', 'invalid_or_revoked');
  end if;

  insert into public.workspace_members (workspace_id, user_id, role, status, requested_at)
  values (v_workspace, v_user, 'member', 'pending', now())
  on conflict (workspace_id, user_id) do nothing;

  select m.status into v_status from public.workspace_members m
   where m.workspace_id = v_workspace and m.user_id = v_user for update;
  if v_status = 'removed' then
    update public.workspace_members m set status = 'pending', role = 'member', requested_at = now(), joined_at = null
     where m.workspace_id = v_workspace and m.user_id = v_user;
    v_status := 'pending';
  end if;
  return jsonb_build_object('ok', true, 'status', v_status, 'workspace_id', v_workspace);
end
$$;

revoke execute on function private.active_workspace_ids_of(uuid), private.active_workspace_ids(),
  private.is_active_member(uuid), private.is_manager(uuid), private.stamp_workspace(), private.add_owner_membership(),
  private.guard_member_update(), private.require_member_change(), private.stamp_invite(), private.stamp_activity(),
  private.stamp_workspace_row(), private.stamp_workspace_pair(),
  public.ws_list_members(uuid), public.redeem_workspace_invite(text) from public;
-- Policies and triggers run as the caller, so the caller needs these.
grant execute on function private.active_workspace_ids(), private.is_active_member(uuid), private.is_manager(uuid),
  private.random_token(integer) to authenticated, service_role;
grant execute on function public.ws_list_members(uuid) to authenticated, service_role;
grant execute on function public.redeem_workspace_invite(text) to anon, authenticated, service_role;
