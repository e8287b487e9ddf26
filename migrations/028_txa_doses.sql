-- Tranexamic acid doses before incision and at closure.
ALTER TABLE procedure_overrides ADD COLUMN txa_predose INTEGER NOT NULL DEFAULT 0;
ALTER TABLE procedure_overrides ADD COLUMN txa_enddose INTEGER NOT NULL DEFAULT 0;
