-- The chosen positioning bump.
ALTER TABLE procedure_overrides ADD COLUMN bump_type TEXT DEFAULT '';
