#!/usr/bin/env python3
"""The whole-process cost of reading the history back: `history`, `history
10` and `undo` on a history of 50 versions, each against W+E (in a folder of
its own, a W that changes no byte, so keeps nothing): 30 paired runs, each
run of the command followed by one of W+E, and the median of their ratios.
Given the tool of another tree (LANDED, the tree as it landed), also W+E
keeping a version with each tool, 30 paired runs, each in a folder of its
own, the order of each pair alternating.

usage: history_figure.py TOOL FOLDER [LANDED]
       (FOLDER holds STATIONS.DB and STATIONS.csv)
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

tool, folder = sys.argv[1], sys.argv[2]
landed = sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] else None


def seconds(command, keys=b"", cwd=None):
    start = time.perf_counter()
    subprocess.run(command, input=keys, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, cwd=cwd)
    return time.perf_counter() - start


def installation(name):
    """A copy of FOLDER's two files in a folder of its own."""
    path = os.path.join(folder, name)
    shutil.rmtree(path, ignore_errors=True)
    os.mkdir(path)
    for file in ("STATIONS.DB", "STATIONS.csv"):
        shutil.copy(os.path.join(folder, file), path)
    return path


sample = open(os.path.join(folder, "STATIONS.csv"), "rb").read()
edited = sample.replace(b"EAST WING 103", b"WEST WING 103", 1)


def put_sheet(path, sheet):
    with open(os.path.join(path, "STATIONS.csv"), "wb") as out:
        out.write(sheet)
        # On the disk before the timed run, whose syncs would otherwise
        # write this untimed sheet too.
        out.flush()
        os.fsync(out.fileno())


# 50 versions: imports of the two sheets in turn.
history = installation("history-figure")
for i in range(51):
    put_sheet(history, edited if i % 2 == 0 else sample)
    subprocess.run([tool, "import"], cwd=history, stdout=subprocess.DEVNULL,
                   check=True)
plain = installation("plain")
for name, command in (("history", [tool, "history"]),
                      ("history 10", [tool, "history", "10"]),
                      ("undo", [tool, "undo"])):
    for _ in range(5):  # Warm the caches.
        seconds(command, cwd=history)
        seconds([tool], b"WE", cwd=plain)
    pairs = [(seconds(command, cwd=history), seconds([tool], b"WE", cwd=plain))
             for _ in range(30)]
    print("%s with 50 versions: %6.0f us, W+E %6.0f us (medians); "
          "median ratio of 30 pairs %.2f" % (
              name, statistics.median(c for c, _ in pairs) * 1e6,
              statistics.median(w for _, w in pairs) * 1e6,
              statistics.median(c / w for c, w in pairs)))
shutil.rmtree(history)
shutil.rmtree(plain)

if landed:
    folders = {tool: installation("new-tree"), landed: installation("landed")}
    turn = {tool: 0, landed: 0}

    def keeping(which):
        """W+E on a sheet that changes the database: a version is kept."""
        turn[which] ^= 1
        put_sheet(folders[which], edited if turn[which] else sample)
        return seconds([which], b"WE", cwd=folders[which])

    for _ in range(5):
        keeping(tool)
        keeping(landed)
    pairs = []
    for i in range(30):
        if i % 2 == 0:
            new = keeping(tool)
            old = keeping(landed)
        else:
            old = keeping(landed)
            new = keeping(tool)
        pairs.append((new, old))
    print("W+E keeping a version: this tree %6.0f us, landed %6.0f us "
          "(medians); median ratio of 30 pairs %.2f" % (
              statistics.median(n for n, _ in pairs) * 1e6,
              statistics.median(o for _, o in pairs) * 1e6,
              statistics.median(n / o for n, o in pairs)))
    for path in folders.values():
        shutil.rmtree(path)
