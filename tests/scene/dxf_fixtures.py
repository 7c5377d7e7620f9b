"""Writes the DXF drawings of the DXF reader test into the folder given as the first
argument, checks each with ezdxf's auditor, and writes expected.json with what ezdxf
itself says about them (bounding boxes)."""
import json
import os
import sys

import ezdxf
from ezdxf import bbox

out = sys.argv[1]
expected = {}


def save(doc, name):
    auditor = doc.audit()
    if auditor.has_errors:
        raise SystemExit(f"{name}: audit found {len(auditor.errors)} errors")
    path = os.path.join(out, name)
    doc.saveas(path)
    return path


def drawing(units=None):
    doc = ezdxf.new("R2010")
    if units is not None:
        doc.header["$INSUNITS"] = units
    else:
        # Without the variable the metre rule for small unitless drawings applies.
        del doc.header["$INSUNITS"]
    return doc


def rewrite(path, transform):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(transform(lines)))


# One LINE of one drawing unit for each $INSUNITS code.
for code in range(0, 26):
    doc = drawing(code)
    doc.modelspace().add_line((0, 0, 0), (1, 0, 0))
    save(doc, f"units_{code}.dxf")

for width in (100, 101):
    doc = drawing()
    doc.modelspace().add_line((0, 0, 0), (width, 0, 0))
    save(doc, f"width_{width}.dxf")

doc = drawing(4)
doc.modelspace().add_line((0, 0, 0), (50, 0, 0))
save(doc, "mm_50.dxf")

doc = drawing(1)
doc.modelspace().add_line((0, 0, 0), (10, 0, 0))
save(doc, "inch_line.dxf")

doc = drawing(4)
doc.modelspace().add_line((0, 0, 0), (0.0005, 0, 0))
save(doc, "tiny_line.dxf")

arcs = {"arc_350_10": (350, 10), "arc_2000": (15, 2015), "arc_equal": (40, 40), "arc_small": (0, 30)}
for name, (start, end) in arcs.items():
    doc = drawing(4)
    doc.modelspace().add_arc((0, 0), 10, start, end)
    path = save(doc, f"{name}.dxf")

doc = drawing(4)
doc.modelspace().add_circle((5, 5), 10)
save(doc, "circle.dxf")

doc = drawing(4)
doc.modelspace().add_lwpolyline([(0, 0), (100, 0), (100, 50)], close=True)
save(doc, "lwpolyline_closed.dxf")

doc = drawing(4)
doc.modelspace().add_polyline3d([(0, 0, 0), (100, 0, 10)], close=True)
save(doc, "polyline_two_closed.dxf")

# A POLYLINE whose SEQEND is taken out, followed directly by a LINE.
doc = drawing(4)
msp = doc.modelspace()
msp.add_polyline3d([(0, 0, 0), (100, 0, 0), (100, 100, 0)])
msp.add_line((0, 0, 0), (0, 100, 0))
path = save(doc, "polyline_no_seqend.dxf")


def drop_seqend(lines):
    result = []
    i = 0
    while i < len(lines):
        if lines[i].strip() == "0" and i + 1 < len(lines) and lines[i + 1].strip() == "SEQEND":
            i += 2
            while i < len(lines) and lines[i].strip() != "0":
                i += 2
            continue
        result.append(lines[i])
        i += 1
    return result


rewrite(path, drop_seqend)

# Lower-case entity names, padded code and value lines.
doc = drawing(4)
msp = doc.modelspace()
msp.add_line((0, 0, 0), (100, 0, 0))
msp.add_arc((0, 0), 10, 0, 90)
path = save(doc, "lower_case.dxf")


def lower_and_pad(lines):
    result = []
    for i, line in enumerate(lines):
        if line.strip() in ("LINE", "ARC") and i > 0 and lines[i - 1].strip() == "0":
            result[-1] = "  0  "
            line = "  " + line.lower() + " "
        result.append(line)
    return result


rewrite(path, lower_and_pad)

# A block of two lines inserted three times: drawn once where it is defined.
doc = drawing(4)
block = doc.blocks.new(name="PAIR")
block.add_line((0, 0), (10, 0))
block.add_line((0, 0), (0, 10))
msp = doc.modelspace()
for x in (100, 200, 300):
    msp.add_blockref("PAIR", (x, 0))
save(doc, "block_insert.dxf")

# A mixed drawing whose extents ezdxf computes as well.
doc = drawing(4)
msp = doc.modelspace()
msp.add_line((-120, 30, 0), (250, -40, 5))
msp.add_lwpolyline([(0, 0), (80, 0), (80, 60), (0, 60)], close=True)
msp.add_circle((300, 100), 45)
msp.add_arc((-50, -50), 30, 90, 270)
save(doc, "mixed.dxf")
box = bbox.extents(msp)
expected["mixed"] = {"min": list(box.extmin), "max": list(box.extmax)}

# The odd line count: the last code line has no value.
doc = drawing(4)
doc.modelspace().add_line((0, 0, 0), (100, 0, 0))
path = save(doc, "odd_lines.dxf")
rewrite(path, lambda lines: [l for l in lines if l != ""] + ["999"])

with open(os.path.join(out, "expected.json"), "w", encoding="utf-8") as f:
    json.dump(expected, f)
