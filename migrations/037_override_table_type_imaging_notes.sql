-- The chosen operating table and free imaging notes.
ALTER TABLE procedure_overrides ADD COLUMN table_type TEXT DEFAULT '';
ALTER TABLE procedure_overrides ADD COLUMN imaging_notes TEXT DEFAULT '';
