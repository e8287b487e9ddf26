-- Order and thumbnail size of media files.
ALTER TABLE media ADD COLUMN sort_order INTEGER DEFAULT 0;
ALTER TABLE media ADD COLUMN display_size TEXT DEFAULT 'medium';
