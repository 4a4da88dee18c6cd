#!/usr/bin/env python3
"""The whole-process cost of R+E and W+E against a durable copy of the
database (dd conv=fsync): 30 paired runs, each run of the tool followed by
one copy, and the median of their ratios.

usage: paired_figure.py TOOL FOLDER   (FOLDER holds STATIONS.DB and .csv)
"""
import os
import statistics
import subprocess
import sys
import time

tool, folder = sys.argv[1], sys.argv[2]
os.chdir(folder)


def seconds(command, keys=b""):
    start = time.perf_counter()
    subprocess.run(command, input=keys, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


copy = ["dd", "if=STATIONS.DB", "of=copy", "conv=fsync"]
for keys in (b"RE", b"WE"):
    for _ in range(5):  # Warm the caches.
        seconds([tool], keys)
        seconds(copy)
    pairs = [(seconds([tool], keys), seconds(copy)) for _ in range(30)]
    ratios = [t / c for t, c in pairs]
    print("%s: tool %6.0f us, dd conv=fsync %6.0f us (medians); "
          "median ratio of 30 pairs %.2f" % (
              keys.decode("ascii").replace("E", "+E"),
              statistics.median(t for t, _ in pairs) * 1e6,
              statistics.median(c for _, c in pairs) * 1e6,
              statistics.median(ratios)))
os.remove("copy")
