"""Prints every sheet and non-empty cell of a workbook as xlrd reads it, one
per line, so that a test can compare workbooks and cells exactly:

  sheet <index> <name as UTF-8 hex> <visibility>
  cell <row> <col> <xlrd cell type> <value>

Texts are UTF-8 hex, numbers repr() of the float, dates the date and time
they show (whichever date system the workbook counts in)."""
import sys

import xlrd


def main(path):
    book = xlrd.open_workbook(path, ragged_rows=True)
    for index in range(book.nsheets):
        sheet = book.sheet_by_index(index)
        print("sheet", index, sheet.name.encode("utf-8").hex(), sheet.visibility)
        for row in range(sheet.nrows):
            for col in range(sheet.row_len(row)):
                cell = sheet.cell(row, col)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                if cell.ctype == xlrd.XL_CELL_TEXT:
                    value = cell.value.encode("utf-8").hex()
                elif cell.ctype == xlrd.XL_CELL_DATE:
                    value = "%04d-%02d-%02dT%02d:%02d:%02d" % xlrd.xldate_as_tuple(cell.value, book.datemode)
                else:
                    value = repr(float(cell.value))
                print("cell", row, col, cell.ctype, value)


if __name__ == "__main__":
    main(sys.argv[1])
