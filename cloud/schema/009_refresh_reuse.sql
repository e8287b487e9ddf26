-- A refresh whose answer was lost must not end the session. The client sends
-- the same token again after a dropped connection, although the server had
-- already traded it; within a short reuse interval (10 s from the trade), a
-- token whose successor is still unused answers "ok" with a fresh successor
-- of the same session (the plain text of the first one is not kept, only its
-- hash). Outside the interval, or once the successor was itself traded, a
-- used token ends the session as before ("already_used").
-- A session that has not ended, of an account that is not banned.
create or replace function private.session_is_live(p_session uuid) returns boolean
language sql stable
set search_path = ''
as $$
  select exists (select 1 from auth.sessions s join auth.users u on u.id = s.user_id
                  where s.id = p_session
                    and (s.not_after is null or s.not_after > now())
                    and (u.banned_until is null or u.banned_until <= now()))
$$;

revoke execute on function private.session_is_live(uuid) from public;

create or replace function auth.refresh_session(p_token text)
returns table (outcome text, user_id uuid, session_id uuid, refresh_token text)
language plpgsql volatile
set search_path = ''
as $$
declare
  v_row auth.refresh_tokens;
  v_next text := private.random_token(32);
  v_reuse_interval constant interval := interval '10 seconds';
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
    if v_row.updated_at <= now() - v_reuse_interval
       or not exists (select 1 from auth.refresh_tokens c
                       where c.session_id = v_row.session_id and c.parent = v_row.token and not c.revoked)
       or not private.session_is_live(v_row.session_id) then
      delete from auth.sessions s where s.id = v_row.session_id;
      return query select 'already_used'::text, null::uuid, null::uuid, null::text;
      return;
    end if;
    -- The repeated trade: another successor; the traded token stays traded
    -- and its reuse interval is not extended.
    insert into auth.refresh_tokens (token, user_id, session_id, parent)
    values (private.sha256_hex(v_next), v_row.user_id, v_row.session_id, v_row.token);
    update auth.sessions s set refreshed_at = now(), updated_at = now() where s.id = v_row.session_id;
    return query select 'ok'::text, v_row.user_id, v_row.session_id, v_next;
    return;
  end if;
  if not private.session_is_live(v_row.session_id) then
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
