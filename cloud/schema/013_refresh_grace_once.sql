-- The reuse interval covers one lost answer, not an unlimited supply of
-- successors. A traded token may be sent again once within 10 s of its trade,
-- while the successor of that trade is unused: the answer is a fresh successor
-- of the same session and the unused one is revoked, so the session keeps a
-- single live refresh token. The plain text of a successor is never kept, so
-- the first one cannot be handed out again. Any further use of the traded
-- token, a use of the revoked successor, or a use once the successor was
-- itself traded, ends the session ("already_used") as any other reuse does.
create or replace function auth.refresh_session(p_token text)
returns table (outcome text, user_id uuid, session_id uuid, refresh_token text)
language plpgsql volatile
set search_path = ''
as $$
declare
  v_row auth.refresh_tokens;
  v_next text := private.random_token(32);
  v_reuse_interval constant interval := interval '10 seconds';
  v_children integer;
  v_child_traded boolean;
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
    -- Lock the successors too, so a concurrent trade of the successor is seen
    -- finished (revoked) before the decision is taken.
    select count(*), coalesce(bool_or(c.revoked), false) into v_children, v_child_traded
      from (select t.revoked from auth.refresh_tokens t
             where t.session_id = v_row.session_id and t.parent = v_row.token
               for update) c;
    if v_row.updated_at <= now() - v_reuse_interval
       or v_children <> 1
       or v_child_traded
       or not private.session_is_live(v_row.session_id) then
      delete from auth.sessions s where s.id = v_row.session_id;
      return query select 'already_used'::text, null::uuid, null::uuid, null::text;
      return;
    end if;
    -- The one repeated trade: the unused successor gives way to a fresh one;
    -- the traded token stays traded and its reuse interval is not extended.
    update auth.refresh_tokens t set revoked = true, updated_at = now()
     where t.session_id = v_row.session_id and t.parent = v_row.token and not t.revoked;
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
