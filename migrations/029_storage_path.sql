-- Cloud object path of an uploaded media file.
ALTER TABLE media ADD COLUMN storage_path TEXT;
