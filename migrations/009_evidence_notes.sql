-- Free notes beside the evidence list.
ALTER TABLE procedure_shared ADD COLUMN evidence_notes TEXT DEFAULT '';
