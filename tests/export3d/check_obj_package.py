#!/usr/bin/env python3
"""An independent reader of an OBJ package (OBJ, MTL, PNG files) for the export tests.

Checks that every index points at an entry written before it, that no entry is unused or
written twice, that materials and texture files exist, and, on request, that texture
coordinates follow the geometry with v flipped (v grows upwards). Prints a JSON summary;
exits 1 with the first fault found.

usage: check_obj_package.py FILE.obj [--planar GROUP U_AXIS V_AXIS]... [--unit GROUP]...
  axes are x, y, z with an optional leading minus
"""
import json
import os
import sys


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def axis_value(point, axis):
    sign = -1.0 if axis.startswith("-") else 1.0
    return sign * point["xyz".index(axis.lstrip("-"))]


def main(argv):
    path = argv[1]
    planar, unit = [], []
    i = 2
    while i < len(argv):
        if argv[i] == "--planar":
            planar.append(tuple(argv[i + 1:i + 4]))
            i += 4
        elif argv[i] == "--unit":
            unit.append(argv[i + 1])
            i += 2
        else:
            fail("unknown option " + argv[i])

    folder = os.path.dirname(os.path.abspath(path))
    with open(path, "rb") as f:
        raw = f.read()
    if b"\r" in raw:
        fail("carriage return in the OBJ file")
    positions, texcoords = [], []
    used_v, used_vt = set(), set()
    groups, order = {}, []
    group = None
    libraries, used_materials = [], set()
    for number, line in enumerate(raw.decode("utf-8").split("\n"), 1):
        parts = line.split()
        if not parts or parts[0] == "#":
            continue
        key = parts[0]
        if key == "mtllib":
            libraries.append(line[len("mtllib "):])
        elif key == "v":
            positions.append(tuple(float(p) for p in parts[1:4]))
        elif key == "vt":
            texcoords.append(tuple(float(p) for p in parts[1:3]))
        elif key == "o":
            pass
        elif key == "g":
            group = line[2:]
            if group not in groups:
                groups[group] = {"faces": [], "lines": []}
                order.append(group)
        elif key == "usemtl":
            used_materials.add(line[len("usemtl "):])
        elif key == "s":
            if parts[1:] != ["off"]:
                fail("line %d: smoothing other than off" % number)
        elif key == "f":
            if group is None or len(parts) != 4:
                fail("line %d: face outside a group or not a triangle" % number)
            face = []
            for corner in parts[1:]:
                v, vt = (int(x) for x in corner.split("/"))
                if not 1 <= v <= len(positions) or not 1 <= vt <= len(texcoords):
                    fail("line %d: index before its entry or out of range" % number)
                used_v.add(v)
                used_vt.add(vt)
                face.append((v, vt))
            groups[group]["faces"].append(face)
        elif key == "l":
            if group is None or len(parts) != 3:
                fail("line %d: line outside a group or not two points" % number)
            a, b = int(parts[1]), int(parts[2])
            for v in (a, b):
                if not 1 <= v <= len(positions):
                    fail("line %d: index before its entry or out of range" % number)
                used_v.add(v)
            groups[group]["lines"].append((a, b))
        else:
            fail("line %d: unexpected record %r" % (number, key))

    if len(used_v) != len(positions) or len(used_vt) != len(texcoords):
        fail("entries written but never used")
    if len(set(positions)) != len(positions) or len(set(texcoords)) != len(texcoords):
        fail("an entry written twice")

    if len(libraries) != 1:
        fail("expected one mtllib line")
    materials = {}
    current = None
    with open(os.path.join(folder, libraries[0]), "rb") as f:
        mtl = f.read()
    if b"\r" in mtl:
        fail("carriage return in the MTL file")
    for line in mtl.decode("utf-8").split("\n"):
        if line.startswith("newmtl "):
            current = line[len("newmtl "):]
            materials[current] = {}
        elif line.strip() and current is not None:
            key, _, value = line.partition(" ")
            materials[current][key] = value
    for name in used_materials:
        if name not in materials:
            fail("material %r is not in the MTL file" % name)
    for name, fields in materials.items():
        texture = fields.get("map_Kd")
        if texture is not None:
            with open(os.path.join(folder, texture), "rb") as f:
                if f.read(8) != b"\x89PNG\r\n\x1a\n":
                    fail("texture %r is not a PNG file" % texture)

    for name, u_axis, v_axis in planar:
        faces = groups.get(name, {"faces": []})["faces"]
        if not faces:
            fail("no faces in group %r" % name)
        corners = [c for face in faces for c in face]
        us = [axis_value(positions[v - 1], u_axis) for v, _ in corners]
        vs = [axis_value(positions[v - 1], v_axis) for v, _ in corners]
        for (v, vt), pu, pv in zip(corners, us, vs):
            want_u = (pu - min(us)) / (max(us) - min(us))
            want_v = (pv - min(vs)) / (max(vs) - min(vs))
            got_u, got_v = texcoords[vt - 1]
            if abs(got_u - want_u) > 2e-6 or abs(got_v - want_v) > 2e-6:
                fail("group %r: texture coordinate (%g, %g) where (%g, %g) belongs"
                     % (name, got_u, got_v, want_u, want_v))
    for name in unit:
        for face in groups.get(name, {"faces": []})["faces"]:
            if [texcoords[vt - 1] for _, vt in face] != [(0.0, 1.0), (1.0, 1.0), (0.0, 0.0)]:
                fail("group %r: a face without the unit texture corners" % name)

    print(json.dumps({
        "positions": len(positions),
        "texcoords": len(texcoords),
        "groups": {g: [len(groups[g]["faces"]), len(groups[g]["lines"])] for g in order},
        "materials": sorted(materials),
    }, sort_keys=True))


if __name__ == "__main__":
    main(sys.argv)
