-- Who used a program's invite links, for the managers who approve the
-- requests: each use with the account's profile name and e-mail (the e-mail
-- stands in when no name was given). Profiles and accounts are not readable
-- across accounts, so the list comes from this definer function, which asks
-- the same question the table's policy does: an active owner or admin only.

create or replace function public.ws_list_invite_uses(p_workspace uuid)
returns table (user_id uuid, name text, email text, used_at timestamptz, link_active boolean)
language plpgsql stable security definer
set search_path = ''
as $$
begin
  if auth.uid() is null then
    raise exception 'Sign in to see who used the invite links of this program.' using errcode = '42501';
  end if;
  if not private.is_manager(p_workspace) then
    raise exception 'Only the owner and the admins of this program see who used its invite links.' using errcode = '42501';
  end if;
  return query
    select u.user_id, p.name, a.email::text, u.used_at,
           (not i.revoked and i.expires_at > now())
      from public.workspace_invite_uses u
      join public.workspace_invites i on i.id = u.invite_id
      left join public.profiles p on p.id = u.user_id
      left join auth.users a on a.id = u.user_id
     where u.workspace_id = p_workspace
     order by u.used_at desc
     limit 50;
end
$$;

revoke execute on function public.ws_list_invite_uses(uuid) from public;
grant execute on function public.ws_list_invite_uses(uuid) to authenticated, service_role;
