-- Cloud row id of an annotation that came from another device.
ALTER TABLE document_annotations ADD COLUMN cloud_id TEXT;
CREATE INDEX IF NOT EXISTS idx_document_annotations_cloud_id ON document_annotations(cloud_id);
