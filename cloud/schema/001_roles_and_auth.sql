-- Roles, extensions and the auth schema: accounts, sessions, rotating refresh
-- tokens, code-exchange flow state, one-time tokens, sign-in attempts and the
-- audit log. Only the server (connected as a superuser) touches these tables;
-- the request roles see nothing here but auth.uid(), auth.role() and auth.jwt().

-- Roles are cluster-wide, so another database of the same cluster may already
-- have made them.
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
end
$$;

create schema if not exists extensions;
create extension if not exists pgcrypto with schema extensions;

-- Helpers that policies and triggers call; never exposed over REST.
create schema if not exists private;
create schema if not exists auth;

grant usage on schema public, auth, private to anon, authenticated, service_role;
grant usage on schema extensions to anon, authenticated, service_role;

-- Claims of the current request, set by the server with
-- set_config('request.jwt.claims', <json>, true) inside the request's transaction.
create or replace function auth.jwt() returns jsonb
language sql stable
as $$
  select coalesce(nullif(current_setting('request.jwt.claims', true), '')::jsonb, '{}'::jsonb)
$$;

create or replace function auth.uid() returns uuid
language sql stable
as $$
  select nullif(auth.jwt() ->> 'sub', '')::uuid
$$;

create or replace function auth.role() returns text
language sql stable
as $$
  select nullif(auth.jwt() ->> 'role', '')
$$;

create or replace function auth.email() returns text
language sql stable
as $$
  select nullif(auth.jwt() ->> 'email', '')
$$;

-- True when the statement runs for a client request (as anon or authenticated)
-- rather than for the server itself or a definer function.
create or replace function private.is_client_role() returns boolean
language sql stable
as $$
  select current_user in ('anon', 'authenticated')
$$;

create table if not exists auth.users (
  id uuid primary key default gen_random_uuid(),
  aud text not null default 'authenticated',
  role text not null default 'authenticated',
  email text not null,
  encrypted_password text,
  email_confirmed_at timestamptz,
  recovery_sent_at timestamptz,
  last_sign_in_at timestamptz,
  raw_app_meta_data jsonb not null default '{"provider": "email", "providers": ["email"]}'::jsonb,
  raw_user_meta_data jsonb not null default '{}'::jsonb,
  banned_until timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint users_email_key unique (email),
  constraint users_email_lower check (email = lower(btrim(email))),
  constraint users_email_shape check (email ~ '^[^@[:space:]]+@[^@[:space:]]+$')
);

-- Provider sign-ins: one row per (provider, subject at that provider).
create table if not exists auth.identities (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  provider text not null,
  provider_id text not null,
  identity_data jsonb not null default '{}'::jsonb,
  last_sign_in_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint identities_provider_key unique (provider, provider_id)
);
create index if not exists identities_user_idx on auth.identities (user_id);

create table if not exists auth.sessions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  refreshed_at timestamptz,
  not_after timestamptz,
  user_agent text,
  ip text
);
create index if not exists sessions_user_idx on auth.sessions (user_id);

-- `token` holds the SHA-256 (hex) of the refresh token, never the token itself;
-- `parent` the hash of the token it replaced.
create table if not exists auth.refresh_tokens (
  id bigint generated always as identity primary key,
  token text not null,
  user_id uuid not null references auth.users (id) on delete cascade,
  session_id uuid not null references auth.sessions (id) on delete cascade,
  parent text,
  revoked boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint refresh_tokens_token_key unique (token)
);
create index if not exists refresh_tokens_session_idx on auth.refresh_tokens (session_id);

-- Code exchange (PKCE): a flow starts at /authorize, gets its account when the
-- provider step finishes, and is traded once for a session. `auth_code` holds
-- the SHA-256 (hex) of the code handed out.
create table if not exists auth.flow_state (
  id uuid primary key default gen_random_uuid(),
  user_id uuid references auth.users (id) on delete cascade,
  auth_code text,
  code_challenge text not null,
  code_challenge_method text not null,
  provider_type text not null,
  redirect_to text,
  authentication_method text not null default 'oauth',
  auth_code_issued_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint flow_state_auth_code_key unique (auth_code),
  constraint flow_state_method check (code_challenge_method in ('s256', 'plain'))
);

-- Password-recovery (and other single-use) tokens, kept as SHA-256 (hex).
create table if not exists auth.one_time_tokens (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  token_type text not null,
  token_hash text not null,
  created_at timestamptz not null default now(),
  used_at timestamptz,
  constraint one_time_tokens_hash_key unique (token_hash)
);

-- Every password sign-in attempt, for the per-account and per-address limits.
create table if not exists auth.sign_in_attempts (
  id bigint generated always as identity primary key,
  email text not null,
  address text not null,
  succeeded boolean not null,
  at timestamptz not null default now()
);
create index if not exists sign_in_attempts_email_idx on auth.sign_in_attempts (email, at);
create index if not exists sign_in_attempts_address_idx on auth.sign_in_attempts (address, at);

-- Security events (sign-in alerts and the like); never holds secrets.
create table if not exists auth.audit_log_entries (
  id uuid primary key default gen_random_uuid(),
  user_id uuid references auth.users (id) on delete set null,
  event text not null,
  payload jsonb not null default '{}'::jsonb,
  ip text,
  created_at timestamptz not null default now()
);
create index if not exists audit_log_user_idx on auth.audit_log_entries (user_id, created_at);

-- Nothing in auth is visible to the request roles.
revoke all on all tables in schema auth from anon, authenticated, public;
alter table auth.users enable row level security;
alter table auth.identities enable row level security;
alter table auth.sessions enable row level security;
alter table auth.refresh_tokens enable row level security;
alter table auth.flow_state enable row level security;
alter table auth.one_time_tokens enable row level security;
alter table auth.sign_in_attempts enable row level security;
alter table auth.audit_log_entries enable row level security;

create or replace function private.sha256_hex(p_text text) returns text
language sql immutable strict
as $$
  select encode(extensions.digest(convert_to(p_text, 'UTF8'), 'sha256'), 'hex')
$$;

create or replace function private.random_token(p_bytes integer) returns text
language sql volatile
as $$
  select encode(extensions.gen_random_bytes(p_bytes), 'hex')
$$;

create or replace function private.stamp_auth_updated_at() returns trigger
language plpgsql
as $$
begin
  new.updated_at := now();
  return new;
end
$$;

drop trigger if exists users_updated_at on auth.users;
create trigger users_updated_at before update on auth.users
  for each row execute function private.stamp_auth_updated_at();

-- Accounts ---------------------------------------------------------------

-- Creates an account (confirmed at once unless p_confirmed is false). Raises
-- 23505 "User already registered" for a taken e-mail and 22023 for a password
-- shorter than 6 characters or a malformed e-mail.
create or replace function auth.create_user(
  p_email text, p_password text, p_meta jsonb default '{}'::jsonb, p_confirmed boolean default true
) returns auth.users
language plpgsql volatile
set search_path = ''
as $$
declare
  v_email text := lower(btrim(coalesce(p_email, '')));
  v_user auth.users;
begin
  if v_email !~ '^[^@[:space:]]+@[^@[:space:]]+$' then
    raise exception 'Unable to validate email address: invalid format' using errcode = '22023';
  end if;
  if p_password is null or length(p_password) < 6 then
    raise exception 'Password should be at least 6 characters.' using errcode = '22023';
  end if;
  if exists (select 1 from auth.users u where u.email = v_email) then
    raise exception 'User already registered' using errcode = '23505';
  end if;
  insert into auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at)
  values (v_email, extensions.crypt(p_password, extensions.gen_salt('bf', 10)),
          coalesce(p_meta, '{}'::jsonb), case when p_confirmed then now() end)
  returning * into v_user;
  insert into auth.identities (user_id, provider, provider_id, identity_data)
  values (v_user.id, 'email', v_user.id::text, jsonb_build_object('sub', v_user.id::text, 'email', v_email));
  return v_user;
end
$$;

-- Account of a provider identity, made on first sign-in (no password).
create or replace function auth.upsert_identity_user(
  p_provider text, p_provider_id text, p_email text, p_meta jsonb default '{}'::jsonb
) returns auth.users
language plpgsql volatile
set search_path = ''
as $$
declare
  v_email text := lower(btrim(coalesce(p_email, '')));
  v_user auth.users;
  v_user_id uuid;
begin
  select i.user_id into v_user_id from auth.identities i
   where i.provider = p_provider and i.provider_id = p_provider_id;
  if v_user_id is null then
    select u.id into v_user_id from auth.users u where u.email = v_email;
    if v_user_id is null then
      insert into auth.users (email, raw_user_meta_data, raw_app_meta_data, email_confirmed_at)
      values (v_email, coalesce(p_meta, '{}'::jsonb),
              jsonb_build_object('provider', p_provider, 'providers', jsonb_build_array(p_provider)), now())
      returning id into v_user_id;
    end if;
    insert into auth.identities (user_id, provider, provider_id, identity_data)
    values (v_user_id, p_provider, p_provider_id, coalesce(p_meta, '{}'::jsonb));
  end if;
  update auth.identities set last_sign_in_at = now(), updated_at = now()
   where provider = p_provider and provider_id = p_provider_id;
  update auth.users set last_sign_in_at = now() where id = v_user_id returning * into v_user;
  return v_user;
end
$$;

-- The account whose password matches, or no row. Pure check: no rate limit,
-- no bookkeeping (password_sign_in below adds both).
create or replace function auth.verify_password(p_email text, p_password text) returns setof auth.users
language sql stable
set search_path = ''
as $$
  select u.* from auth.users u
   where u.email = lower(btrim(coalesce(p_email, '')))
     and u.encrypted_password is not null
     and u.encrypted_password = extensions.crypt(coalesce(p_password, ''), u.encrypted_password)
$$;

create or replace function auth.set_password(p_user uuid, p_password text) returns void
language plpgsql volatile
set search_path = ''
as $$
begin
  if p_password is null or length(p_password) < 6 then
    raise exception 'Password should be at least 6 characters.' using errcode = '22023';
  end if;
  update auth.users set encrypted_password = extensions.crypt(p_password, extensions.gen_salt('bf', 10))
   where id = p_user;
  if not found then
    raise exception 'User not found' using errcode = 'P0002';
  end if;
end
$$;

-- Password sign-in with limits: at most 10 failures per account (counted since
-- its last success) and 30 per address within 15 minutes. Answers one row:
--   outcome 'ok' (user_id set, last_sign_in_at stamped), 'invalid_credentials',
--   'rate_limited' (retry_after = seconds until one more attempt is allowed),
--   'email_not_confirmed' or 'banned'.
-- Attempts refused by the limit are not recorded. The server must commit the
-- transaction for failures to count.
create or replace function auth.password_sign_in(p_email text, p_password text, p_address text)
returns table (outcome text, user_id uuid, retry_after integer)
language plpgsql volatile
set search_path = ''
as $$
declare
  v_email text := lower(btrim(coalesce(p_email, '')));
  v_address text := coalesce(nullif(btrim(p_address), ''), 'unknown');
  v_window constant interval := interval '15 minutes';
  v_last_ok timestamptz;
  v_wait_account integer := 0;
  v_wait_address integer := 0;
  v_user auth.users;
begin
  -- Attempts are only kept for a day.
  delete from auth.sign_in_attempts a where a.at < now() - interval '1 day';

  select max(a.at) into v_last_ok from auth.sign_in_attempts a
   where a.email = v_email and a.succeeded;

  -- With n failures in the window over the limit, the wait ends when the
  -- oldest failure that keeps the count at the limit leaves the window.
  select coalesce(ceil(extract(epoch from (f.at + v_window - now())))::integer, 0) into v_wait_account
    from (select a.at from auth.sign_in_attempts a
           where a.email = v_email and not a.succeeded and a.at > now() - v_window
             and (v_last_ok is null or a.at > v_last_ok)
           order by a.at desc offset 9 limit 1) f;
  select coalesce(ceil(extract(epoch from (f.at + v_window - now())))::integer, 0) into v_wait_address
    from (select a.at from auth.sign_in_attempts a
           where a.address = v_address and not a.succeeded and a.at > now() - v_window
           order by a.at desc offset 29 limit 1) f;
  if greatest(v_wait_account, v_wait_address) > 0 then
    return query select 'rate_limited'::text, null::uuid, greatest(v_wait_account, v_wait_address, 1);
    return;
  end if;

  select u.* into v_user from auth.users u where u.email = v_email;
  if v_user.id is null or v_user.encrypted_password is null then
    -- Spend the same work as a real check so timing does not tell whether the account exists.
    perform extensions.crypt(coalesce(p_password, ''), extensions.gen_salt('bf', 10));
    insert into auth.sign_in_attempts (email, address, succeeded) values (v_email, v_address, false);
    return query select 'invalid_credentials'::text, null::uuid, 0;
    return;
  end if;
  if v_user.encrypted_password <> extensions.crypt(coalesce(p_password, ''), v_user.encrypted_password) then
    insert into auth.sign_in_attempts (email, address, succeeded) values (v_email, v_address, false);
    return query select 'invalid_credentials'::text, null::uuid, 0;
    return;
  end if;
  if v_user.banned_until is not null and v_user.banned_until > now() then
    return query select 'banned'::text, null::uuid, 0;
    return;
  end if;
  if v_user.email_confirmed_at is null then
    return query select 'email_not_confirmed'::text, null::uuid, 0;
    return;
  end if;
  insert into auth.sign_in_attempts (email, address, succeeded) values (v_email, v_address, true);
  update auth.users u set last_sign_in_at = now() where u.id = v_user.id;
  return query select 'ok'::text, v_user.id, 0;
end
$$;

-- Sessions and refresh tokens --------------------------------------------

-- Opens a session and answers it with its first refresh token (the plain
-- token is only ever in this answer).
create or replace function auth.create_session(p_user uuid, p_user_agent text default null, p_ip text default null)
returns table (session_id uuid, refresh_token text)
language plpgsql volatile
set search_path = ''
as $$
declare
  v_session uuid;
  v_token text := private.random_token(32);
begin
  insert into auth.sessions (user_id, user_agent, ip) values (p_user, p_user_agent, p_ip)
  returning id into v_session;
  insert into auth.refresh_tokens (token, user_id, session_id)
  values (private.sha256_hex(v_token), p_user, v_session);
  return query select v_session, v_token;
end
$$;

-- Trades a refresh token for the next one. No row when the token is unknown,
-- its session is gone or ended, or its account is banned. A token that was
-- already used ends its whole session (the token family is considered stolen).
create or replace function auth.rotate_refresh_token(p_token text)
returns table (user_id uuid, session_id uuid, refresh_token text)
language plpgsql volatile
set search_path = ''
as $$
declare
  v_row auth.refresh_tokens;
  v_next text := private.random_token(32);
begin
  select t.* into v_row from auth.refresh_tokens t
   where t.token = private.sha256_hex(coalesce(p_token, '')) for update;
  if v_row.id is null then
    return;
  end if;
  if v_row.revoked then
    delete from auth.sessions s where s.id = v_row.session_id;
    return;
  end if;
  if not exists (select 1 from auth.sessions s join auth.users u on u.id = s.user_id
                  where s.id = v_row.session_id
                    and (s.not_after is null or s.not_after > now())
                    and (u.banned_until is null or u.banned_until <= now())) then
    return;
  end if;
  update auth.refresh_tokens t set revoked = true, updated_at = now() where t.id = v_row.id;
  insert into auth.refresh_tokens (token, user_id, session_id, parent)
  values (private.sha256_hex(v_next), v_row.user_id, v_row.session_id, v_row.token);
  update auth.sessions s set refreshed_at = now(), updated_at = now() where s.id = v_row.session_id;
  return query select v_row.user_id, v_row.session_id, v_next;
end
$$;

-- Sign-out of one session (its refresh tokens go with it).
create or replace function auth.end_session(p_session uuid) returns boolean
language plpgsql volatile
set search_path = ''
as $$
begin
  delete from auth.sessions where id = p_session;
  return found;
end
$$;

-- Code exchange -----------------------------------------------------------

create or replace function auth.start_flow(
  p_provider text, p_code_challenge text, p_code_challenge_method text, p_redirect_to text default null
) returns uuid
language plpgsql volatile
set search_path = ''
as $$
declare
  v_id uuid;
  v_method text := lower(coalesce(p_code_challenge_method, ''));
begin
  if coalesce(p_code_challenge, '') = '' or v_method not in ('s256', 'plain') then
    raise exception 'code challenge and method (s256 or plain) are required' using errcode = '22023';
  end if;
  -- Flows that were never finished are dropped after a day.
  delete from auth.flow_state f where f.created_at < now() - interval '1 day';
  insert into auth.flow_state (code_challenge, code_challenge_method, provider_type, redirect_to)
  values (p_code_challenge, v_method, coalesce(p_provider, 'unknown'), p_redirect_to)
  returning id into v_id;
  return v_id;
end
$$;

-- Binds the signed-in account to a flow and answers the one-time code the
-- return page hands to the app (null when the flow is unknown or already bound).
create or replace function auth.complete_flow(p_flow uuid, p_user uuid) returns text
language plpgsql volatile
set search_path = ''
as $$
declare
  v_code text := private.random_token(24);
begin
  update auth.flow_state f
     set user_id = p_user, auth_code = private.sha256_hex(v_code), auth_code_issued_at = now(), updated_at = now()
   where f.id = p_flow and f.auth_code is null and f.created_at > now() - interval '1 hour';
  if not found then
    return null;
  end if;
  return v_code;
end
$$;

-- Trades a code and its verifier for the account id. A code is good for one
-- attempt within 5 minutes: a wrong verifier spends it too.
create or replace function auth.exchange_flow(p_auth_code text, p_code_verifier text)
returns table (user_id uuid, provider_type text, redirect_to text)
language plpgsql volatile
set search_path = ''
as $$
declare
  v_flow auth.flow_state;
  v_expected text;
begin
  delete from auth.flow_state f where f.auth_code = private.sha256_hex(coalesce(p_auth_code, ''))
  returning * into v_flow;
  if v_flow.id is null or v_flow.user_id is null
     or v_flow.auth_code_issued_at < now() - interval '5 minutes'
     or coalesce(p_code_verifier, '') = '' then
    return;
  end if;
  if v_flow.code_challenge_method = 's256' then
    v_expected := rtrim(translate(encode(extensions.digest(convert_to(p_code_verifier, 'UTF8'), 'sha256'), 'base64'),
                                  '+/', '-_'), '=');
  else
    v_expected := p_code_verifier;
  end if;
  if v_expected <> v_flow.code_challenge then
    return;
  end if;
  return query select v_flow.user_id, v_flow.provider_type, v_flow.redirect_to;
end
$$;

-- Password recovery -------------------------------------------------------

-- A recovery token for the account of this e-mail (null when there is none;
-- the server answers the same either way). Earlier unused ones are dropped.
create or replace function auth.create_recovery_token(p_email text) returns text
language plpgsql volatile
set search_path = ''
as $$
declare
  v_user uuid;
  v_token text := private.random_token(24);
begin
  select u.id into v_user from auth.users u where u.email = lower(btrim(coalesce(p_email, '')));
  if v_user is null then
    return null;
  end if;
  delete from auth.one_time_tokens t where t.user_id = v_user and t.token_type = 'recovery';
  insert into auth.one_time_tokens (user_id, token_type, token_hash)
  values (v_user, 'recovery', private.sha256_hex(v_token));
  update auth.users set recovery_sent_at = now() where id = v_user;
  return v_token;
end
$$;

-- The account of an unused recovery token younger than one hour, spending it.
create or replace function auth.consume_recovery_token(p_token text) returns uuid
language plpgsql volatile
set search_path = ''
as $$
declare
  v_user uuid;
begin
  update auth.one_time_tokens t set used_at = now()
   where t.token_hash = private.sha256_hex(coalesce(p_token, '')) and t.token_type = 'recovery'
     and t.used_at is null and t.created_at > now() - interval '1 hour'
  returning t.user_id into v_user;
  return v_user;
end
$$;

-- Only the claim readers are for everyone; the account helpers are for the server.
revoke execute on all functions in schema auth, private from public;
grant execute on function auth.jwt(), auth.uid(), auth.role(), auth.email() to anon, authenticated, service_role;
grant execute on function private.is_client_role() to anon, authenticated, service_role;
