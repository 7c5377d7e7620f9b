#!/usr/bin/env python3
"""Reads a UV look-up table package with struct, numpy and json, independently of the
program, and checks that the binary table, the float maps and the JSON description agree.

usage: check_uv_lut.py FOLDER BASE OUT_W OUT_H SRC_W SRC_H U_SCALE [OBJECT_NAME_CODEPOINTS]

Prints one line of counts ("ok hits=.. valid=.. nohit=..") and exits 0, or prints what
differs and exits 1.
"""
import json
import math
import os
import struct
import sys

import numpy as np


def fail(message):
    print(message)
    sys.exit(1)


def read_pfm(path, channels):
    with open(path, "rb") as f:
        data = f.read()
    lines = data.split(b"\n", 3)
    kind, size, scale, pixels = lines
    if kind != (b"PF" if channels == 3 else b"Pf"):
        fail(f"{path}: kind {kind!r}")
    if scale != b"-1.0":
        fail(f"{path}: scale {scale!r}")
    w, h = (int(v) for v in size.split(b" "))
    values = np.frombuffer(pixels, dtype="<f4")
    if values.size != w * h * channels:
        fail(f"{path}: {values.size} floats for {w} x {h} x {channels}")
    return w, h, values.reshape(h, w, channels)


def main():
    folder, base = sys.argv[1], sys.argv[2]
    out_w, out_h, src_w, src_h = (int(v) for v in sys.argv[3:7])
    u_scale = float(sys.argv[7])
    name = "".join(chr(int(c)) for c in sys.argv[8].split(",")) if len(sys.argv) > 8 else None

    with open(os.path.join(folder, base + ".uvlut"), "rb") as f:
        blob = f.read()
    signature = blob[:8]
    version, w, h, per_sample, ow, oh, sw, sh = struct.unpack_from("<8I", blob, 8)
    if signature != b"TLGUVLUT" or version != 2 or per_sample != 4:
        fail(f"header {signature!r} {version} {per_sample}")
    if (ow, oh, sw, sh) != (out_w, out_h, src_w, src_h):
        fail(f"sizes {(ow, oh, sw, sh)}")
    if len(blob) != 40 + 16 * w * h:
        fail(f"{len(blob)} bytes for {w} x {h}")
    raw = np.frombuffer(blob, dtype="<u4", offset=40).reshape(h, w, 4)
    table = raw.view("<f4")  # u, v, weight, depth

    _, _, uv_map = read_pfm(os.path.join(folder, base + "_uv_float.pfm"), 3)
    _, _, depth_map = read_pfm(os.path.join(folder, base + "_depth_float.pfm"), 1)
    with open(os.path.join(folder, base + ".json"), encoding="utf-8") as f:
        doc = json.load(f)
    if doc["lut_size"] != {"width": w, "height": h}:
        fail(f"lut_size {doc['lut_size']}")
    if name is not None and doc["output_view"]["object_name"] != name:
        fail(f"object_name {doc['output_view']['object_name']!r}")
    rows = doc["samples"]
    if len(rows) != h or any(len(r) != w for r in rows):
        fail("samples array shape")

    nan_bits = 0x7FC00000
    hits = valid = nohit = 0
    for y in range(h):
        for x in range(w):
            u, v, weight, depth = (float(c) for c in table[y, x])
            entry = rows[y][x]
            if math.isnan(depth):
                nohit += 1
                if not (raw[y, x, 0] == nan_bits and raw[y, x, 1] == nan_bits and raw[y, x, 3] == nan_bits):
                    fail(f"no-hit sample {x},{y} bits {[hex(int(b)) for b in raw[y, x]]}")
                if weight != 0.0 or entry != [None, None, 0, None]:
                    fail(f"no-hit sample {x},{y}: weight {weight}, json {entry}")
                if not (math.isnan(uv_map[y, x, 0]) and math.isnan(uv_map[y, x, 1]) and uv_map[y, x, 2] == 0.0):
                    fail(f"uv map no-hit {x},{y}: {uv_map[y, x]}")
                if not math.isnan(depth_map[y, x, 0]):
                    fail(f"depth map no-hit {x},{y}")
                continue
            hits += 1
            if weight > 0.0:
                valid += 1
            for got, want in ((uv_map[y, x, 0], u), (uv_map[y, x, 1], v), (uv_map[y, x, 2], weight),
                              (depth_map[y, x, 0], depth)):
                if got != want:
                    fail(f"float map {x},{y}: {got} != {want}")
            for got, want in zip(entry, (u, v, weight, depth)):
                if abs(got - want) > 5e-7 + 1e-6 * abs(want):
                    fail(f"json {x},{y}: {entry} against {(u, v, weight, depth)}")
    stats = doc["stats"]
    if stats["surface_hit_samples"] != hits:
        fail(f"stats hits {stats['surface_hit_samples']} != {hits}")
    if abs(doc["generation"]["uv_u_scale"] - u_scale) > 1e-6:
        fail(f"uv_u_scale {doc['generation']['uv_u_scale']}")
    print(f"ok hits={hits} valid={valid} nohit={nohit}")


main()
