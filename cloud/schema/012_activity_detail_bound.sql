-- An activity's detail is shown to every member of the program: bound it as
-- names are. Rows written before stay as they are (not validated); every new
-- or changed row must hold at most 500 characters.
alter table public.workspace_activity
  add constraint workspace_activity_detail_length check (length(detail) <= 500) not valid;
