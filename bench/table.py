#!/usr/bin/env python3
"""Reads what bench/run.sh left in its work folder and prints one table:
figure, measured, target, met.

    table.py WORK [RUNS]
"""
import importlib.util
import math
import os
import re
import statistics
import subprocess
import sys

work = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import pair as wire  # noqa: E402  (bench/pair.py)

# The catalogue's beacons, in order: region i's beacon is at 192.0.2.(10 + i).
_spec = importlib.util.spec_from_file_location(
    'check_comparison_copy', os.path.join(here, '..', 'tests', 'e2e', 'check_comparison_copy.py'))
_check = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_check)
CATALOGUE = _check.CATALOGUE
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


def run_row():
    f = fields(read('run.txt'))
    load = [float(x) for x in read('load.txt').split()]
    if not f:
        return
    during = f'; during: median {statistics.median(load):.2f}, max {max(load):.2f}' if load else ''
    repeated = read('repeated.txt').split()
    again = f"; steps tried again: {', '.join(repeated)}" if repeated else '; no step tried again'
    row('Run: date (UTC), load average (1 min) of the machine',
        f"{f.get('started', '?').replace('_', ' ')} to {f.get('ended', '?').split('_')[-2] if 'ended' in f else '?'}, "
        f"{f.get('cores', '?')} cores; load at start {f.get('load_start', '?')}{during}, at end {f.get('load_end', '?')}"
        f"{again}",
        '-', None)


run_row()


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
CONDITIONS = (('20', 'beacon 20 ms'), ('80', 'beacon 80 ms'), ('dns', 'beacon 20 ms, name from a 150 ms DNS server'),
              ('late', 'beacon 1,500 ms: each answer after the next probe left'))


def percentile(values, p):
    """Nearest rank."""
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, math.ceil(p / 100.0 * len(ordered)) - 1))]


def errors(side, condition, capture, shown, extra=()):
    """The differences of every paired answer of the runs, and the answers on
    the wire not shown: (abs list, unshown, unshown after the final wait)."""
    found, unshown, after_end = [], 0, 0
    for run in range(1, runs + 1):
        d = os.path.join(work, f'{side}_{condition}_{run}')
        f = pair(os.path.join(d, capture), os.path.join(d, shown), extra)
        if f:
            found += [float(x) for x in f['abs_ms'].split(',')]
            unshown += int(f.get('unshown', 0))
            after_end += int(f.get('unshown_after_end', 0))
    return found, unshown, after_end


def spread(values):
    return f'p50 {percentile(values, 50):.2f} p95 {percentile(values, 95):.2f} max {max(values):.2f} ms ({len(values)})'


CLIENT = ('--field', '3', '--number-field', '4')
p95 = {}
for side, label in (('linux', 'Linux'), ('wine', 'Wine')):
    for condition, what in CONDITIONS:
        own, unshown, after_end = errors(side, condition, 'capture.txt', 'shown.txt')
        client, client_unshown, client_after_end = errors(side, condition, 'client_capture.txt', 'client.txt', CLIENT)
        name = f'{label}: abs(shown - wire), {what}'
        if not own:
            row(name, 'no run', '-', False)
            continue
        p95[(side, condition)] = percentile(own, 95)
        versus = f'; client {spread(client)}' if client else '; client: no run'
        if side == 'linux':
            target, met = 'max <= 1, p95 <= 0.5 ms', max(own) <= 1.0 and percentile(own, 95) <= 0.5
        else:
            target = 'p50, p95 <= client + 0.2 ms'
            met = bool(client) and all(percentile(own, q) <= percentile(client, q) + 0.2 for q in (50, 95))
            if condition == 'late':
                target += '; max <= 1 ms'
                met = met and max(own) <= 1.0
        row(name, spread(own) + versus, target, met)
        if condition == 'late':
            # The last probe's answer comes 1.5 s after it, past the final
            # second of waiting: it is on the wire, not in the box.
            def shown_of(n, missing, late):
                return f'{n} of {n + missing}' + (f', {missing - late} missing before the end' if missing != late else '')
            row(f'{label}: 1,500 ms: answers shown / on the wire (the rest came after the final wait)',
                f'{shown_of(len(own), unshown, after_end)}; client {shown_of(len(client), client_unshown, client_after_end)}',
                'all before the end shown', unshown == after_end and client_unshown == client_after_end)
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
    starts = {a: [], b: []}
    for line in read(file).splitlines():
        p = line.split()
        if len(p) == 3 and p[0] in starts and p[1] != 'fail':
            starts[p[0]].append((float(p[1]), int(p[2])))
    if not starts[a] or not starts[b]:
        row(f'{label}: start-up', 'no run', '<= 1.2 x minimal', False)
        continue
    ms_a = statistics.median(r[0] for r in starts[a]); ms_b = statistics.median(r[0] for r in starts[b])
    kb_a = statistics.median(r[1] for r in starts[a]); kb_b = statistics.median(r[1] for r in starts[b])
    versus = ' (minimal with Chinese texts)' if b.endswith('cjk') else ''
    target = '-' if versus else '<= 1.2 x minimal'
    row(f'{label}: exec to mapped, median of {len(starts[a])}{versus}', f'{ms_a:.0f} vs {ms_b:.0f} ms = {ms_a / ms_b:.2f} x',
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

# Flood: 100,000 datagrams from a stranger during a single test. The box
# holds the beacon's ten answers, the summary counting them, the closing
# note, and nothing else.
d = 'flood'
flood = fields(read(d, 'flood.txt'))
flood_target = int(read('flood_count.txt').strip() or 100000)
if flood:
    lines = [l.rstrip('\r') for l in read(d, 'shown.txt').split('\n')]
    answers = [l for l in lines if re.search(r'UDP延迟: -?\d+$', l)]
    summary = next((l for l in lines if l.startswith('UDP延迟测试结束')), '')
    m = re.search(r'发送(\d+)次,成功接收(\d+)次', summary)
    sent_probes, counted = (int(m.group(1)), int(m.group(2))) if m else (None, None)
    others = [l for l in lines if l and l not in answers and l != summary and l != '由于R6S服务器众多,该数据仅供参考']
    sent = int(flood['sent']); drops = int(flood['rcvbuf_errors'])

    row('Flood: stranger datagrams sent / dropped by the kernel / rate taken',
        f"{sent} / {drops} / {float(flood['rate']):.0f} per s over {float(flood['seconds']):.2f} s",
        f'{flood_target} sent, none dropped', sent == flood_target and drops == 0)
    row('Flood: the box: answer lines / summary count / other lines',
        f'{len(answers)} / {counted} of {sent_probes} probes / {len(others)}'
        + (f' (first: {others[0][:40]!r})' if others else ''),
        '10 / 10 / 0', len(answers) == 10 and counted == 10 and not others)
    idle = fields(read(d, 'ping_idle.txt')); busy = fields(read(d, 'ping.txt'))
    if busy.get('n', '0') != '0':
        row('Flood: key press to answered ping, during flood (before)',
            f"median {busy['median_ms']} p95 {busy['p95_ms']} max {busy['max_ms']} ms, {busy['n']} presses, {busy['lost']} lost"
            f" (before: median {idle.get('median_ms', '?')} max {idle.get('max_ms', '?')})",
            'within 100 ms', float(busy['max_ms']) <= 100 and busy['lost'] == '0')
    rss = fields(read(d, 'rss.txt'))
    if rss:
        b, fl, a = (int(rss[k]) / 1024 for k in ('rss_before_kb', 'rss_flood_kb', 'rss_after_kb'))
        row('Flood: VmRSS before / at flood end / window closed', f'{b:.1f} / {fl:.1f} / {a:.1f} MiB ({a - b:+.1f})',
            'back to before', a - b <= max(2.0, 0.1 * b))


# The comparison of all regions: each run's table against its capture.
def comparison_run(folder):
    """(|shown median - wire median| per region, pairs out of order, rows
    with all ten answers, rows) of one run, or None."""
    text = read(folder, 'table.txt').replace('\r\n', '\n')
    lines = text.split('\n')
    if len(lines) < 14 or '测试结束' not in text:
        return None
    trips, _ = wire.round_trips(os.path.join(work, folder, 'capture.txt'))
    by_address = {}
    for _, address, _, ms in trips:
        by_address.setdefault(address, []).append(ms)
    codes = {code: i for i, (code, _) in enumerate(CATALOGUE)}
    shown = []  # (wire median, shown median) in the order shown
    complete = 0
    for line in lines[1:14]:
        cells = line.split('\t')
        if len(cells) != 7 or cells[0] not in codes or not cells[2].lstrip('-').isdigit():
            continue
        address = f'192.0.2.{10 + codes[cells[0]]}'
        if address not in by_address:
            continue
        complete += cells[6] == '0%' and len(by_address[address]) == 10
        shown.append((statistics.median(by_address[address]), int(cells[2])))
    diffs = [abs(s - w) for w, s in shown]
    disorder = sum(1 for i in range(len(shown)) for j in range(i + 1, len(shown)) if shown[i][0] > shown[j][0] + 1.0)
    return diffs, disorder, complete, len(shown)


for side, label, target_cpu in (('linux', 'Linux', 50), ('wine', 'Wine', 50)):
    folder = f'comparison_{side}'
    diffs, disorder, complete, shown_rows, done, cpu = [], 0, 0, 0, 0, []
    for run in range(1, 100):
        if not os.path.isdir(os.path.join(work, folder, f'run_{run}')):
            break
        f = fields(read(folder, f'run_{run}', 'cpu.txt'))
        if 'cpu_ns' in f:
            cpu.append((int(f['cpu_ns']) / 1e6, int(f.get('wineserver_ns', 0)) / 1e6, int(f.get('opening_ns', 0)) / 1e6,
                        int(f.get('menu_ns', 0)) / 1e6))
        got = comparison_run(os.path.join(folder, f'run_{run}'))
        if got:
            done += 1
            diffs += got[0]; disorder += got[1]; complete += got[2]; shown_rows += got[3]
    if not cpu:
        continue
    if diffs:
        row(f'{label}: comparison, abs(shown median - wire median), 13 beacons 30.0 to 32.4 ms',
            f'p50 {percentile(diffs, 50):.2f} max {max(diffs):.2f} ms ({len(diffs)} rows of {done} runs; '
            f'{complete} with all ten answered)',
            '<= 1 ms', max(diffs) <= 1.0 and shown_rows == 13 * done)
        row(f'{label}: comparison, order against the wire (medians within 1 ms of each other aside)',
            f'{disorder} pairs out of order in {done} runs', 'none', disorder == 0 and done == len(cpu))
    else:
        row(f'{label}: comparison against the wire', 'no table read', '<= 1 ms, in order', False)
    total = statistics.median(c[0] for c in cpu)
    extra = f', wineserver +{statistics.median(c[1] for c in cpu):.0f} ms' if side == 'wine' else ''
    row(f'{label}: CPU of a whole comparison, median of {len(cpu)}',
        f'{total:.0f} ms (opening part {statistics.median(c[2] for c in cpu):.0f} ms{extra}; '
        f'the menu\'s keys before the command apart, {statistics.median(c[3] for c in cpu):.1f} ms; '
        f'all: {", ".join("%.0f" % c[0] for c in cpu)})',
        (f'< {target_cpu} ms' + (' (80 before)' if side == 'linux' else '')) if target_cpu else '-',
        total < target_cpu if target_cpu else None)

# A flood from a stranger into the comparison window (Linux).
c = read('comparison_linux', 'comparison.txt')
if c:
    got = {line.split(' ', 1)[0]: fields(line.split(' ', 1)[1]) for line in c.splitlines() if ' ' in line}
    idle, busy, cflood, rss = (got.get(k, {}) for k in ('ping_idle', 'ping_flood', 'flood', 'rss_kb'))
    if busy.get('n', '0') != '0' and cflood:
        row('Comparison flood: key press to answered ping, during (before)',
            f"median {busy['median_ms']} p95 {busy['p95_ms']} max {busy['max_ms']} ms, {busy['n']} presses, "
            f"{busy['lost']} lost (before: median {idle.get('median_ms', '?')} max {idle.get('max_ms', '?')}); "
            f"{cflood.get('sent', '?')} sent at {float(cflood.get('rate', 0)):.0f} per s, "
            f"{cflood.get('rcvbuf_errors', '?')} dropped",
            'within 100 ms', float(busy['max_ms']) <= 100 and busy['lost'] == '0')
    if rss:
        o, cl, fl, a = (int(rss[k]) / 1024 for k in ('open', 'closed', 'flood', 'after_flood'))
        row('Comparison: VmRSS main only / after the runs / flood end / closed',
            f'{o:.1f} / {cl:.1f} / {fl:.1f} / {a:.1f} MiB ({a - cl:+.1f})', 'back to after the runs',
            a - cl <= 2.0)

w = [max(len(r[i]) for r in rows + [('figure', 'measured', 'target', 'met')]) for i in range(4)]
print('| ' + ' | '.join(h.ljust(w[i]) for i, h in enumerate(('figure', 'measured', 'target', 'met'))) + ' |')
print('|' + '|'.join('-' * (x + 2) for x in w) + '|')
for r in rows:
    print('| ' + ' | '.join(str(c).ljust(w[i]) for i, c in enumerate(r)) + ' |')
