-- A surgeon's primary specialty.
ALTER TABLE surgeons ADD COLUMN primary_specialty_id TEXT REFERENCES subspecialties(id);
