-- The chosen patient position.
ALTER TABLE procedure_overrides ADD COLUMN selected_position TEXT DEFAULT '';
