-- Video links of a custom section.
ALTER TABLE custom_sections ADD COLUMN video_links TEXT NOT NULL DEFAULT '[]';
