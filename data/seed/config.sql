-- config.db: the delivered grid-column rows per grid name. recid also
-- breaks ties of colno. Rows come with later installation data.
CREATE TABLE g_config (
    recid          INTEGER PRIMARY KEY AUTOINCREMENT,
    gridname       TEXT    NOT NULL DEFAULT '',
    colname        TEXT    NOT NULL DEFAULT '',
    colcaption     TEXT    NOT NULL DEFAULT '',
    colwidth       INTEGER NOT NULL DEFAULT 0,
    alignment      INTEGER NOT NULL DEFAULT 0,
    colno          INTEGER NOT NULL DEFAULT 0,
    defaultcaption TEXT    NOT NULL DEFAULT '',
    defaultwidth   INTEGER NOT NULL DEFAULT 0,
    defaultcolno   INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX g_config_gridname ON g_config (gridname, colno, recid);
