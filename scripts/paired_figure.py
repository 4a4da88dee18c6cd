#!/usr/bin/env python3
"""The whole-process cost of R+E and W+E against the floor of one safe
conversion (FLOOR, built from floor.c: read the input, write a file of the
output's size beside the target, fsync it, rename it over the target, fsync
the folder): 30 paired runs, each run of the tool followed by one of the
floor, and the median of their ratios.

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


# Each conversion's input and the size of what it writes; the floor writes
# to a target of its own, so that it never feeds the tool's next run.
runs = ((b"RE", "STATIONS.DB", os.path.getsize("STATIONS.csv")),
        (b"WE", "STATIONS.csv", os.path.getsize("STATIONS.DB")))
for keys, source, size in runs:
    least = [floor, source, "floor-target", str(size)]
    for _ in range(5):  # Warm the caches.
        seconds([tool], keys)
        seconds(least)
    pairs = [(seconds([tool], keys), seconds(least)) for _ in range(30)]
    print("%s: tool %6.0f us, floor %6.0f us (medians); "
          "median ratio of 30 pairs %.2f" % (
              keys.decode("ascii").replace("E", "+E"),
              statistics.median(t for t, _ in pairs) * 1e6,
              statistics.median(f for _, f in pairs) * 1e6,
              statistics.median(t / f for t, f in pairs)))
os.remove("floor-target")
