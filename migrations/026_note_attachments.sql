-- Files attached to a note page.
ALTER TABLE note_pages ADD COLUMN attachments TEXT NOT NULL DEFAULT '[]';
