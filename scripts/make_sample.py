#!/usr/bin/env python3
"""Writes the sample installation's sheet, examples/STATIONS.csv.

The sample's STATIONS.DB is what the tool's own import (key W) makes of
it; see HACKING.md. Labels are padded with spaces to their 16 bytes, as the
installation keeps them, so that an export gives the sheet back unchanged.
"""
import pathlib

WARDS = ["EAST WING", "WEST WING", "NORTH", "SOUTH", "ICU", "MATERNITY",
         "PEDIATRICS", "ONCOLOGY"]
ONLINE = ["offline", "online"]
PRIORITY = ["routine", "pers attn", "priority"]
PRIVACY = ["non-private", "private"]
PAGING = ["paging disabled", "paging enabled"]
LETTERS = "ABCDEFGHIJKLMNOP"


def label(text):
    assert len(text) <= 16, text
    return text.ljust(16)


def station(index):
    port, position = divmod(index, 64)
    # Ports 1 to 4 number their stations with leading zeros; the others
    # carry a wing letter.
    if port < 4:
        user_id = "%04d" % (index + 1)
    else:
        user_id = "%s%03d" % ("NSEW"[port - 4], position + 101)
    room = 100 * (port + 1) + position // 2 + 1
    label1 = label("%s %d" % (WARDS[port], room))
    label2 = ("16CharLabelBlank" if position % 4 == 3
              else label("NURSE STN %d%s" % (port + 1, "AB"[position % 2])))
    beds = ("A", "B") if port % 2 == 0 else ("1", "2")
    online = ONLINE[0 if position % 16 == 15 else 1]
    priority = PRIORITY[(index // 3) % 3 if position % 5 == 0 else 0]
    privacy = PRIVACY[1 if position % 8 == 7 else 0]
    paging = PAGING[0 if position % 10 == 9 else 1]
    mask = (index * 40503) & 0xFFFF if position % 3 else 0
    letters = "".join(LETTERS[b] for b in range(16) if mask >> b & 1)
    return ",".join([str(port + 1), str(position), user_id, label1, label2,
                     beds[0], beds[1], online, priority, privacy, paging,
                     letters])


def main():
    out = pathlib.Path(__file__).resolve().parent.parent / "examples"
    sheet = "".join(station(i) + "\r\n" for i in range(512))
    (out / "STATIONS.csv").write_bytes(sheet.encode("ascii"))


if __name__ == "__main__":
    main()
