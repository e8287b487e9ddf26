-- Local photo of a surgeon.
ALTER TABLE surgeons ADD COLUMN photo_path TEXT DEFAULT '';
