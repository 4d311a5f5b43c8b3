"""Makes the workbooks that the spreadsheet tests read, with xlwt (a BIFF8
writer independent of ours):

  mixed     several sheets: RK, MULRK and NUMBER cells, shared-string texts,
            dates, date-times and times, a hidden sheet
  mixed1904 the same, counting dates from 1904
  longsst   a shared-string table over 8,224 bytes whose CONTINUE record
            splits a Chinese string (checked here)
  logsheet  the log sheet with its six headers and two rows, and another sheet
  bigdate   numbers that no date can have, in a date format, beside a date
  formula   a formula cell
  boolean   a TRUE cell
  xlsx      a zip file, as an .xlsx renamed to .xls is
"""
import datetime
import struct
import sys
import zipfile

import xlrd
import xlwt

LOG_HEADERS = ["日志时间", "日志类型", "通道", "用户名", "远程IP", "内容"]


def mixed(path, dates_1904=False):
    book = xlwt.Workbook(encoding="utf-8")
    book.dates_1904 = dates_1904
    numbers = book.add_sheet("Numbers")
    for col, value in enumerate([1, 2, 3, 4]):  # adjacent RK cells: one MULRK
        numbers.write(0, col, value)
    numbers.write(1, 0, -7)                      # a lone RK
    numbers.write(1, 2, 0.25)                    # RK times 100
    numbers.write(2, 0, 3.141592653589793)       # NUMBER
    numbers.write(2, 1, 1.5e300)
    numbers.write(5, 3, -0.001)
    texts = book.add_sheet("Texts")
    texts.write(0, 0, "plain")
    texts.write(0, 1, "中文文本")
    texts.write(1, 0, "it's")
    texts.write(3, 2, "plain")  # shared with the first
    dates = book.add_sheet("Dates")
    dates.write(0, 0, datetime.date(2013, 3, 31), xlwt.easyxf(num_format_str="YYYY-MM-DD"))
    dates.write(0, 1, datetime.datetime(2013, 10, 27, 2, 30, 15), xlwt.easyxf(num_format_str="YYYY-MM-DD HH:MM:SS"))
    dates.write(1, 0, datetime.time(23, 59, 58), xlwt.easyxf(num_format_str="HH:MM:SS"))
    dates.write(1, 1, 42)
    hidden = book.add_sheet("Hidden")
    hidden.write(0, 0, "hidden text")
    hidden.visibility = 1
    book.save(path)


def mixed1904(path):
    mixed(path, True)


def longsst(path):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Long")
    # SST: 8 bytes of counts, then "a" * 8100 (3 + 8100 bytes) and the
    # Chinese string's header (3 bytes): its characters start at 8114 and
    # run past 8224.
    sheet.write(0, 0, "a" * 8100)
    sheet.write(1, 0, "设备日志" * 50)
    sheet.write(2, 0, "after")
    book.save(path)
    stream = xlrd.compdoc.CompDoc(open(path, "rb").read()).get_named_stream("Workbook")
    pos = 0
    while pos < len(stream):
        rid, size = struct.unpack("<HH", stream[pos:pos + 4])
        if rid == 0x00FC:
            following = struct.unpack("<HH", stream[pos + 4 + size:pos + 8 + size])
            first = stream[pos + 8 + size]
            assert size == 8224 and following[0] == 0x003C and first == 1, "no split Chinese string"
            return
        pos += 4 + size
    raise AssertionError("no SST")


def logsheet(path):
    book = xlwt.Workbook(encoding="utf-8")
    other = book.add_sheet("Other")
    other.write(0, 0, 12.5)
    log = book.add_sheet("QVMX_LogList")
    for col, name in enumerate(LOG_HEADERS):
        log.write(0, col, name)
    for row in (1, 2):
        for col in range(6):
            log.write(row, col, "old %d %d" % (row, col))
    book.save(path)


def bigdate(path):
    book = xlwt.Workbook()
    sheet = book.add_sheet("Sheet1")
    style = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    sheet.write(0, 0, 1e10, style)  # NUMBER
    sheet.write(0, 1, -5, style)    # RK
    sheet.write(0, 2, datetime.date(2013, 3, 31), style)
    book.save(path)


def formula(path):
    book = xlwt.Workbook()
    book.add_sheet("Sheet1").write(0, 0, xlwt.Formula("1+2"))
    book.save(path)


def boolean(path):
    book = xlwt.Workbook()
    book.add_sheet("Sheet1").write(0, 0, True)
    book.save(path)


def xlsx(path):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        z.writestr("xl/workbook.xml", "<workbook/>")


if __name__ == "__main__":
    globals()[sys.argv[1]](sys.argv[2])
