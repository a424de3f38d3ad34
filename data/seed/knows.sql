-- knows.db: the tips of the day, newest (highest recid) first when shown.
CREATE TABLE knows (
    recid   INTEGER PRIMARY KEY AUTOINCREMENT,
    content TEXT NOT NULL DEFAULT ''
);
