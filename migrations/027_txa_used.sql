-- Tranexamic acid given during the case.
ALTER TABLE procedure_overrides ADD COLUMN txa_used INTEGER NOT NULL DEFAULT 0;
