#!/usr/bin/env python3
"""Reads a DXF drawing with ezdxf, audits it and prints what the tests compare as JSON:
entity counts by type, the layers used, every LINE's end points and every 3DFACE's corners
(millimetres, rounded to 1e-3), the header extents and the extents of all points, and the
drawing's units as ezdxf reads them ($INSUNITS, 0 when unset)."""
import json
import sys

import ezdxf


def rounded(point):
    return [round(float(v), 3) for v in point]


def main():
    doc = ezdxf.readfile(sys.argv[1])
    auditor = doc.audit()
    msp = doc.modelspace()
    counts, layers, lines, faces, points = {}, set(), [], [], []
    for entity in msp:
        kind = entity.dxftype()
        counts[kind] = counts.get(kind, 0) + 1
        layers.add(entity.dxf.layer)
        if kind == "LINE":
            ends = [rounded(entity.dxf.start), rounded(entity.dxf.end)]
            lines.append(ends)
            points.extend(ends)
        elif kind == "3DFACE":
            corners = [rounded(entity.dxf.get(f"vtx{k}")) for k in range(4)]
            faces.append(corners)
            points.extend(corners)
    report = {
        "version": doc.dxfversion,
        "units": doc.units,
        "errors": len(auditor.errors),
        "fixes": len(auditor.fixes),
        "counts": counts,
        "layers": sorted(layers),
        "lines": lines,
        "faces": faces,
        "header_min": rounded(doc.header["$EXTMIN"]),
        "header_max": rounded(doc.header["$EXTMAX"]),
        "min": [min(p[k] for p in points) for k in range(3)] if points else [],
        "max": [max(p[k] for p in points) for k in range(3)] if points else [],
    }
    json.dump(report, sys.stdout)


if __name__ == "__main__":
    main()
