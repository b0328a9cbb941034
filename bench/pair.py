#!/usr/bin/env python3
"""Pairs each delay a program showed with the wire round trip of the same
probe in a player-side capture, and prints the differences.

    pair.py CAPTURE.txt SHOWN.txt [--field N]

CAPTURE.txt: `tcpdump -r ... -n -tt` lines. A probe leaves the player from
port 3075; an answer comes back to it. Each answer is paired with the last
probe sent before it (the program times an answer from its last send).
SHOWN.txt: one shown delay per answer, in order: either the program's box
(lines "...的UDP延迟: N") or lines of numbers (field N, from 1).
Prints "pairs P max_abs_ms M mean_ms A shown_ms LIST wire_ms LIST abs_ms LIST".
"""
import re
import sys

capture, shown_file = sys.argv[1], sys.argv[2]
field = int(sys.argv[sys.argv.index('--field') + 1]) if '--field' in sys.argv else 0

wire = []
last_probe = None
for line in open(capture):
    m = re.match(r'(\d+\.\d+) IP (\d+\.\d+\.\d+\.\d+)\.(\d+) > (\d+\.\d+\.\d+\.\d+)\.(\d+): UDP', line)
    if not m:
        continue
    t = float(m.group(1))
    if m.group(2) == '192.0.2.1' and m.group(3) == '3075':
        last_probe = t
    elif m.group(4) == '192.0.2.1' and m.group(5) == '3075' and last_probe is not None:
        wire.append((t - last_probe) * 1000.0)

shown = []
for line in open(shown_file, encoding='utf-8', errors='replace'):
    line = line.strip()
    if field:
        parts = line.split()
        if len(parts) >= field:
            shown.append(float(parts[field - 1]))
    else:
        m = re.search(r'UDP延迟: (-?\d+)$', line)
        if m:
            shown.append(float(m.group(1)))

n = min(len(wire), len(shown))
diffs = [shown[i] - wire[i] for i in range(n)]
if n == 0 or len(wire) != len(shown):
    print(f"pairs {n} max_abs_ms nan mean_ms nan unpaired wire={len(wire)} shown={len(shown)}")
    sys.exit(1)
print("pairs %d max_abs_ms %.3f mean_ms %.3f shown_ms %s wire_ms %s abs_ms %s" % (
    n, max(abs(d) for d in diffs), sum(diffs) / n,
    ",".join("%g" % s for s in shown), ",".join("%.3f" % w for w in wire),
    ",".join("%.3f" % abs(d) for d in diffs)))
