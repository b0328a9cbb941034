#!/usr/bin/env python3
"""Reads what bench/run.sh left in its work folder and prints one table:
figure, measured, target, met.

    table.py WORK
"""
import os
import re
import statistics
import subprocess
import sys

work = sys.argv[1]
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


# Delay accuracy.
for delay in ('20', '80'):
    d = os.path.join(work, f'linux_{delay}')
    f = pair(os.path.join(d, 'capture.txt'), os.path.join(d, 'shown.txt'))
    c = pair(os.path.join(d, 'client_capture.txt'), os.path.join(d, 'client.txt'), ('--field', '3'))
    versus = f"; minimal client {float(c['max_abs_ms']):.2f} ms" if c else ''
    if f:
        row(f'Linux: max abs(shown - wire), beacon {delay} ms', f"{float(f['max_abs_ms']):.2f} ms ({f['pairs']} answers, mean {float(f['mean_ms']):+.2f}{versus})",
            '<= 1 ms', float(f['max_abs_ms']) <= 1.0)
    else:
        row(f'Linux: max abs(shown - wire), beacon {delay} ms', 'no run', '<= 1 ms', False)
for delay in ('20', '80'):
    d = os.path.join(work, f'wine_{delay}')
    k = pair(os.path.join(d, 'capture.txt'), os.path.join(d, 'shown.txt'))
    c = pair(os.path.join(d, 'client_capture.txt'), os.path.join(d, 'client.txt'), ('--field', '3'))
    cf = pair(os.path.join(d, 'client_capture.txt'), os.path.join(d, 'client.txt'), ('--field', '2'))
    if k and c:
        row(f'Wine: max abs(shown - wire), beacon {delay} ms, Kestrova.exe vs Winsock client',
            f"{float(k['max_abs_ms']):.2f} vs {float(c['max_abs_ms']):.2f} ms (client unrounded {float(cf['max_abs_ms']) if cf else float('nan'):.2f})",
            'no worse than client', float(k['max_abs_ms']) <= float(c['max_abs_ms']) + 0.0005)
    else:
        row(f'Wine: max abs(shown - wire), beacon {delay} ms', 'no run', 'no worse than client', False)

# Cost of a test.
for label, d in (('Linux', 'linux_20'), ('Linux', 'linux_80'), ('Wine', 'wine_20'), ('Wine', 'wine_80')):
    f = fields(read(d, 'cpu.txt'))
    if 'cpu_ns' not in f:
        continue
    total = int(f['cpu_ns']) / 1e6
    probing = int(f['probing_ns']) / 1e6
    extra = f", wineserver +{int(f['wineserver_ns']) / 1e6:.0f} ms" if 'wineserver_ns' in f else ''
    row(f'{label}: CPU of one test ({d[-2:]} ms beacon)', f'{total:.0f} ms (probing part {probing:.0f} ms{extra})',
        '< 50 ms', total < 50)

# Start-up and memory.
for label, file, a, b in (('Linux', 'startup_linux.txt', 'kestrova', 'minimal'),
                          ('Linux', 'startup_linux.txt', 'kestrova', 'minimal_cjk'),
                          ('Wine', os.path.join('wine_20', 'startup.txt'), 'kestrova_exe', 'minimal_win32')):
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
