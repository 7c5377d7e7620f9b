#!/usr/bin/env python3
"""A structural reader of USDA layers, independent of the writer: tokenises the text (strings,
asset paths in both delimiter forms, relationship targets), checks that every brace, bracket
and parenthesis is balanced, builds the prim tree and prints as JSON what the tests compare:
per mesh the array lengths and its material binding, the defined materials and their
texture assets, per camera its lens attributes."""
import json
import re
import sys

TOKEN = re.compile(
    r'(?P<space>[ \t\r\n]+)'
    r'|(?P<comment>#[^\n]*)'
    r'|(?P<asset3>@@@(?P<a3>(?:\\@@@|[^@\n]|@{1,2}[^@\n])*@{0,2})@@@)'
    r'|(?P<asset>@(?P<a1>[^@\n]*)@)'
    r'|(?P<string>"(?P<s>(?:[^"\\\n]|\\.)*)")'
    r'|(?P<path><(?P<p>[^>\s]*)>)'
    r'|(?P<punct>[\[\](){},=])'
    r'|(?P<word>[^\s\[\](){},="<@#]+)')

PAIRS = {'(': ')', '[': ']', '{': '}'}


def tokenise(text):
    tokens, pos = [], 0
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise SystemExit(f"unreadable text at offset {pos}: {text[pos:pos + 20]!r}")
        pos = m.end()
        kind = m.lastgroup if m.lastgroup not in ('a3', 'a1', 's', 'p') else None
        for name in ('space', 'comment', 'asset3', 'asset', 'string', 'path', 'punct', 'word'):
            if m.group(name) is not None:
                kind = name
                break
        if kind in ('space', 'comment'):
            continue
        if kind == 'asset3':
            tokens.append(('asset', m.group('a3').replace('\\@@@', '@@@')))
        elif kind == 'asset':
            tokens.append(('asset', m.group('a1')))
        elif kind == 'string':
            tokens.append(('string', m.group('s')))
        elif kind == 'path':
            tokens.append(('path', m.group('p')))
        else:
            tokens.append((kind, m.group(kind)))
    return tokens


def balanced(tokens):
    stack = []
    for kind, value in tokens:
        if kind != 'punct':
            continue
        if value in PAIRS:
            stack.append(PAIRS[value])
        elif value in ')]}':
            if not stack or stack.pop() != value:
                return False
    return not stack


class Reader:
    def __init__(self, tokens):
        self.t, self.i = tokens, 0

    def peek(self, k=0):
        return self.t[self.i + k] if self.i + k < len(self.t) else ('end', '')

    def take(self):
        tok = self.peek()
        self.i += 1
        return tok

    def expect(self, value):
        tok = self.take()
        if tok[1] != value:
            raise SystemExit(f"expected {value!r}, found {tok!r}")

    def value(self):
        kind, text = self.take()
        if text in ('[', '('):
            close = ']' if text == '[' else ')'
            items = []
            while self.peek()[1] != close:
                items.append(self.value())
                if self.peek()[1] == ',':
                    self.take()
            self.take()
            return items
        if kind == 'word':
            try:
                return float(text)
            except ValueError:
                return text
        return {kind: text}

    def metadata(self):
        meta = {}
        self.expect('(')
        while self.peek()[1] != ')':
            key = self.take()[1]
            self.expect('=')
            meta[key] = self.value()
        self.take()
        return meta

    def prim(self, path):
        prim = {'attributes': {}, 'children': {}}
        self.expect('{')
        while self.peek()[1] != '}':
            if self.peek()[1] == 'def':
                self.take()
                type_name = self.take()[1]
                name = self.take()[1]
                child = self.prim(path + '/' + name)
                child['type'] = type_name
                child['path'] = path + '/' + name
                prim['children'][name] = child
                continue
            words = []
            while self.peek()[1] not in ('=', '}') and not (self.peek()[1] == 'def' and not words):
                words.append(self.take()[1])
                if self.peek()[1] == 'def' and words:
                    break
            if self.peek()[1] != '=':
                # A declaration without a value, such as an output.
                prim['attributes'][words[-1]] = None
                continue
            self.take()
            value = self.value()
            meta = self.metadata() if self.peek()[1] == '(' else {}
            prim['attributes'][words[-1]] = {'decl': words[:-1], 'value': value, 'meta': meta}
        self.take()
        return prim


def walk(prim):
    yield prim
    for child in prim['children'].values():
        yield from walk(child)


def main():
    text = open(sys.argv[1], encoding='utf-8').read()
    tokens = tokenise(text)
    report = {'balanced': balanced(tokens), 'header': text.splitlines()[0]}
    reader = Reader(tokens)
    layer_meta = reader.metadata() if reader.peek()[1] == '(' else {}
    report['layer'] = {k: v for k, v in layer_meta.items()}
    roots = {}
    while reader.peek()[0] != 'end':
        reader.expect('def')
        type_name = reader.take()[1]
        name = reader.take()[1]
        prim = reader.prim('/' + name)
        prim['type'], prim['path'] = type_name, '/' + name
        roots[name] = prim
    prims = [p for root in roots.values() for p in walk(root)]
    materials = {p['path']: p for p in prims if p.get('type') == 'Material'}
    meshes, cameras, assets = {}, {}, []
    for p in prims:
        a = p['attributes']
        if p.get('type') == 'Mesh':
            counts = a['faceVertexCounts']['value']
            indices = a['faceVertexIndices']['value']
            binding = a['material:binding']['value']['path']
            meshes[p['path'].split('/')[-1]] = {
                'triangles': len(counts),
                'all_triangles': all(c == 3 for c in counts),
                'indices_in_order': indices == list(range(len(indices))),
                'indices': len(indices),
                'points': len(a['points']['value']),
                'normals': len(a['normals']['value']),
                'normals_interpolation': a['normals']['meta'].get('interpolation', {}).get('string'),
                'st': len(a['primvars:st']['value']),
                'binding_defined': binding in materials,
                'binding': binding,
                'first_point': a['points']['value'][0],
                'first_normal': a['normals']['value'][0],
                'st_values': a['primvars:st']['value'],
            }
        elif p.get('type') == 'Camera':
            cameras[p['path'].split('/')[-1]] = {
                key: a[key]['value'] for key in
                ('focalLength', 'horizontalAperture', 'verticalAperture', 'horizontalApertureOffset',
                 'verticalApertureOffset', 'clippingRange', 'xformOp:transform')}
        elif p.get('type') == 'Shader' and 'inputs:file' in a:
            assets.append(a['inputs:file']['value']['asset'])
    report.update({'roots': sorted(roots), 'meshes': meshes, 'materials': sorted(materials),
                   'cameras': cameras, 'assets': assets})
    json.dump(report, sys.stdout)


if __name__ == '__main__':
    main()
