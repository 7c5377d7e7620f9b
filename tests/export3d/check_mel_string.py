#!/usr/bin/env python3
"""Reads the import line of a Maya ASCII scene the way MEL reads a double-quoted string
(backslash escapes) and prints as JSON the file path the import names and what follows the
string on its line, so a test can tell that no file name ends the string early."""
import json
import sys

ESCAPES = {'n': '\n', 'r': '\r', 't': '\t', '"': '"', '\\': '\\'}


def read_string(line, start):
    """The decoded string that opens at line[start] (a double quote) and the rest after it."""
    out, i = [], start + 1
    while i < len(line):
        c = line[i]
        if c == '\\' and i + 1 < len(line):
            out.append(ESCAPES.get(line[i + 1], line[i + 1]))
            i += 2
            continue
        if c == '"':
            return ''.join(out), line[i + 1:]
        if c == '\n':
            break
        out.append(c)
        i += 1
    raise SystemExit('unterminated string')


def main():
    text = open(sys.argv[1], encoding='utf-8').read()
    lines = [l for l in text.split('\n') if l.startswith('string $tarvolentGuideSceneNodes[] = `file -import')]
    if len(lines) != 1:
        json.dump({'imports': len(lines)}, sys.stdout)
        return
    line = lines[0]
    marker = '-options "mo=1" '
    at = line.index(marker) + len(marker)
    path, rest = read_string(line, at)
    json.dump({'imports': 1, 'path': path, 'rest': rest}, sys.stdout)


if __name__ == '__main__':
    main()
