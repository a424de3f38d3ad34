#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// The export of a list window's rows to a workbook, or to a CSV file when the
// workbook cannot be written. The list is taken as a snapshot, so everything
// here works without widgets.

// What a list view shows: its configured columns and its rows. A row's cells
// are the caption and then the sub-items; list windows keep hidden key values
// as sub-items behind the last column, which are never exported.
struct ListSnapshot {
    struct Column {
        QString caption;
        int pixelWidth = 0;
    };
    struct Row {
        QStringList cells;
        bool checked = false;
    };
    QVector<Column> columns;
    QVector<Row> rows;
    bool hasCheckBoxes = false;
};

// Optional reports of a long export to the progress window.
struct ExportProgress {
    std::function<void(int maximum)> start;   // show the window, bar from 0 to maximum
    std::function<void()> step;               // one list row done
    std::function<void(const QString &)> text;
    std::function<void()> finish;             // hide it and reset the bar
};

struct ExportOutcome {
    enum Kind { Nothing, Workbook, Csv, Failed };
    Kind kind = Nothing;
    QString path;       // the file written
    QString error;      // why the workbook failed, when the CSV stands in
};

// Rows per sheet of an .xlsx workbook.
constexpr int kRowsPerSheet = 1048576;

// The standard column letters: 1 A, 26 Z, 27 AA, 52 AZ, 53 BA, 702 ZZ.
QString ExcelColumnName(int n);

// A column whose caption names a code or a text (编号, 名称, 电话 ...) is
// stored as text, so that codes keep their leading zeros.
bool IsTextColumn(const QString &caption);

// Workbook column width in characters: pixel width / 10 + 4.
int ExcelColumnWidth(int pixelWidth);

// The header cells: the captions, the first written "[ID]" when it is "ID".
QStringList ExportHeaderCells(const ListSnapshot &list);

// The cells of one row: exactly as many as there are columns, every CR and LF
// replaced by a blank.
QStringList ExportRowCells(const ListSnapshot &list, int row);

// The rows exported: the checked ones when the list has check boxes and any
// row is checked, else all rows.
QVector<int> ExportedRows(const ListSnapshot &list);

// The list rows [first, first + count) of one sheet: each sheet takes the
// next rowsPerSheet - 1 list rows, so that with its header it fills at most
// one sheet; rows skipped in ticked mode still count.
struct SheetBlock {
    int first = 0;
    int count = 0;
};
QVector<SheetBlock> SheetBlocks(int rowCount, int rowsPerSheet);

// A CSV cell of a row line: in double quotes with each '"' doubled. A text
// that a spreadsheet would run as a formula (starting with = + - @, a tab or
// a CR) gets a leading "'", unless it is a plain number such as -12.50.
QString CsvCell(const QString &text);
// A header cell: unquoted, with the same guard against formulas.
QString CsvHeaderCell(const QString &text);

// The CSV lines: the header line, then one line per exported row; every cell
// is followed by ",".
QStringList CsvLines(const ListSnapshot &list);

// folder/stem + suffix, or folder/stem1 + suffix, stem2 ... whichever is the
// first that does not exist.
QString NextFreeFileName(const QString &folder, const QString &stem, const QString &suffix);

// The workbook: one sheet "数据表k" per block, header row, text columns,
// widths, borders. False with the reason when it could not be written.
bool WriteListWorkbook(const ListSnapshot &list, const QString &path, int rowsPerSheet,
                       const ExportProgress &progress, QString *error);

// The CSV file, UTF-8 with a byte-order mark so that spreadsheets read every
// character; lines end in CR LF.
bool WriteListCsv(const ListSnapshot &list, const QString &path, QString *error);

// The whole export into dataDir: the workbook dataDir/Export/导出数据[N].xlsx,
// or when that fails (logged with code 90000), dataDir/导出数据[N].csv. An
// empty list writes nothing. When the CSV fails too, kind is Failed and error
// says why.
ExportOutcome ExportList(const ListSnapshot &list, const QString &dataDir, const ExportProgress &progress = {},
                         int rowsPerSheet = kRowsPerSheet);
