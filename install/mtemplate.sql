-- The empty recipient table every new maillist database starts from.
-- Rows come back in ascending mid without an order clause (a plain rowid table, no other index).
PRAGMA journal_mode=WAL;

CREATE TABLE email (
  mid     INTEGER PRIMARY KEY AUTOINCREMENT,
  email   TEXT COLLATE NOCASE,
  fname   TEXT COLLATE NOCASE,
  lname   TEXT COLLATE NOCASE,
  title   TEXT COLLATE NOCASE,
  contact TEXT COLLATE NOCASE,
  company TEXT COLLATE NOCASE,
  memo    TEXT COLLATE NOCASE,
  status  TEXT COLLATE NOCASE,
  remark  TEXT COLLATE NOCASE
);
