#!/usr/bin/python3
"""Writes the sample workbooks that the import wizards' 导入模板 links open,
into data/Template, through Debian's python3-xlwt (which loads in
/usr/bin/python3 only):

  水费收据资料导入模板1-1.xls  three bills of one line each (input-box mode)
  水费收据资料导入模板1-2.xls  one bill of three lines (list mode)
  客户资料导入模板.xls          three customers

The header row holds the layout's keys exactly, so every column maps by
itself; 单据编号 and 开单日期 are left empty, so the server numbers the
bills and dates them today. Run it again after a change to the layouts:

    /usr/bin/python3 scripts/gen_sample_workbooks.py
"""
import datetime
import os
import sys

import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'data', 'Template')

BILL_KEYS = [
    '*明细行数', '*收据模式(0-输入框模式 1-列表模式)', '单据编号', '开单日期', '开单人', '*客户户号', '户名',
    '联系人', '联系电话', '地址', '主管', '会计', '收款人', '收款方式', '业务部门', '单据备注',
    '*系统项目名称', '*自定义项目名称', '上月计数', '本月计数', '损耗', '实用', '单价', '明细备注',
]

CUSTOMER_KEYS = ['*客户户号', '*户名', '类别', '联系人', '身份证号', '联系电话', '地址']
for i in range(1, 7):
    CUSTOMER_KEYS += ['水费计数%d' % i, '水费损耗%d' % i, '水费单价%d' % i]
CUSTOMER_KEYS += ['自定义实用1', '自定义单价1', '自定义实用2', '自定义单价2', '交费方式', '天数/日期', '下次交费', '备注']

HEADER = xlwt.easyxf('font: bold on; pattern: pattern solid, fore_colour gray25; '
                     'borders: left thin, right thin, top thin, bottom thin; align: horiz centre')
TEXT = xlwt.easyxf('borders: left thin, right thin, top thin, bottom thin', num_format_str='@')
NUMBER = xlwt.easyxf('borders: left thin, right thin, top thin, bottom thin')
DATE = xlwt.easyxf('borders: left thin, right thin, top thin, bottom thin', num_format_str='yyyy-mm-dd')


def bill(lines, mode, customer, name, phone, adr, remark):
    """The rows of one bill: its header on the first row, a line on each."""
    rows = []
    for i, (fee, caption, last, cur, lost, qty, price, note) in enumerate(lines):
        row = dict.fromkeys(BILL_KEYS)
        row.update({'*系统项目名称': fee, '*自定义项目名称': caption, '上月计数': last, '本月计数': cur,
                    '损耗': lost, '实用': qty, '单价': price, '明细备注': note})
        if i == 0:
            row.update({'*明细行数': len(lines), '*收据模式(0-输入框模式 1-列表模式)': mode, '*客户户号': customer,
                        '户名': name, '联系人': name, '联系电话': phone, '地址': adr, '收款方式': '现金',
                        '单据备注': remark})
        rows.append(row)
    return rows


def write(name, keys, rows, widths=None):
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet('Sheet1')
    for c, key in enumerate(keys):
        sheet.write(0, c, key, HEADER)
        sheet.col(c).width = 256 * (widths or {}).get(key, max(10, len(key) * 2 + 2))
    for r, row in enumerate(rows, start=1):
        for c, key in enumerate(keys):
            value = row.get(key)
            if value is None or value == '':
                sheet.write(r, c, '', TEXT)
            elif isinstance(value, datetime.date):
                sheet.write(r, c, value, DATE)
            elif isinstance(value, (int, float)):
                sheet.write(r, c, value, NUMBER)
            else:
                sheet.write(r, c, value, TEXT)
    book.save(os.path.join(OUT, name))


def main():
    os.makedirs(OUT, exist_ok=True)
    one_line = []
    one_line += bill([('水费1', '自来水费', 1200, 1236, 0, None, 2.8, '')], 0,
                     'KH0001', '王伟', '13800000001', '人民路12号', '十月水费')
    one_line += bill([('水费1', '自来水费', 860, 881, 1, None, 2.8, '')], 0,
                     'KH0002', '李芳', '13800000002', '建设路8号', '十月水费')
    one_line += bill([('水费1', '自来水费', 2310, 2352.5, 0, None, 2.8, '表已校验')], 0,
                     'KH0003', '张敏', '13800000003', '新华路101号', '十月水费')
    write('水费收据资料导入模板1-1.xls', BILL_KEYS, one_line, {'*收据模式(0-输入框模式 1-列表模式)': 34})

    list_mode = bill([('水费1', '自来水费', 1500, 1530, 0, None, 2.8, ''),
                      ('水费2', '污水处理费', 1500, 1530, 0, None, 0.8, ''),
                      ('自定义费用1', '垃圾处理费', None, None, None, 1, 10, '每月定额')], 1,
                     'KH0004', '刘洋', '13800000004', '滨江路3号', '十月水费及垃圾费')
    write('水费收据资料导入模板1-2.xls', BILL_KEYS, list_mode, {'*收据模式(0-输入框模式 1-列表模式)': 34})

    customers = [
        {'*客户户号': 'KH9001', '*户名': '陈静', '联系人': '陈静', '联系电话': '13900000001', '地址': '花园街6号',
         '水费计数1': 320, '水费单价1': 2.8, '水费单价2': 0.8, '交费方式': '固定天数', '天数/日期': 30,
         '下次交费': datetime.date(2027, 1, 15), '备注': '新装表'},
        {'*客户户号': 'KH9002', '*户名': '杨磊', '联系人': '杨磊', '联系电话': '13900000002', '地址': '解放街21号',
         '水费计数1': 1045, '水费单价1': 2.8, '水费单价2': 0.8, '交费方式': '固定每月日期', '天数/日期': 10,
         '下次交费': datetime.date(2027, 1, 10), '备注': ''},
        {'*客户户号': 'KH9003', '*户名': '黄记饭店', '联系人': '黄涛', '联系电话': '13900000003', '地址': '人民路88号',
         '水费计数1': 5620, '水费损耗1': 5, '水费单价1': 4.6, '自定义实用1': 1, '自定义单价1': 30,
         '交费方式': '固定每月日期', '天数/日期': 5, '下次交费': datetime.date(2027, 1, 5), '备注': '商业用户'},
    ]
    write('客户资料导入模板.xls', CUSTOMER_KEYS, customers)
    return 0


if __name__ == '__main__':
    sys.exit(main())
