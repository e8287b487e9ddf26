-- Refresh with an outcome the client can tell apart: a token that was already
-- traded ("already_used": the session is ended, as a stolen token family) is
-- a different answer from one that is unknown or whose session is gone
-- ("not_found"). auth.rotate_refresh_token stays as it was for older callers.
create or replace function auth.refresh_session(p_token text)
returns table (outcome text, user_id uuid, session_id uuid, refresh_token text)
language plpgsql volatile
set search_path = ''
as $$
declare
  v_row auth.refresh_tokens;
  v_next text := private.random_token(32);
begin
  -- The row lock makes two refreshes with one token take turns: the second
  -- sees the token revoked by the first.
  select t.* into v_row from auth.refresh_tokens t
   where t.token = private.sha256_hex(coalesce(p_token, '')) for update;
  if v_row.id is null then
    return query select 'not_found'::text, null::uuid, null::uuid, null::text;
    return;
  end if;
  if v_row.revoked then
    delete from auth.sessions s where s.id = v_row.session_id;
    return query select 'already_used'::text, null::uuid, null::uuid, null::text;
    return;
  end if;
  if not exists (select 1 from auth.sessions s join auth.users u on u.id = s.user_id
                  where s.id = v_row.session_id
                    and (s.not_after is null or s.not_after > now())
                    and (u.banned_until is null or u.banned_until <= now())) then
    return query select 'not_found'::text, null::uuid, null::uuid, null::text;
    return;
  end if;
  update auth.refresh_tokens t set revoked = true, updated_at = now() where t.id = v_row.id;
  insert into auth.refresh_tokens (token, user_id, session_id, parent)
  values (private.sha256_hex(v_next), v_row.user_id, v_row.session_id, v_row.token);
  update auth.sessions s set refreshed_at = now(), updated_at = now() where s.id = v_row.session_id;
  return query select 'ok'::text, v_row.user_id, v_row.session_id, v_next;
end
$$;

revoke execute on function auth.refresh_session(text) from public;
