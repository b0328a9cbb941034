#!/usr/bin/env python3
"""Reads what bench/run.sh left in its work folder and prints one table:
figure, measured, target, met.

    table.py WORK [RUNS]
"""
import math
import os
import re
import statistics
import subprocess
import sys

work = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
here = os.path.dirname(os.path.abspath(__file__))
rows = []


def read(*parts):
    path = os.path.join(work, *parts)
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            return f.read()
    except OSError:
        return ''


def fields(text):
    words = text.split()
    return {words[i]: words[i + 1] for i in range(0, len(words) - 1, 2)}


def row(name, measured, target, met):
    rows.append((name, measured, target, {True: 'yes', False: 'NO', None: '-'}[met]))


def pair(capture, shown, extra=()):
    try:
        out = subprocess.run([sys.executable, os.path.join(here, 'pair.py'), capture, shown, *extra],
                             capture_output=True, text=True, timeout=60).stdout
    except Exception:
        return None
    f = fields(out)
    return f if f.get('pairs', '0') != '0' and f.get('max_abs_ms', 'nan') != 'nan' else None


# Delay accuracy: |shown - wire| of every answer of the five tests of a
# condition, for the program and for its minimal client.
CONDITIONS = (('20', 'beacon 20 ms'), ('80', 'beacon 80 ms'), ('dns', 'beacon 20 ms, name from a 150 ms DNS server'))


def percentile(values, p):
    """Nearest rank."""
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, math.ceil(p / 100.0 * len(ordered)) - 1))]


def errors(side, condition, capture, shown, field=()):
    found = []
    for run in range(1, runs + 1):
        d = os.path.join(work, f'{side}_{condition}_{run}')
        f = pair(os.path.join(d, capture), os.path.join(d, shown), field)
        if f:
            found += [float(x) for x in f['abs_ms'].split(',')]
    return found


def spread(values):
    return f'p50 {percentile(values, 50):.2f} p95 {percentile(values, 95):.2f} max {max(values):.2f} ms ({len(values)})'


p95 = {}
for side, label in (('linux', 'Linux'), ('wine', 'Wine')):
    for condition, what in CONDITIONS:
        own = errors(side, condition, 'capture.txt', 'shown.txt')
        client = errors(side, condition, 'client_capture.txt', 'client.txt', ('--field', '3'))
        name = f'{label}: abs(shown - wire), {what}'
        if not own:
            row(name, 'no run', '-', False)
            continue
        p95[(side, condition)] = percentile(own, 95)
        versus = f'; client {spread(client)}' if client else '; client: no run'
        if side == 'linux':
            target, met = 'max <= 1, p95 <= 0.5 ms', max(own) <= 1.0 and percentile(own, 95) <= 0.5
        else:
            target = 'p95 <= client p95 + 0.5 ms'
            met = bool(client) and percentile(own, 95) <= percentile(client, 95) + 0.5
        row(name, spread(own) + versus, target, met)
    if (side, 'dns') in p95 and (side, '20') in p95 and (side, '80') in p95:
        worst = max(p95[(side, '20')], p95[(side, '80')])
        row(f'{label}: slow DNS against the others, p95', f"{p95[(side, 'dns')]:.2f} vs {worst:.2f} ms",
            'no worse', p95[(side, 'dns')] <= worst + 0.05)

# Cost of a test: the median of the five tests of each condition.
for side, label in (('linux', 'Linux'), ('wine', 'Wine')):
    for condition, what in CONDITIONS:
        cpu = []
        for run in range(1, runs + 1):
            f = fields(read(f'{side}_{condition}_{run}', 'cpu.txt'))
            if 'cpu_ns' in f:
                cpu.append((int(f['cpu_ns']) / 1e6, int(f['probing_ns']) / 1e6, int(f.get('wineserver_ns', 0)) / 1e6))
        if not cpu:
            continue
        total = statistics.median(c[0] for c in cpu)
        probing = statistics.median(c[1] for c in cpu)
        extra = f', wineserver +{statistics.median(c[2] for c in cpu):.0f} ms' if side == 'wine' else ''
        row(f'{label}: CPU of one test, median of {len(cpu)} ({what})',
            f'{total:.0f} ms (probing part {probing:.0f} ms{extra}; all: {", ".join("%.0f" % c[0] for c in cpu)})',
            '< 50 ms', total < 50)

# Start-up and memory.
for label, file, a, b in (('Linux', 'startup_linux.txt', 'kestrova', 'minimal'),
                          ('Linux', 'startup_linux.txt', 'kestrova', 'minimal_cjk'),
                          ('Wine', os.path.join('wine_20_1', 'startup.txt'), 'kestrova_exe', 'minimal_win32')):
    runs = {a: [], b: []}
    for line in read(file).splitlines():
        p = line.split()
        if len(p) == 3 and p[0] in runs and p[1] != 'fail':
            runs[p[0]].append((float(p[1]), int(p[2])))
    if not runs[a] or not runs[b]:
        row(f'{label}: start-up', 'no run', '<= 1.2 x minimal', False)
        continue
    ms_a = statistics.median(r[0] for r in runs[a]); ms_b = statistics.median(r[0] for r in runs[b])
    kb_a = statistics.median(r[1] for r in runs[a]); kb_b = statistics.median(r[1] for r in runs[b])
    versus = ' (minimal with Chinese texts)' if b.endswith('cjk') else ''
    target = '-' if versus else '<= 1.2 x minimal'
    row(f'{label}: exec to mapped, median of {len(runs[a])}{versus}', f'{ms_a:.0f} vs {ms_b:.0f} ms = {ms_a / ms_b:.2f} x',
        target, None if versus else ms_a / ms_b <= 1.2)
    row(f'{label}: VmRSS once shown, median{versus}', f'{kb_a / 1024:.1f} vs {kb_b / 1024:.1f} MiB = {kb_a / kb_b:.2f} x',
        target, None if versus else kb_a / kb_b <= 1.2)
size = read('exe_size.txt').split()
if size:
    row('Kestrova.exe size', f'{int(size[0]) / 1024:.0f} KiB', '< 1024 KiB', int(size[0]) < 1024 * 1024)
imports = read('exe_imports.txt').split()
if imports:
    own = {'kernel32.dll', 'user32.dll', 'gdi32.dll', 'comctl32.dll', 'shell32.dll', 'ws2_32.dll', 'msvcrt.dll',
           'advapi32.dll', 'ole32.dll', 'shlwapi.dll', 'comdlg32.dll', 'wsock32.dll'}
    others = [i for i in imports if i.lower() not in own]
    row('Kestrova.exe DLL imports', ' '.join(imports), "Windows' own only", not others)

# Flood.
d = 'flood'
flood = fields(read(d, 'flood.txt'))
flood_target = int(read('flood_count.txt').strip() or 100000)
if flood:
    shown = read(d, 'shown.txt')
    lines = shown.split('\n')
    answers = [l for l in lines if re.search(r'UDP延迟: -?\d+$', l)]
    summary_at = next((i for i, l in enumerate(lines) if l.startswith('UDP延迟测试结束')), None)
    counted = None
    if summary_at is not None:
        m = re.search(r'成功接收(\d+)次', lines[summary_at])
        counted = int(m.group(1)) if m else None
        before = len([l for l in lines[:summary_at] if re.search(r'UDP延迟: -?\d+$', l)])
    sent = int(flood['sent']); drops = int(flood['rcvbuf_errors'])
    beacon = 10

    row('Flood: datagrams sent / dropped by the kernel / program rate',
        f"{sent} / {drops} / {float(flood['rate']):.0f} per s over {float(flood['seconds']):.0f} s (per tenth: {flood.get('blocks', '?')})",
        f'{flood_target} sent', sent == flood_target)
    row('Flood: answer lines shown (sent + 10 beacon answers)', f'{len(answers)} of {sent + beacon}', 'all',
        len(answers) == sent + beacon and drops == 0)
    if summary_at is not None:
        row('Flood: summary count vs lines before it', f'{counted} vs {before}', 'equal', counted == before)
    idle = fields(read(d, 'ping_idle.txt')); busy = fields(read(d, 'ping.txt'))
    if busy.get('n', '0') != '0':
        row('Flood: key press to answered ping, during flood (before)',
            f"median {busy['median_ms']} p95 {busy['p95_ms']} max {busy['max_ms']} ms, {busy['n']} presses, {busy['lost']} lost"
            f" (before: median {idle.get('median_ms', '?')} max {idle.get('max_ms', '?')})",
            'within 100 ms', float(busy['p95_ms']) <= 100 and busy['lost'] == '0')
    rss = fields(read(d, 'rss.txt'))
    if rss:
        b, fl, a = (int(rss[k]) / 1024 for k in ('rss_before_kb', 'rss_flood_kb', 'rss_after_kb'))
        row('Flood: VmRSS before / at flood end / window closed', f'{b:.1f} / {fl:.1f} / {a:.1f} MiB ({a - b:+.1f})',
            'back to before', a - b <= max(2.0, 0.1 * b))

w = [max(len(r[i]) for r in rows + [('figure', 'measured', 'target', 'met')]) for i in range(4)]
print('| ' + ' | '.join(h.ljust(w[i]) for i, h in enumerate(('figure', 'measured', 'target', 'met'))) + ' |')
print('|' + '|'.join('-' * (x + 2) for x in w) + '|')
for r in rows:
    print('| ' + ' | '.join(str(c).ljust(w[i]) for i, c in enumerate(r)) + ' |')
