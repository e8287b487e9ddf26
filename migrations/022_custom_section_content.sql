-- References and notes of a custom section.
ALTER TABLE custom_sections ADD COLUMN evidence TEXT NOT NULL DEFAULT '[]';
ALTER TABLE custom_sections ADD COLUMN notes TEXT NOT NULL DEFAULT '';
