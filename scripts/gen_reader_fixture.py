#!/usr/bin/python3
"""Writes tests/platform/excel/data/cell_kinds.xls, the .xls side of the
workbook reader's table of cell kinds, through Debian's python3-xlwt (which
loads in /usr/bin/python3 only). The reader test writes the same cells as
.xlsx through libxlsxwriter and expects the same texts from both; keep the
rows here in the order of that test's table.

    /usr/bin/python3 scripts/gen_reader_fixture.py
"""
import datetime
import os
import sys

import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'tests', 'platform', 'excel', 'data', 'cell_kinds.xls')

DAY = datetime.date(2017, 10, 16)

# (kind, value, number format or None), one sheet row each below the header.
CELLS = [
    ('text', '户号 A-1', None),
    ('text with blanks', ' 张三\t', None),
    ('text again', '户号 A-1', None),
    ('integer', 42, None),
    ('decimal', 3.5, None),
    ('negative', -0.5, None),
    ('large', 12345678901234.0, None),
    ('small', 1e-7, None),
    ('sum', 0.1 + 0.2, None),
    ('true', True, None),
    ('false', False, None),
    ('date iso', DAY, 'yyyy-mm-dd'),
    ('date built-in', DAY, 'M/D/YY'),
    ('date chinese', DAY, 'yyyy"年"m"月"d"日"'),
    ('date locale', DAY, '[$-804]yyyy年m月d日'),
    ('month day', DAY, 'm月d日'),
    ('date time', datetime.datetime(2017, 10, 16, 8, 30), 'yyyy-mm-dd hh:mm:ss'),
    ('date time slashes', datetime.datetime(2017, 10, 16, 8, 30, 15), 'yyyy/m/d h:mm'),
    ('time', datetime.time(8, 30), 'h:mm:ss'),
    ('time short', datetime.time(8, 30), 'hh:mm'),
    ('elapsed', 1.5, '[h]:mm:ss'),
    ('fixed decimals', 3.5, '0.00'),
    ('percent', 0.35, '0%'),
    ('general serial', 43024.5, 'General'),
    ('empty', None, None),
]


def main():
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet('种类')
    sheet.write(0, 0, '种类')
    sheet.write(0, 1, '值')
    sheet.write(0, 2, '旁')
    for row, (kind, value, fmt) in enumerate(CELLS, start=1):
        sheet.write(row, 0, kind)
        if value is None:
            continue
        if fmt:
            sheet.write(row, 1, value, xlwt.easyxf(num_format_str=fmt))
        else:
            sheet.write(row, 1, value)
    # A range merged over two rows and two columns: only its first cell holds the text.
    merged = len(CELLS) + 1
    sheet.write(merged, 0, 'merged')
    sheet.write(merged + 1, 0, 'merged below')
    sheet.write_merge(merged, merged + 1, 1, 2, '合并')
    book.add_sheet('Sheet2')
    book.add_sheet('客户 资料').write(0, 0, 'x')
    book.save(OUT)
    return 0


if __name__ == '__main__':
    sys.exit(main())
