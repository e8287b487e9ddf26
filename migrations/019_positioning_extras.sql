-- The chosen positioning extras.
ALTER TABLE procedure_overrides ADD COLUMN positioning_extras TEXT DEFAULT '';
