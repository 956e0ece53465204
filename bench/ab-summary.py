#!/usr/bin/env python3
"""The figures of bench/ab.sh OUT: for each bench and build the median over
the rounds with the least and greatest, the ratios to cp and cp + sync, and
B over A round by round; the load average while measuring."""
import glob
import json
import os
import re
import statistics
import sys

out = sys.argv[1]
rows = {}
for path in sorted(glob.glob(os.path.join(out, 'r*-*-*.json'))):
    m = re.match(r'r(\d+)-([ab])-\w+\.json$', os.path.basename(path))
    if not m:
        continue
    with open(path) as f:
        for b in json.load(f)['benchmarks']:
            name = re.sub(r'/iterations:\d+|/manual_time', '', b['name'])
            rows.setdefault((name, m.group(2)), []).append((int(m.group(1)), b))


def spread(values, digits=3):
    return f"{statistics.median(values):.{digits}g} ({min(values):.{digits}g}-{max(values):.{digits}g})"


for name in sorted({n for n, _ in rows}):
    seek = 'Seek' in name
    key = 'real_time' if seek else 'ms'
    for build in 'ab':
        runs = [b for _, b in sorted(rows.get((name, build), []), key=lambda r: r[0])]
        if not runs:
            continue
        line = f"{name:24} {build} n={len(runs):2} "
        if seek:
            line += f"us/seek {spread([b[key] for b in runs])} pages_later {statistics.median(b['pages_later'] for b in runs):.0f}"
        else:
            line += (f"ms {spread([b['ms'] for b in runs])}  cp {spread([b['cp_ms'] for b in runs])}"
                     f"  cp+sync {spread([b['cp_sync_ms'] for b in runs])}  x_cp {spread([b['x_cp'] for b in runs])}"
                     f"  x_cp_sync {spread([b['x_cp_sync'] for b in runs])}")
            if 'peak_MB' in runs[0]:
                line += f"  peak {max(b['peak_MB'] for b in runs):.0f} MB"
        print(line)
    a = dict(rows.get((name, 'a'), []))
    b = dict(rows.get((name, 'b'), []))
    ratios = [b[i][key] / a[i][key] for i in sorted(a) if i in b and a[i][key] > 0]
    if ratios:
        print(f"{'':24} b/a by round {spread(ratios)}")
with open(os.path.join(out, 'load.txt')) as f:
    loads = [float(line.split()[4]) for line in f if len(line.split()) >= 5]
if loads:
    print(f"load average (1 min) before the runs: {spread(loads, 2)}")
