#!/usr/bin/env python3
"""The whole-process cost of export and import of STATIONS.xlsx against the
same command on STATIONS.csv: 30 paired runs, each run on the workbook
followed by one on the CSV sheet, and the median of their ratios; then the
peak memory and the time of `check` on hostile workbooks, each within the
2 MiB a workbook may have: a zip bomb, a shared-text table of 400,000
entries, 640,000 elements never closed, one shared text of 2 MB named by
93,000 cells, tags of 100 attributes each, a text of 400,000 references.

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
with zipfile.ZipFile("bomb.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("xl/workbook.xml",
               '<workbook><sheets><sheet name="Stations" r:id="a"/></sheets>'
               '</workbook>')
    z.writestr("xl/_rels/workbook.xml.rels",
               '<Relationships><Relationship Id="a" Type="x/worksheet" '
               'Target="s.xml"/></Relationships>')
    z.writestr("xl/s.xml", " " * (1 << 30))
with zipfile.ZipFile("texts.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("xl/workbook.xml",
               '<workbook><sheets><sheet name="Stations" r:id="a"/></sheets>'
               '</workbook>')
    z.writestr("xl/_rels/workbook.xml.rels",
               '<Relationships><Relationship Id="a" Type="x/worksheet" '
               'Target="s.xml"/><Relationship Id="b" Type="x/sharedStrings" '
               'Target="t.xml"/></Relationships>')
    z.writestr("xl/s.xml", "<worksheet><sheetData/></worksheet>")
    # Just under the 2 MiB a part may unpack to: 400,000 entries.
    z.writestr("xl/t.xml", "<sst>" + "<si/>" * 400000 + "</sst>")

HEADER = '<row r="1">' + "".join(
    '<c t="inlineStr"><is><t>%s</t></is></c>' % name for name in
    ["Port", "Position", "UserId", "Label1", "Label2", "Bed1", "Bed2",
     "OnLine", "Priority", "Privacy", "PagingEnabled", "Letters"]) + "</row>"

def workbook(name, worksheet, shared=None):
    with zipfile.ZipFile(name, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml",
                   '<workbook><sheets><sheet name="Stations" r:id="a"/>'
                   '</sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<Relationships><Relationship Id="a" Type="x/worksheet" '
                   'Target="s.xml"/>' +
                   ('' if shared is None else '<Relationship Id="b" '
                    'Type="x/sharedStrings" Target="t.xml"/>') +
                   '</Relationships>')
        z.writestr("xl/s.xml", worksheet)
        if shared is not None:
            z.writestr("xl/t.xml", shared)

workbook("deep.xlsx", "<worksheet>" + "<a>" * 640000 +
         "<sheetViews/></worksheet>")
# 512 station rows of 12 cells, then 87,000 cells right of column L, each
# naming the one shared text of 2,000,000 bytes.
cell = '<c t="s"><v>0</v></c>'
rows = "".join('<row r="%d">%s</row>' % (r, cell * 12)
               for r in range(2, 514))
workbook("shared.xlsx", "<worksheet><sheetData>" + HEADER + rows +
         '<row r="600">' + '<c r="N600" t="s"><v>0</v></c>' +
         cell * 87000 + "</row></sheetData></worksheet>",
         "<sst><si><t>" + "W" * 2000000 + "</t></si></sst>")
workbook("attributes.xlsx", "<worksheet><sheetData>" + HEADER +
         '<row r="2"><c r="C2" t="inlineStr"><is><t>x</t>' +
         ("<x " + " ".join('a%d=""' % i for i in range(100)) + "/>") * 3000 +
         "</is></c></row></sheetData></worksheet>")
workbook("references.xlsx", "<worksheet><sheetData>" + HEADER +
         '<row r="2"><c r="D2" t="inlineStr"><is><t>' + "&amp;" * 400000 +
         "</t></is></c></row></sheetData></worksheet>")
"""], check=True)
for name in ("STATIONS.xlsx", "bomb.xlsx", "texts.xlsx", "deep.xlsx",
             "shared.xlsx", "attributes.xlsx", "references.xlsx"):
    run = subprocess.run(["/usr/bin/time", "-f", "%M %e", tool, "check", name],
                         capture_output=True, text=True)
    peak, elapsed = run.stderr.strip().splitlines()[-1].split()
    print("check %-15s %5.0f KiB of file, peak memory %5s KiB, %5s s: %s" % (
        name, os.path.getsize(name) / 1024, peak, elapsed,
        run.stdout.splitlines()[0][:100]))
