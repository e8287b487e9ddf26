-- Cloud row id of a media row that came from another device.
ALTER TABLE media ADD COLUMN cloud_id TEXT;
CREATE INDEX IF NOT EXISTS idx_media_cloud_id ON media(cloud_id);
