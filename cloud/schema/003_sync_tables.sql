-- The personal cloud copy of a library: one table per vault table, all
-- accounts in one set, separated by `user_id`. Every row is keyed by
-- (user_id, id), the conflict target of the app's upserts; rows are
-- tombstoned (`deleted`), not removed. Flags are integers 0/1 and JSON values
-- travel as text, exactly as the vault holds them.

create table public.sync_subspecialties (
  user_id uuid not null references auth.users (id) on delete cascade,
  id text not null,
  name text,
  sort_order integer,
  deleted boolean not null default false,
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);

create table public.sync_procedures (
  user_id uuid not null references auth.users (id) on delete cascade,
  id text not null,
  subspecialty_id text,
  name text,
  cpt_codes text,
  sort_order integer,
  body_part text,
  deleted boolean not null default false,
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);

create table public.sync_procedure_shared (
  user_id uuid not null references auth.users (id) on delete cascade,
  id text not null,
  overview text,
  indications text,
  contraindications text,
  anatomy text,
  general_notes text,
  evidence text,
  evidence_notes text,
  video_links text,
  deleted boolean not null default false,
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);

create table public.sync_surgeons (
  user_id uuid not null references auth.users (id) on delete cascade,
  id text not null,
  name text,
  role text,
  primary_specialty_id text,
  deleted boolean not null default false,
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);

-- Pairs only: no id, tombstone or time; a push replaces a surgeon's pairs.
create table public.sync_surgeon_subspecialties (
  user_id uuid not null references auth.users (id) on delete cascade,
  surgeon_id text not null,
  subspecialty_id text not null,
  primary key (user_id, surgeon_id, subspecialty_id)
);

create table public.sync_procedure_overrides (
  user_id uuid not null references auth.users (id) on delete cascade,
  id text not null,
  procedure_id text,
  surgeon_id text,
  setup text,
  draping text,
  postop text,
  pearls text,
  glove_size text,
  gown_size text,
  music text,
  suture_preference text,
  general_notes text,
  operative_note text,
  selected_position text,
  tourniquet integer,
  tourniquet_sterile text,
  xray_preop_notes text,
  xray_intraop_notes text,
  xray_postop_notes text,
  custom_cpt text,
  table_type text,
  imaging_notes text,
  bump_type text,
  positioning_extras text,
  fluoroscopy text,
  txa_used integer,
  txa_predose integer,
  txa_enddose integer,
  deleted boolean not null default false,
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);

create table public.sync_procedure_steps (
  user_id uuid not null references auth.users (id) on delete cascade,
  id text not null,
  procedure_id text,
  surgeon_id text,
  step_number integer,
  step_text text,
  is_critical integer,
  comment text,
  is_highlighted integer,
  deleted boolean not null default false,
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);

create table public.sync_implants (
  user_id uuid not null references auth.users (id) on delete cascade,
  id text not null,
  procedure_id text,
  surgeon_id text,
  implant_name text,
  size text,
  detail text,
  sort_order integer,
  deleted boolean not null default false,
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);

create table public.sync_instruments (
  user_id uuid not null references auth.users (id) on delete cascade,
  id text not null,
  procedure_id text,
  surgeon_id text,
  name text,
  category text,
  vendor text,
  notes text,
  sort_order integer,
  deleted boolean not null default false,
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);

create table public.sync_custom_sections (
  user_id uuid not null references auth.users (id) on delete cascade,
  id text not null,
  name text,
  sort_order integer,
  section_type text,
  evidence text,
  notes text,
  video_links text,
  deleted boolean not null default false,
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);

create table public.sync_note_sections (
  user_id uuid not null references auth.users (id) on delete cascade,
  id text not null,
  name text,
  sort_order integer,
  deleted boolean not null default false,
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);

create table public.sync_note_pages (
  user_id uuid not null references auth.users (id) on delete cascade,
  id text not null,
  section_id text,
  title text,
  content text,
  sort_order integer,
  attachments text,
  deleted boolean not null default false,
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);

create table public.sync_media (
  user_id uuid not null references auth.users (id) on delete cascade,
  id text not null,
  procedure_id text,
  surgeon_id text,
  custom_section_id text,
  storage_path text,
  file_name text,
  context text,
  media_type text,
  sort_order integer,
  display_size text,
  deleted boolean not null default false,
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);

create table public.sync_image_annotations (
  user_id uuid not null references auth.users (id) on delete cascade,
  id text not null,
  media_id text,
  layer_data text,
  deleted boolean not null default false,
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);

create table public.sync_document_annotations (
  user_id uuid not null references auth.users (id) on delete cascade,
  id text not null,
  media_id text,
  type text,
  page integer,
  anchor text,
  color text,
  text text,
  deleted boolean not null default false,
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);

create table public.sync_app_preferences (
  user_id uuid not null references auth.users (id) on delete cascade,
  id text not null,
  value text,
  deleted boolean not null default false,
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);

create table public.sync_or_sessions (
  user_id uuid not null references auth.users (id) on delete cascade,
  id text not null,
  procedure_id text,
  surgeon_id text,
  started_at text,
  completed_at text,
  steps_done text,
  notes text,
  deleted boolean not null default false,
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);

-- Stamps `updated_at` with the server's time on every write, whatever the
-- client sent, and keeps it growing. Writers of one owner (an account here, a
-- workspace in the ws_ tables) are serialised until commit by a transaction
-- lock, so their stamps are in commit order and a pull that saw a stamp has
-- also seen every earlier one of that owner: a watermark never skips a row
-- committed late with an older time.
create or replace function private.stamp_sync_row(p_owner text, p_new_updated_at timestamptz,
                                                  p_old_updated_at timestamptz)
returns timestamptz
language plpgsql volatile
as $$
begin
  perform pg_advisory_xact_lock(hashtextextended('selvane-sync:' || p_owner, 0));
  if p_old_updated_at is null then
    return clock_timestamp();
  end if;
  return greatest(clock_timestamp(), p_old_updated_at + interval '1 microsecond');
end
$$;

create or replace function private.stamp_personal_row() returns trigger
language plpgsql
as $$
begin
  if tg_op = 'UPDATE' and new.user_id is distinct from old.user_id then
    raise exception 'The owner of a synced row cannot be changed.' using errcode = '42501';
  end if;
  new.updated_at := private.stamp_sync_row(new.user_id::text, new.updated_at,
                                           case when tg_op = 'UPDATE' then old.updated_at end);
  return new;
end
$$;

create or replace function private.guard_personal_pair() returns trigger
language plpgsql
as $$
begin
  if new.user_id is distinct from old.user_id then
    raise exception 'The owner of a synced row cannot be changed.' using errcode = '42501';
  end if;
  return new;
end
$$;

do $$
declare
  t text;
begin
  foreach t in array array[
    'sync_subspecialties', 'sync_procedures', 'sync_procedure_shared', 'sync_surgeons',
    'sync_surgeon_subspecialties', 'sync_procedure_overrides', 'sync_procedure_steps', 'sync_implants',
    'sync_instruments', 'sync_custom_sections', 'sync_note_sections', 'sync_note_pages', 'sync_media',
    'sync_image_annotations', 'sync_document_annotations', 'sync_app_preferences', 'sync_or_sessions']
  loop
    if t = 'sync_surgeon_subspecialties' then
      execute format('create trigger %I before update on public.%I for each row execute function private.guard_personal_pair()',
                     t || '_guard', t);
    else
      execute format('create trigger %I before insert or update on public.%I for each row execute function private.stamp_personal_row()',
                     t || '_stamp', t);
      -- The pull reads an owner's rows newer than its watermark.
      execute format('create index %I on public.%I (user_id, updated_at)', t || '_updated_idx', t);
    end if;
    execute format('alter table public.%I enable row level security', t);
    execute format('create policy %I on public.%I for all to authenticated using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()))',
                   t || '_own_rows', t);
    execute format('grant select, insert, update, delete on public.%I to authenticated', t);
    execute format('grant all on public.%I to service_role', t);
  end loop;
end
$$;

revoke execute on function private.stamp_sync_row(text, timestamptz, timestamptz), private.stamp_personal_row(),
  private.guard_personal_pair() from public;
grant execute on function private.stamp_sync_row(text, timestamptz, timestamptz) to authenticated, service_role;
