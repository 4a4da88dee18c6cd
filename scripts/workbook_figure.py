#!/usr/bin/env python3
"""The whole-process cost of export and import of STATIONS.xlsx against the
same command on STATIONS.csv: 30 paired runs, each run on the workbook
followed by one on the CSV sheet, and the median of their ratios; then the
peak memory of reading hostile workbooks (a zip bomb, a shared-text table of
millions of entries).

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
"""], check=True)
for name in ("STATIONS.xlsx", "bomb.xlsx", "texts.xlsx"):
    run = subprocess.run(["/usr/bin/time", "-f", "%M", tool, "check", name],
                         capture_output=True, text=True)
    peak = run.stderr.strip().splitlines()[-1]
    print("check %-13s %5.0f KiB of file, peak memory %5s KiB: %s" % (
        name, os.path.getsize(name) / 1024, peak,
        run.stdout.splitlines()[0][:110]))
