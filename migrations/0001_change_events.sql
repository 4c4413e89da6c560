-- Change events too large for a PostgreSQL notice, kept briefly so other
-- server instances can fetch them. Unused with SQLite.
CREATE TABLE change_events (
  id TEXT PRIMARY KEY,
  payload JSON NOT NULL,
  created_at TIMESTAMP NOT NULL
);
