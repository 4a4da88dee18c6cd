#!/usr/bin/env python3
"""The whole-process cost of R+E and W+E against the floor of one safe
conversion (FLOOR, built from floor.c: read the input, write a file of the
output's size beside the target, fsync it, rename it over the target, fsync
the folder): 30 paired runs, each run of the tool followed by one of the
floor, and the median of their ratios; W+E also where every import keeps
a version in STATIONS.history.

usage: paired_figure.py TOOL FLOOR FOLDER  (FOLDER holds STATIONS.DB and .csv)
"""
import os
import statistics
import subprocess
import sys
import time

tool, floor, folder = sys.argv[1], sys.argv[2], sys.argv[3]
os.chdir(folder)


def seconds(command, keys=b""):
    start = time.perf_counter()
    subprocess.run(command, input=keys, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


# The same W+E where every import changes the database, so that each one
# keeps the database it replaces in STATIONS.history (and, past 50, drops
# the oldest): the sheet alternates, untimed, between the sample's and one
# with a label of its fifth station changed.
sheets = [open("STATIONS.csv", "rb").read()]
sheets.append(sheets[0].replace(b"EAST WING 103", b"WEST WING 103", 1))
turn = [0]


def swap_sheet():
    turn[0] ^= 1
    with open("STATIONS.csv", "wb") as sheet:
        sheet.write(sheets[turn[0]])
        # On the disk before the timed run, whose fsync would otherwise
        # write this untimed sheet too.
        sheet.flush()
        os.fsync(sheet.fileno())


# Each conversion's input and the size of what it writes; the floor writes
# to a target of its own, so that it never feeds the tool's next run.
runs = (("R+E", b"RE", "STATIONS.DB", os.path.getsize("STATIONS.csv"), None),
        ("W+E", b"WE", "STATIONS.csv", os.path.getsize("STATIONS.DB"), None),
        ("W+E keeping a version", b"WE", "STATIONS.csv",
         os.path.getsize("STATIONS.DB"), swap_sheet))
for name, keys, source, size, before in runs:
    least = [floor, source, "floor-target", str(size)]

    def tool_run():
        if before:
            before()
        return seconds([tool], keys)

    for _ in range(5):  # Warm the caches.
        tool_run()
        seconds(least)
    pairs = [(tool_run(), seconds(least)) for _ in range(30)]
    print("%s: tool %6.0f us, floor %6.0f us (medians); "
          "median ratio of 30 pairs %.2f" % (
              name, statistics.median(t for t, _ in pairs) * 1e6,
              statistics.median(f for _, f in pairs) * 1e6,
              statistics.median(t / f for t, f in pairs)))
with open("STATIONS.csv", "wb") as sheet:
    sheet.write(sheets[0])
os.remove("floor-target")
