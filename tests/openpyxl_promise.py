"""check's promise on workbooks that openpyxl saves: the export of the
sample, one cell retyped and saved by openpyxl (which writes its own XML:
shared texts, its own escapes, no styles of ours), then `check` and
`import` of the tool. check exits 0 if and only if the import stores
exactly the text typed and every other station as it was.

  openpyxl_promise.py TOOL FOLDER   (FOLDER holds the sample's STATIONS.DB)

(Not typed here: a text that reads as an _xHHHH_ escape, which openpyxl
writes unescaped, so that the file, and Excel, say the escaped character.)

Prints each surprise and a summary; exits 1 on a surprise.
"""
import os
import random
import shutil
import subprocess
import sys

import openpyxl

RECORD = 196
USER_ID, LABEL1, LABEL2, BED1, BED2 = 5, 10, 27, 44, 46
TOKENS = {
    7: ["offline", "online"],
    8: ["routine", "pers attn", "priority"],
    9: ["non-private", "private"],
    10: ["paging disabled", "paging enabled"],
}
STATUS_AT = {7: 48, 8: 49, 9: 50, 10: 51}
TYPINGS = [
    (2, "12"), (2, "0012"), (2, "8101"), (2, "abcd"), (2, "ABCDE"), (2, " 12"),
    (3, "WARD 7"), (3, "  WARD"), (3, "WARD  "), (3, " " * 16), (4, "   "),
    (4, "16CharLabelBlank"), (4, "x" * 20), (3, "Z\u00fcrich"), (3, "A\nB"),
    (3, "A\rB"), (4, "A\tB"), (4, "\x7f\x85"), (4, "A&B<C>"),
    (3, "\u5317 WING"), (5, "A"), (5, "AB"), (6, "1"),
    (6, " "), (7, "online"), (7, "offline"), (7, "Online"), (8, "priority"),
    (9, "private"), (10, "paging disabled"), (11, "ACP"), (11, "acp"),
    (11, "   "), (11, "AXP"),
]


def letter_bit(c):
    if "A" <= c <= "P":
        return 1 << (ord(c) - ord("A"))
    if "a" <= c <= "p":
        return 1 << (ord(c) - ord("a"))
    return 0


def stored_as_typed(column, typed, record):
    if any(ord(c) > 0xFF for c in typed):
        return False
    raw = typed.encode("latin-1")
    if column == 2:
        return 0 < len(raw) <= 4 and raw.rjust(4, b"0") == record[USER_ID:USER_ID + 4]
    if column in (3, 4):
        if typed == "16CharLabelBlank":
            raw = b" " * 16
        at = LABEL1 if column == 3 else LABEL2
        return len(raw) <= 16 and raw.ljust(16, b"\0") == record[at:at + 16]
    if column in (5, 6):
        at = BED1 if column == 5 else BED2
        return raw == record[at:at + 1]
    if column in TOKENS:
        value = record[STATUS_AT[column]]
        return value < len(TOKENS[column]) and typed == TOKENS[column][value]
    mask = 0
    for c in typed:
        if letter_bit(c) == 0:
            return False
        mask |= letter_bit(c)
    return mask == int.from_bytes(record[52:54], "little")


def main():
    tool, folder = sys.argv[1], sys.argv[2]
    os.chdir(folder)
    original = open("STATIONS.DB", "rb").read()
    subprocess.run([tool, "export", "STATIONS.xlsx"], stdout=subprocess.DEVNULL,
                   check=True)
    shutil.rmtree("STATIONS.history", ignore_errors=True)
    shutil.copy("STATIONS.xlsx", "export.xlsx")
    rng = random.Random(20261216)
    clean = surprises = 0
    for column, typed in TYPINGS:
        row = rng.randrange(2, 514)
        book = openpyxl.load_workbook("export.xlsx")
        sheet = book["Stations"]
        sheet.cell(row=row, column=column + 1).value = typed
        book.save("STATIONS.xlsx")
        check = subprocess.run([tool, "check", "STATIONS.xlsx"],
                               capture_output=True)
        open("STATIONS.DB", "wb").write(original)
        subprocess.run([tool, "import", "STATIONS.xlsx"], capture_output=True)
        db = open("STATIONS.DB", "rb").read()
        line = row - 2
        record = db[line * RECORD:(line + 1) * RECORD]
        # Each retyping starts afresh from the export: the database as it
        # was, and no base of an earlier import to merge against.
        shutil.rmtree("STATIONS.history", ignore_errors=True)
        others_kept = (db[:line * RECORD] == original[:line * RECORD] and
                       db[(line + 1) * RECORD:] == original[(line + 1) * RECORD:])
        as_typed = (len(db) == len(original) and others_kept and
                    stored_as_typed(column, typed, record))
        # A warning that the CSV sheet could not carry the label is for
        # a later export to CSV, not for this import.
        findings = [line for line in check.stdout.decode("latin-1").splitlines()
                    if ": warning: " in line or ": error: " in line]
        is_clean = check.returncode == 0 or (
            check.returncode == 1 and all(
                "which STATIONS.csv cannot carry" in line for line in findings))
        clean += is_clean
        if is_clean != as_typed:
            surprises += 1
            print("%s %r in %s%d, which W stores %s: %s" % (
                "check passed" if is_clean else "check warned of", typed,
                "ABCDEFGHIJKL"[column], row,
                "as typed" if as_typed else "otherwise",
                check.stdout.decode("latin-1").splitlines()[:2]))
        open("STATIONS.DB", "wb").write(original)
    print("%d cells retyped by openpyxl: %d clean by check, %d surprises" % (
        len(TYPINGS), clean, surprises))
    sys.exit(1 if surprises else 0)


if __name__ == "__main__":
    main()
