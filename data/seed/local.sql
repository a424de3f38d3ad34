-- local.db: the server address with its verification code, and the
-- remembered login password. Both tables hold at most one row; an empty
-- Server table means 127.0.0.1, port 8026, connection type 0.
-- PWD values are stored protected for the current user (see the secret layer).
CREATE TABLE Server (
    ConType  INTEGER NOT NULL DEFAULT 0,
    ServerIP TEXT    NOT NULL DEFAULT '',
    Port     INTEGER NOT NULL DEFAULT 8026,
    PWD      TEXT    NOT NULL DEFAULT ''
);

CREATE TABLE RemberPWD (
    PWD TEXT NOT NULL DEFAULT ''
);
