-- The edit stamp of each field this device wrote, per queued record: the
-- time of the edit on the device's hybrid logical clock. Pushes send them so
-- the cloud keeps per field the latest edit; a pull leaves a record whose
-- local stamp of some field is newer than the cloud's stamp of that field.
CREATE TABLE IF NOT EXISTS sync_field_stamps (
  entity TEXT NOT NULL,
  record_key TEXT NOT NULL,
  field TEXT NOT NULL,
  stamp TEXT NOT NULL,
  PRIMARY KEY (entity, record_key, field)
);

-- The edit stamps of a queued change (JSON: column -> stamp), beside its
-- payload; null for changes queued before stamps existed.
ALTER TABLE sync_outbox ADD COLUMN stamps TEXT;
