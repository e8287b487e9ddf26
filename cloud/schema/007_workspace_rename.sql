-- Managers (the active owners and admins of a workspace) rename it. Only the
-- name is granted; the stamp trigger keeps id, owner_id and created_at as
-- they were whatever an update sends, and sets updated_at. Anyone else's
-- update matches no row.
create policy workspaces_update on public.workspaces for update to authenticated
  using (private.is_manager(id))
  with check (private.is_manager(id));

grant update (name) on public.workspaces to authenticated;
