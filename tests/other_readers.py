"""What programs independent of stationedit read in its STATIONS.xlsx,
compared with its STATIONS.csv of the same database: every cell's text must
be the CSV field's, its bytes as the characters of the same numbers
(ISO-8859-1), but for a label's NUL bytes at its end, which the workbook
leaves to the import to pad.

  other_readers.py READER XLSX CSV SCRATCH

READER is openpyxl, libreoffice (soffice converts it to CSV) or xlsx2csv
(Debian's xlsx2csv). Prints each cell read otherwise, exits 1 if any, 0
if none.
"""
import csv
import io
import os
import subprocess
import sys

LABELS = (3, 4)  # Label1 and Label2, counted from 0.


def expected(csv_path):
    rows = []
    with open(csv_path, "rb") as f:
        for line in f.read().split(b"\r\n")[:-1]:
            fields = line.decode("latin-1").split(",")
            for column in LABELS:
                fields[column] = fields[column].rstrip("\0")
            rows.append(fields)
    return rows


def by_openpyxl(path, scratch):
    import openpyxl
    book = openpyxl.load_workbook(path)
    sheet = book["Stations"]
    return [["" if c.value is None else str(c.value) for c in row]
            for row in sheet.iter_rows(min_row=2, max_col=12)]


def parsed_csv(text):
    rows = list(csv.reader(io.StringIO(text, newline="")))
    return [row + [""] * (12 - len(row)) for row in rows[1:]]


def by_libreoffice(path, scratch):
    out = os.path.join(scratch, "calc-out")
    subprocess.run(
        ["soffice", "-env:UserInstallation=file://" +
         os.path.join(scratch, "profile"), "--headless", "--convert-to",
         # Comma, quotation mark, UTF-8 (76), from line 1.
         "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", out, path],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, check=True)
    name = os.path.splitext(os.path.basename(path))[0] + ".csv"
    with open(os.path.join(out, name), encoding="utf-8", newline="") as f:
        return parsed_csv(f.read())


def by_xlsx2csv(path, scratch):
    run = subprocess.run(["xlsx2csv", "--sheetname", "Stations", path],
                         capture_output=True, check=True)
    return parsed_csv(run.stdout.decode("utf-8"))


def main():
    reader, xlsx, csv_path, scratch = sys.argv[1:5]
    read = {"openpyxl": by_openpyxl, "libreoffice": by_libreoffice,
            "xlsx2csv": by_xlsx2csv}[reader](xlsx, scratch)
    want = expected(csv_path)
    differ = 0
    if len(read) != len(want):
        print("%s reads %d rows, the CSV has %d" % (reader, len(read),
                                                    len(want)))
        differ += 1
    for number, (got, field) in enumerate(zip(read, want), start=2):
        for column, (a, b) in enumerate(zip(got, field)):
            if a != b:
                differ += 1
                print("%s: %s%d is %r, the CSV's %r" % (
                    reader, "ABCDEFGHIJKL"[column], number, a, b))
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
