#!/usr/bin/python3
"""Writes big white lists for the import benchmarks (made at benchmark time, never committed).

    make_whitelist.py xls PATH [ROWS]   an .xls workbook (BIFF8, python3-xlwt): a header row,
                                         then ROWS plates (shared strings) with start and end
                                         dates as date cells (default 65,535: the largest
                                         sheet of the format with its header)
    make_whitelist.py csv PATH [ROWS]   a UTF-8 .csv with BOM as a spreadsheet program saves
                                         it: header, then ROWS rows "plate,yyyy/M/d,yyyy-MM-dd"
                                         (default 1,000,000)

Plates and dates follow bench_WhiteListBench: plates 粤B00000.., starts spread over a year,
ends over about three years.
"""
import datetime
import sys


def plate(i):
    return "粤B%05d" % i


def start_of(i):
    return datetime.date(2021, 1, 1) + datetime.timedelta(days=i % 365)


def end_of(i):
    return datetime.date(2030, 1, 1) + datetime.timedelta(days=i % 1000)


def write_xls(path, rows):
    import xlwt

    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("白名单")
    date = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    for col, text in enumerate(("车牌号码", "起始日期", "截止日期")):
        sheet.write(0, col, text)
    for i in range(rows):
        sheet.write(i + 1, 0, plate(i))
        sheet.write(i + 1, 1, start_of(i), date)
        sheet.write(i + 1, 2, end_of(i), date)
    book.save(path)


def write_csv(path, rows):
    with open(path, "wb") as out:
        out.write(b"\xef\xbb\xbf" + "车牌号码,起始日期,截止日期\r\n".encode())
        lines = []
        for i in range(rows):
            s = start_of(i)
            lines.append("%s,%d/%d/%d,%s\r\n" % (plate(i), s.year, s.month, s.day,
                                                 end_of(i).isoformat()))
            if len(lines) == 65536:
                out.write("".join(lines).encode())
                lines = []
        out.write("".join(lines).encode())


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in ("xls", "csv"):
        sys.exit(__doc__)
    kind, path = sys.argv[1], sys.argv[2]
    rows = int(sys.argv[3]) if len(sys.argv) == 4 else (65535 if kind == "xls" else 1000000)
    (write_xls if kind == "xls" else write_csv)(path, rows)


if __name__ == "__main__":
    main()
