-- The library a custom section belongs to: 'evidence' or 'video'.
ALTER TABLE custom_sections ADD COLUMN section_type TEXT NOT NULL DEFAULT 'evidence';
