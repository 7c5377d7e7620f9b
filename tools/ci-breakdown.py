#!/usr/bin/env python3
"""Prints where a run of tools/test.sh (or .ci/run) spent its time, from its output.

    python3 tools/ci-breakdown.py LOG [--ninja-log build/.ninja_log] [--top N]

Each line of LOG may start with a unix timestamp ("1797481225.294 text"), as when the output is
piped through a time-stamping filter; a last line "EXIT <rc> <seconds>" gives the whole run's
length. Then the set-up, build and test phases are timed apart. Without timestamps the phases come
from what the tools print themselves: ctest's "Total Test time (real)" and, with --ninja-log, the
span of the last build in ninja's own log.
"""
import argparse
import collections
import re
import sys

STAMP = re.compile(r'^(\d{9,}(?:\.\d+)?) ?(.*)$')
NINJA = re.compile(r'^\[(\d+)/(\d+)\] (.*)$')
TEST = re.compile(r'^\s*\d+/\d+ Test\s+#\d+: (\S+) \.*\s*(\**[A-Za-z][A-Za-z :]*?)\s+([\d.]+) sec')
TOTAL = re.compile(r'^Total Test time \(real\) =\s*([\d.]+) sec')
EXIT = re.compile(r'^EXIT (\d+) (\d+)')
CPU = re.compile(r'^(user|sys)\s+(?:(\d+)m)?([\d.]+)s')


def step_kind(description):
    for prefix, kind in (('Building CXX object', 'compile'), ('Linking CXX executable', 'link executable'),
                         ('Linking CXX shared', 'link shared library'),
                         ('Linking CXX static library', 'archive'), ('Automatic MOC', 'automoc'),
                         ('Automatic RCC', 'autorcc'), ('Generating', 'generate')):
        if description.startswith(prefix):
            return kind
    return 'other'


def minutes(seconds):
    return f'{seconds:8.1f} s ({seconds / 60:5.1f} min)'


def parse(lines):
    run = {'stamped': 0, 'lines': 0, 'tests': [], 'steps': collections.Counter(), 'cpu': {}}
    first_build = last_build = test_start = test_end = None
    last_setup = first_stamp = last_stamp = None
    for raw in lines:
        raw = raw.rstrip('\n')
        run['lines'] += 1
        stamp = None
        m = STAMP.match(raw)
        if m:
            stamp, text = float(m.group(1)), m.group(2)
            run['stamped'] += 1
            first_stamp = stamp if first_stamp is None else first_stamp
            last_stamp = stamp
        else:
            text = raw
        if m := EXIT.match(text):
            run['exit'] = (int(m.group(1)), int(m.group(2)))
            continue
        if m := CPU.match(text):
            run['cpu'][m.group(1)] = int(m.group(2) or 0) * 60 + float(m.group(3))
            continue
        if m := NINJA.match(text):
            done, total, description = int(m.group(1)), int(m.group(2)), m.group(3)
            if done > 0 and test_start is None:
                run['steps'][step_kind(description)] += 1
                run['build_total'] = total
            if first_build is None:
                first_build = stamp
                run['setup_end'] = last_setup
            last_build = stamp
            continue
        if text.startswith('Test project '):
            test_start = stamp if stamp is not None else True
            continue
        if m := TEST.match(text):
            run['tests'].append((float(m.group(3)), m.group(1), m.group(2).strip('* ')))
            continue
        if m := TOTAL.match(text):
            run['test_real'] = float(m.group(1))
            test_end = stamp
            continue
        if first_build is None:
            last_setup = stamp
        elif test_start is None:
            last_build = stamp
    run.update(first_build=first_build, last_build=last_build, test_start=test_start,
               test_end=test_end, first_stamp=first_stamp, last_stamp=last_stamp)
    return run


def last_ninja_build(path):
    """(wall seconds, steps, the longest steps) of the newest build recorded in .ninja_log."""
    entries = []
    with open(path) as log:
        for line in log:
            if line.startswith('#'):
                continue
            fields = line.rstrip('\n').split('\t')
            if len(fields) >= 5:
                entries.append((int(fields[0]), int(fields[1]), fields[3], fields[4]))
    # Times restart at 0 with each ninja run; the newest run is the tail after the last restart.
    start = 0
    for i in range(1, len(entries)):
        if entries[i][0] < entries[i - 1][0] and entries[i][1] < entries[i - 1][0]:
            start = i
    # A step with several outputs has a line per output, all with its times and command hash.
    seen = set()
    run = []
    for entry in entries[start:]:
        if (entry[0], entry[1], entry[3]) not in seen:
            seen.add((entry[0], entry[1], entry[3]))
            run.append(entry)
    if not run:
        return 0.0, 0, []
    wall = (max(e[1] for e in run) - min(e[0] for e in run)) / 1000.0
    longest = sorted(((e[1] - e[0]) / 1000.0, e[2]) for e in run)[::-1]
    return wall, len(run), longest


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('log')
    parser.add_argument('--ninja-log', help="ninja's .ninja_log of the same build")
    parser.add_argument('--top', type=int, default=10)
    args = parser.parse_args()
    with open(args.log, errors='replace') if args.log != '-' else sys.stdin as f:
        run = parse(f)

    stamped = run['stamped'] > run['lines'] / 2
    print(f"log: {args.log} ({run['lines']} lines, {'with' if stamped else 'without'} timestamps)")
    if 'exit' in run:
        rc, seconds = run['exit']
        print(f'whole run: {minutes(seconds)}  exit code {rc}')
    if stamped and run['first_stamp'] is not None:
        start = run['first_stamp']
        if 'exit' in run:
            start = run['last_stamp'] - run['exit'][1]
        setup_end = run.get('setup_end') or start
        if run['first_build'] is not None:
            print(f'set-up:    {minutes(setup_end - start)}')
            build_end = run['test_start'] if isinstance(run['test_start'], float) else run['last_build']
            print(f'build:     {minutes(build_end - setup_end)}')
        if isinstance(run['test_start'], float):
            end = run['test_end'] or run['last_stamp']
            print(f"tests:     {minutes(end - run['test_start'])}")
    elif 'test_real' in run:
        print(f"tests:     {minutes(run['test_real'])}  (ctest's own figure)")
    if args.ninja_log:
        wall, count, longest = last_ninja_build(args.ninja_log)
        print(f'build (ninja log): {minutes(wall)}, {count} steps; the longest:')
        for seconds, output in longest[:args.top]:
            print(f'  {seconds:7.1f} s  {output}')
    if run['steps']:
        kinds = ', '.join(f'{n} {kind}' for kind, n in run['steps'].most_common())
        print(f"build steps: {sum(run['steps'].values())} of {run.get('build_total', '?')} ({kinds})")
    if run['cpu']:
        print('cpu: ' + ', '.join(f'{k} {v:.0f} s' for k, v in sorted(run['cpu'].items(), reverse=True)))
    tests = run['tests']
    if tests:
        passed = sum(1 for t in tests if t[2] == 'Passed')
        print(f'tests: {passed} of {len(tests)} passed; their times add up to {sum(t[0] for t in tests):.0f} s')
        for seconds, name, status in [t for t in tests if t[2] != 'Passed']:
            print(f'  {status}: {name} ({seconds:.1f} s)')
        print(f'the {min(args.top, len(tests))} longest tests:')
        for seconds, name, status in sorted(tests, reverse=True)[:args.top]:
            print(f'  {seconds:7.1f} s  {name}' + ('' if status == 'Passed' else f'  ({status})'))
    return 0


if __name__ == '__main__':
    sys.exit(main())
