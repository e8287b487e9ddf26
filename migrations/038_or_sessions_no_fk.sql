-- OR sessions live in the personal vault but may record a run of a program's
-- procedure, whose procedure and surgeon rows are in the program's vault.
-- Rebuild the table without those two references, keeping every row and the
-- id counter. One transaction: should a statement fail, the runner rolls the
-- block back and the table stays as it was (the repair guard retries).
BEGIN;
CREATE TABLE or_sessions_rebuilt (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  procedure_id TEXT NOT NULL,
  surgeon_id TEXT NOT NULL,
  started_at TEXT DEFAULT (datetime('now')),
  completed_at TEXT,
  steps_done TEXT DEFAULT '[]',
  notes TEXT DEFAULT ''
);
INSERT INTO or_sessions_rebuilt (id, procedure_id, surgeon_id, started_at, completed_at, steps_done, notes)
  SELECT id, procedure_id, surgeon_id, started_at, completed_at, steps_done, notes FROM or_sessions;
UPDATE sqlite_sequence SET seq = (SELECT seq FROM sqlite_sequence WHERE name = 'or_sessions')
  WHERE name = 'or_sessions_rebuilt' AND seq < (SELECT seq FROM sqlite_sequence WHERE name = 'or_sessions');
INSERT INTO sqlite_sequence (name, seq)
  SELECT 'or_sessions_rebuilt', seq FROM sqlite_sequence
  WHERE name = 'or_sessions' AND NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'or_sessions_rebuilt');
DROP TABLE or_sessions;
ALTER TABLE or_sessions_rebuilt RENAME TO or_sessions;
COMMIT;
