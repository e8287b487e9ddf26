-- One profile per account, made by a trigger when the account is created.
-- `role` is the clinical role the member chose, not a database role.

create table public.profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  name text,
  role text,
  subspecialty text,
  institution text,
  terms_agreed_at timestamptz,
  disclaimer_agreed_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create or replace function private.stamp_profile() returns trigger
language plpgsql
as $$
begin
  if tg_op = 'INSERT' then
    new.created_at := now();
  else
    new.id := old.id;
    new.created_at := old.created_at;
  end if;
  new.updated_at := now();
  return new;
end
$$;

create trigger profiles_stamp before insert or update on public.profiles
  for each row execute function private.stamp_profile();

create or replace function private.create_profile_for_user() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  insert into public.profiles (id, name)
  values (new.id, nullif(btrim(coalesce(new.raw_user_meta_data ->> 'full_name', new.raw_user_meta_data ->> 'name', '')), ''))
  on conflict (id) do nothing;
  return new;
end
$$;

create trigger users_create_profile after insert on auth.users
  for each row execute function private.create_profile_for_user();

alter table public.profiles enable row level security;

create policy profiles_select_own on public.profiles for select to authenticated
  using (id = (select auth.uid()));
create policy profiles_insert_own on public.profiles for insert to authenticated
  with check (id = (select auth.uid()));
create policy profiles_update_own on public.profiles for update to authenticated
  using (id = (select auth.uid())) with check (id = (select auth.uid()));

grant select on public.profiles to authenticated;
grant insert (id, name, role, subspecialty, institution, terms_agreed_at, disclaimer_agreed_at)
  on public.profiles to authenticated;
grant update (name, role, subspecialty, institution, terms_agreed_at, disclaimer_agreed_at)
  on public.profiles to authenticated;
grant all on public.profiles to service_role;

revoke execute on function private.stamp_profile(), private.create_profile_for_user() from public;
