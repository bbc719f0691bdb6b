-- The system database: jobs, maillists and messages.
-- Text compares ignore letter case; keys increase and are never reused.
PRAGMA journal_mode=WAL;

CREATE TABLE mjob (
  jobid      INTEGER PRIMARY KEY AUTOINCREMENT,
  jobname    TEXT COLLATE NOCASE,
  listid     INTEGER,
  msgid      INTEGER,
  progress   TEXT COLLATE NOCASE,
  success    INTEGER DEFAULT 0,
  failure    INTEGER DEFAULT 0,
  total      INTEGER DEFAULT 0,
  unsent     INTEGER DEFAULT 0,
  start_time TEXT COLLATE NOCASE,
  end_time   TEXT COLLATE NOCASE,
  last_mid   INTEGER DEFAULT 0
);

CREATE TABLE mlist (
  listid      INTEGER PRIMARY KEY AUTOINCREMENT,
  listname    TEXT COLLATE NOCASE,
  listtype    TEXT COLLATE NOCASE,
  create_time DATE DEFAULT (date('now','localtime')),
  update_time DATE,
  rec_count   INTEGER
);

CREATE TABLE mmsg (
  msgid       INTEGER PRIMARY KEY AUTOINCREMENT,
  subject     TEXT COLLATE NOCASE,
  sendername  TEXT COLLATE NOCASE,
  senderemail TEXT COLLATE NOCASE,
  replyemail  TEXT COLLATE NOCASE,
  format      TEXT COLLATE NOCASE,
  encode,
  priority,
  attach01    TEXT COLLATE NOCASE,
  attach02    TEXT COLLATE NOCASE,
  attach03    TEXT COLLATE NOCASE,
  source      TEXT COLLATE NOCASE
);
