"""What openpyxl, a program independent of stationedit, sees in and makes
of STATIONS.xlsx.

  openpyxl_check.py show FILE        checks the layout; prints the stations,
                                     one line of 12 comma-separated cells each
  openpyxl_check.py edit FILE OUT    makes the edits of EDITS and writes the
                                     rows in reverse order, as a sort does
"""
import sys

import openpyxl

COLUMNS = ["Port", "Position", "UserId", "Label1", "Label2", "Bed1", "Bed2",
           "OnLine", "Priority", "Privacy", "PagingEnabled", "Letters"]
LISTS = {
    "H2:H513": '"offline,online"',
    "I2:I513": '"routine,pers attn,priority"',
    "J2:J513": '"non-private,private"',
    "K2:K513": '"paging disabled,paging enabled"',
}
HINTS = ["C2:C513", "D2:E513", "F2:G513", "L2:L513"]
# Cell, text: typed as text, as a person types into a text cell.
EDITS = [("C3", "0600"), ("D4", "Z\u00fcrich Nord"), ("H5", "offline"),
         ("L6", ""), ("C7", "12E3")]


def fail(message):
    sys.exit("openpyxl_check: " + message)


def show(path):
    book = openpyxl.load_workbook(path)
    if book.sheetnames != ["Stations"]:
        fail("sheets %r" % book.sheetnames)
    sheet = book["Stations"]
    if sheet.freeze_panes != "C2":
        fail("frozen at %r" % sheet.freeze_panes)
    if not sheet.protection.sheet:
        fail("sheet not protected")
    if sheet.max_row != 513 or sheet.max_column != 12:
        fail("size %d x %d" % (sheet.max_row, sheet.max_column))
    if [c.value for c in sheet[1]] != COLUMNS:
        fail("header %r" % [c.value for c in sheet[1]])
    lists, hints = {}, []
    for v in sheet.data_validations.dataValidation:
        if v.type == "list":
            lists[str(v.sqref)] = v.formula1
        elif v.prompt:
            hints.append(str(v.sqref))
    if lists != LISTS or hints != HINTS:
        fail("validations %r %r" % (lists, hints))
    for row in sheet.iter_rows(min_row=2):
        for cell in row[:2]:
            if not isinstance(cell.value, int) or not cell.protection.locked \
                    or cell.fill.fgColor.rgb != "FFD9D9D9":
                fail("%s is %r" % (cell.coordinate, cell.value))
        for cell in row[2:]:
            if cell.number_format != "@" or cell.protection.locked or \
                    cell.value is not None and not isinstance(cell.value, str):
                fail("%s is %r as %s" % (cell.coordinate, cell.value,
                                         cell.number_format))
        print(",".join("" if c.value is None else str(c.value) for c in row))


def edit(path, out):
    book = openpyxl.load_workbook(path)
    sheet = book["Stations"]
    for cell, text in EDITS:
        sheet[cell].value = text or None
    rows = [[c.value for c in row] for row in sheet.iter_rows(min_row=2)]
    for r, values in enumerate(reversed(rows), start=2):
        for c, value in enumerate(values, start=1):
            sheet.cell(row=r, column=c).value = value
    book.save(out)


if __name__ == "__main__":
    if sys.argv[1] == "show":
        show(sys.argv[2])
    else:
        edit(sys.argv[2], sys.argv[3])
