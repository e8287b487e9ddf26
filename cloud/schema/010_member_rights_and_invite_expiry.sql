-- Rights over memberships as the program dialog gives them: admins (and the
-- owner) approve and decline join requests; only the owner changes roles and
-- removes members, admins included. Anyone still leaves on their own.
--
-- Invite links end 14 days after they were made (or when revoked), and each
-- use of a link is recorded with the account that used it.

create or replace function private.is_owner(p_workspace uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (select 1 from public.workspace_members m
                  where m.workspace_id = p_workspace and m.user_id = auth.uid()
                    and m.status = 'active' and m.role = 'owner')
$$;

revoke execute on function private.is_owner(uuid) from public;
grant execute on function private.is_owner(uuid) to authenticated, service_role;

-- Approve: a manager, on a pending request, which stays a member. Role
-- changes (and anything on an active membership): the owner only.
drop policy workspace_members_update on public.workspace_members;
create policy workspace_members_update on public.workspace_members for update to authenticated
  using (role <> 'owner' and (private.is_owner(workspace_id) or (private.is_manager(workspace_id) and status = 'pending')))
  with check (role in ('admin', 'member') and (private.is_owner(workspace_id) or (private.is_manager(workspace_id) and role = 'member')));

-- Decline: a manager, on a pending request. Removal of an active member or
-- admin: the owner only. Leaving: one's own membership, unless one owns it.
drop policy workspace_members_delete on public.workspace_members;
create policy workspace_members_delete on public.workspace_members for delete to authenticated
  using (role <> 'owner' and (
    user_id = (select auth.uid())
    or private.is_owner(workspace_id)
    or (private.is_manager(workspace_id) and status = 'pending')));

-- invites -----------------------------------------------------------------

alter table public.workspace_invites add column expires_at timestamptz;
update public.workspace_invites set expires_at = created_at + interval '14 days' where expires_at is null;
alter table public.workspace_invites alter column expires_at set not null;

create table public.workspace_invite_uses (
  invite_id uuid not null references public.workspace_invites (id) on delete cascade,
  workspace_id uuid not null references public.workspaces (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  used_at timestamptz not null default now(),
  primary key (invite_id, user_id)
);
alter table public.workspace_invite_uses enable row level security;
create policy workspace_invite_uses_select on public.workspace_invite_uses for select to authenticated
  using (private.is_manager(workspace_id));
grant select on public.workspace_invite_uses to authenticated;
grant all on public.workspace_invite_uses to service_role;

-- The end of a link is the server's (clients may update only `revoked`).
create or replace function private.stamp_invite() returns trigger
language plpgsql
as $$
begin
  if tg_op = 'INSERT' then
    new.id := gen_random_uuid();
    new.token := private.random_token(16);
    new.created_at := now();
    new.expires_at := now() + interval '14 days';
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

create or replace function public.redeem_workspace_invite(p_token text)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_user uuid := auth.uid();
  v_invite uuid;
  v_workspace uuid;
  v_status text;
begin
  if v_user is null then
    return jsonb_build_object('ok', false, 'error', 'not_signed_in');
  end if;
  select i.id, i.workspace_id into v_invite, v_workspace from public.workspace_invites i
   where i.token = lower(btrim(coalesce(p_token, ''))) and not i.revoked and i.expires_at > now();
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

  insert into public.workspace_invite_uses (invite_id, workspace_id, user_id, used_at)
  values (v_invite, v_workspace, v_user, now())
  on conflict (invite_id, user_id) do update set used_at = excluded.used_at;
  return jsonb_build_object('ok', true, 'status', v_status, 'workspace_id', v_workspace);
end
$$;

revoke execute on function public.redeem_workspace_invite(text) from public;
grant execute on function public.redeem_workspace_invite(text) to anon, authenticated, service_role;
