-- Video links of a procedure.
ALTER TABLE procedure_shared ADD COLUMN video_links TEXT DEFAULT '[]';
