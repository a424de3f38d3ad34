#pragma once

// Writes .xlsx workbooks for tests through libxlsxwriter, from the same
// sheets as XlsFile: a QString is a text cell, a bool a boolean, any other
// number a number cell, an invalid QVariant or an empty text no cell.
// In constant-memory mode the texts are inline strings, not shared ones.

#include "XlsFile.h"

#include <QFile>
#include <stdexcept>
#include <xlsxwriter.h>

namespace xlstest {

class XlsxFile
{
public:
    static void write(const QString &path, const std::vector<Sheet> &sheets, bool constantMemory = false)
    {
        lxw_workbook_options options{};
        options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
        lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!book)
            throw std::runtime_error("test workbook: cannot create " + path.toStdString());
        for (const Sheet &s : sheets) {
            lxw_worksheet *sheet = workbook_add_worksheet(book, s.name.toUtf8().constData());
            for (size_t r = 0; r < s.rows.size(); ++r)
                for (size_t c = 0; c < s.rows[r].size(); ++c)
                    writeCell(sheet, lxw_row_t(r), lxw_col_t(c), s.rows[r][c]);
        }
        if (workbook_close(book) != LXW_NO_ERROR)
            throw std::runtime_error("test workbook: cannot write " + path.toStdString());
    }

    static void writeCell(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col, const QVariant &v, lxw_format *format = nullptr)
    {
        if (!v.isValid())
            return;
        if (v.typeId() == QMetaType::QString) {
            if (!v.toString().isEmpty())
                worksheet_write_string(sheet, row, col, v.toString().toUtf8().constData(), format);
        } else if (v.typeId() == QMetaType::Bool) {
            worksheet_write_boolean(sheet, row, col, v.toBool() ? 1 : 0, format);
        } else {
            worksheet_write_number(sheet, row, col, v.toDouble(), format);
        }
    }
};

} // namespace xlstest
