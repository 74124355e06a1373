#!/usr/bin/python3
"""The floors of the white list import benchmarks: the same file read by Python.

    whitelist_floor.py xls FILE   python3-xlrd opens the workbook and takes columns A to C of
                                  every row of its first sheet
    whitelist_floor.py csv FILE   the csv module reads the UTF-8 text and keeps every row below
                                  the header as (plate, start date, end date), the dates parsed
"""
import csv
import datetime
import sys


def read_xls(path):
    import xlrd

    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    columns = min(3, sheet.ncols)
    return [[sheet.cell_value(r, c) for c in range(columns)] for r in range(sheet.nrows)]


def parse_date(text):
    for sep in "-/.":
        if sep in text:
            y, m, d = text.split(sep)
            return datetime.date(int(y), int(m), int(d))
    raise ValueError(text)


def read_csv(path):
    rows = []
    with open(path, newline="", encoding="utf-8-sig") as f:
        reader = csv.reader(f)
        next(reader)
        for plate, start, end in reader:
            rows.append((plate, parse_date(start), parse_date(end)))
    return rows


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("xls", "csv"):
        sys.exit(__doc__)
    rows = (read_xls if sys.argv[1] == "xls" else read_csv)(sys.argv[2])
    print(len(rows), "rows")


if __name__ == "__main__":
    main()
