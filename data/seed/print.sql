-- print.db: one row per print style. defaultstyle is a yes/no column stored
-- as -1 (yes) / 0 (no), so "order by defaultstyle asc" lists defaults first.
CREATE TABLE PrintConfig (
    RecID        INTEGER PRIMARY KEY AUTOINCREMENT,
    stylename    TEXT    NOT NULL DEFAULT '',
    type         INTEGER NOT NULL DEFAULT 0,
    defaultstyle INTEGER NOT NULL DEFAULT 0 CHECK (defaultstyle IN (-1, 0)),
    DefaultName  TEXT    NOT NULL DEFAULT '',
    MydefineName TEXT    NOT NULL DEFAULT '',
    PrintFile    TEXT    NOT NULL DEFAULT '',
    curno        INTEGER NOT NULL DEFAULT 0,
    flag1        INTEGER NOT NULL DEFAULT 0,
    flag2        INTEGER NOT NULL DEFAULT 0,
    qty          INTEGER NOT NULL DEFAULT 0
);

-- The delivered receipt style; its template Print/ss_sale1.fr3 is installed
-- from the sample Print_bak/Sample_sale.fr3.
INSERT INTO PrintConfig (stylename, type, defaultstyle, DefaultName, MydefineName, PrintFile, curno, flag1, flag2, qty)
VALUES ('标准收据', 0, -1, '收据', '收费收据', 'ss_sale1.fr3', 1, 0, 0, 2);
