-- Cloud object path of a surgeon's photo.
ALTER TABLE surgeons ADD COLUMN photo_storage_path TEXT DEFAULT '';
