#!/usr/bin/env python3
"""The whole-process cost of export and import of STATIONS.xlsx against the
same command on STATIONS.csv: 30 paired runs, each run on the workbook
followed by one on the CSV sheet, and the median of their ratios; then the
peak memory and the time of `check` on hostile workbooks, each within the
2 MiB a workbook may have: a zip bomb, a shared-text table of 400,000
entries, 640,000 elements never closed, one shared text of 2 MB named by
93,000 cells, tags of 100 attributes each, a text of 400,000 references;
and the worst shape of each part: styles of 29,000 formats and 200,000
cell formats, 1,300 sheets and relationships, a text of 70,000 rich-text
runs, 99 namespaces of long prefixes under elements of 100 namespaced
attributes, the worksheet and 8 copies of 2 MiB that hold stations.

usage: workbook_figure.py TOOL FOLDER  (FOLDER holds STATIONS.DB)
"""
import os
import statistics
import subprocess
import sys
import time

tool, folder = sys.argv[1], sys.argv[2]
os.chdir(folder)


def seconds(command):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


subprocess.run([tool, "export", "STATIONS.csv"], stdout=subprocess.DEVNULL,
               check=True)
subprocess.run([tool, "export", "STATIONS.xlsx"], stdout=subprocess.DEVNULL,
               check=True)
for command in ("export", "import"):
    workbook, csv = [tool, command, "STATIONS.xlsx"], [tool, command,
                                                       "STATIONS.csv"]
    for _ in range(5):  # Warm the caches.
        seconds(workbook)
        seconds(csv)
    pairs = [(seconds(workbook), seconds(csv)) for _ in range(30)]
    print("%s: STATIONS.xlsx %6.0f us, STATIONS.csv %6.0f us (medians); "
          "median ratio of 30 pairs %.2f" % (
              command, statistics.median(w for w, _ in pairs) * 1e6,
              statistics.median(c for _, c in pairs) * 1e6,
              statistics.median(w / c for w, c in pairs)))

# Hostile workbooks: the peak resident memory of `check` on each, as
# /usr/bin/time measures it (a process started by this one would count this
# one's memory too).
subprocess.run([sys.executable, "-c", """
import zipfile
M = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
P = "http://schemas.openxmlformats.org/package/2006/relationships"
WORKSHEET = '<worksheet xmlns="%s">' % M

HEADER = '<row r="1">' + "".join(
    '<c t="inlineStr"><is><t>%s</t></is></c>' % name for name in
    ["Port", "Position", "UserId", "Label1", "Label2", "Bed1", "Bed2",
     "OnLine", "Priority", "Privacy", "PagingEnabled", "Letters"]) + "</row>"
# 512 station rows of 12 cells, each naming shared text 0.
CELL = '<c t="s"><v>0</v></c>'
ROWS = "".join('<row r="%d"><c><v>%d</v></c><c><v>%d</v></c>%s</row>' % (
    r, (r - 2) // 64 + 1, (r - 2) % 64, CELL * 10) for r in range(2, 514))

def workbook(name, worksheet, shared=None, styles=None, sheets=None,
             relations=""):
    sheets = sheets or ['<sheet name="Stations" r:id="a"/>']
    with zipfile.ZipFile(name, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml",
                   '<workbook xmlns="%s" xmlns:r="%s"><sheets>%s</sheets>'
                   '</workbook>' % (M, R, "".join(sheets)))
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<Relationships xmlns="%s"><Relationship Id="a" '
                   'Type="x/worksheet" Target="s.xml"/>' % P +
                   ('' if shared is None else '<Relationship Id="b" '
                    'Type="x/sharedStrings" Target="t.xml"/>') +
                   ('' if styles is None else '<Relationship Id="c" '
                    'Type="x/styles" Target="y.xml"/>') + relations +
                   '</Relationships>')
        z.writestr("xl/s.xml", worksheet)
        if shared is not None:
            z.writestr("xl/t.xml", '<sst xmlns="%s">%s</sst>' % (M, shared))
        if styles is not None:
            z.writestr("xl/y.xml",
                       '<styleSheet xmlns="%s">%s</styleSheet>' % (M, styles))

def up_to(start, unit, end, limit):
    return start + unit * ((limit - len(start) - len(end)) // len(unit)) + end

LIMIT = 2 * 1024 * 1024 - 4096
workbook("bomb.xlsx", " " * (1 << 30))
# Just under the 2 MiB a part may unpack to: 400,000 entries.
workbook("texts.xlsx", WORKSHEET + "<sheetData/></worksheet>",
         "<si/>" * 400000)
workbook("deep.xlsx", WORKSHEET + "<a>" * 640000 + "<sheetViews/></worksheet>")
# Then 87,000 cells right of column L, each naming the one shared text of
# 2,000,000 bytes.
workbook("shared.xlsx", WORKSHEET + "<sheetData>" + HEADER + ROWS +
         '<row r="600">' + '<c r="N600" t="s"><v>0</v></c>' +
         CELL * 87000 + "</row></sheetData></worksheet>",
         "<si><t>" + "W" * 2000000 + "</t></si>")
workbook("attributes.xlsx", WORKSHEET + "<sheetData>" + HEADER +
         '<row r="2"><c r="C2" t="inlineStr"><is><t>x</t>' +
         ("<x " + " ".join('a%d=""' % i for i in range(100)) + "/>") * 3000 +
         "</is></c></row></sheetData></worksheet>")
workbook("references.xlsx", WORKSHEET + "<sheetData>" + HEADER +
         '<row r="2"><c r="D2" t="inlineStr"><is><t>' + "&amp;" * 400000 +
         "</t></is></c></row></sheetData></worksheet>")
# The worst shape of each part. Styles: formats of their own in half the
# part, cell formats of none of them in the other half, and a number of the
# last cell format, a date's, in every station's UserId.
formats = "".join('<numFmt numFmtId="%d" formatCode="0.0"/>' % (164 + i)
                  for i in range(29000))
xfs = "<xf/>" * ((LIMIT - len(formats) - 64) // 5)
last = xfs.count("<xf")
numbers = ROWS.replace(CELL + CELL * 9, '<c s="%d"><v>45293</v></c>' % last +
                       CELL * 9)
workbook("styles.xlsx", WORKSHEET + "<sheetData>" + HEADER + numbers +
         "</sheetData></worksheet>", "<si><t>A</t></si>",
         "<numFmts>" + formats + "</numFmts><cellXfs>" + xfs +
         '<xf numFmtId="14"/></cellXfs>')
# Relationships: as many sheets as the workbook part holds, each with its
# relationship to the worksheet, and a target of ".." upon "..".
sheets = ['<sheet name="S%d" r:id="r%d"/>' % (i, i) for i in range(1300)]
relations = "".join('<Relationship Id="r%d" Type="x/worksheet" '
                    'Target="s.xml"/>' % i for i in range(1300))
relations += ('<Relationship Id="far" Type="x/worksheet" Target="' +
              up_to("", "a/../", "s.xml", 64 * 1024) + '"/>')
workbook("relations.xlsx", WORKSHEET + "<sheetData>" + HEADER + ROWS +
         "</sheetData></worksheet>", "<si><t>A</t></si>", sheets=sheets,
         relations=relations)
# Runs: one shared text of as many rich-text runs as its part holds.
workbook("runs.xlsx", WORKSHEET + "<sheetData>" + HEADER + ROWS +
         "</sheetData></worksheet>",
         up_to("<si>", "<r><rPr><b/></rPr><t>x</t></r>", "</si>", LIMIT))
# Namespaces: 99 in force, of long prefixes of one length, and elements of
# 100 attributes of the outermost one.
prefix = "p" * 200
declared = "".join(' xmlns:%s%d="urn:%s%d"' % (prefix, 100 + i, "u" * 200,
                                              100 + i) for i in range(99))
element = ("<%s100:e" % prefix + "".join(
    ' %s100:%s%d=""' % (prefix, "a" * 20, 100 + i) for i in range(100)) +
    "/>")
workbook("namespaces.xlsx", WORKSHEET + "<sheetData>" +
         up_to('<row r="600"%s>' % declared, element, "</row>",
               LIMIT - len(HEADER) - len(ROWS)) + HEADER + ROWS +
         "</sheetData></worksheet>", "<si><t>A</t></si>")
# Copies: the worksheet and 8 copies, each a part of 2 MiB.
large = up_to(WORKSHEET + "<sheetData>" + HEADER + ROWS, '<row r="9999"/>',
              "</sheetData></worksheet>", LIMIT)
copies = ['<sheet name="Stations" r:id="a"/>'] + [
    '<sheet name="Stations (%d)" r:id="c%d"/>' % (i, i) for i in range(2, 10)]
with zipfile.ZipFile("copies.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("xl/workbook.xml",
               '<workbook xmlns="%s" xmlns:r="%s"><sheets>%s</sheets>'
               '</workbook>' % (M, R, "".join(copies)))
    z.writestr("xl/_rels/workbook.xml.rels",
               '<Relationships xmlns="%s">' % P + "".join(
                   '<Relationship Id="%s" Type="x/worksheet" Target="s%s.xml"/>'
                   % (i, i) for i in ["a"] + ["c%d" % i for i in range(2, 10)])
               + '<Relationship Id="b" Type="x/sharedStrings" '
               'Target="t.xml"/></Relationships>')
    for i in ["a"] + ["c%d" % i for i in range(2, 10)]:
        z.writestr("xl/s%s.xml" % i, large)
    z.writestr("xl/t.xml", '<sst xmlns="%s"><si><t>A</t></si></sst>' % M)
"""], check=True)
for name in ("STATIONS.xlsx", "bomb.xlsx", "texts.xlsx", "deep.xlsx",
             "shared.xlsx", "attributes.xlsx", "references.xlsx",
             "styles.xlsx", "relations.xlsx", "runs.xlsx", "namespaces.xlsx",
             "copies.xlsx"):
    run = subprocess.run(["/usr/bin/time", "-f", "%M %e", tool, "check", name],
                         capture_output=True, text=True)
    peak, elapsed = run.stderr.strip().splitlines()[-1].split()
    print("check %-15s %5.0f KiB of file, peak memory %5s KiB, %5s s: %s" % (
        name, os.path.getsize(name) / 1024, peak, elapsed,
        run.stdout.splitlines()[0][:100]))
