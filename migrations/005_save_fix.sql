-- Preference columns the procedure page saves, and the contraindications and
-- evidence of the shared content.
ALTER TABLE procedure_overrides ADD COLUMN glove_size TEXT DEFAULT '';
ALTER TABLE procedure_overrides ADD COLUMN gown_size TEXT DEFAULT '';
ALTER TABLE procedure_overrides ADD COLUMN music TEXT DEFAULT '';
ALTER TABLE procedure_overrides ADD COLUMN suture_preference TEXT DEFAULT '';
ALTER TABLE procedure_overrides ADD COLUMN general_notes TEXT DEFAULT '';
ALTER TABLE procedure_overrides ADD COLUMN operative_note TEXT DEFAULT '';
ALTER TABLE procedure_shared ADD COLUMN contraindications TEXT DEFAULT '';
ALTER TABLE procedure_shared ADD COLUMN evidence TEXT DEFAULT '[]';
