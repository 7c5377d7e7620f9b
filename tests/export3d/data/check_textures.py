"""Checks packed WebP textures independently of the packer.

Argument: a JSON file holding a list of cases, each with "key", "url", "pixels" (a file of
the image's RGBA bytes, row after row), "width", "height" (the size stored), and optionally
"expect" ("lossy" or "lossless") and "lossyTolerance" (the largest mean absolute channel
difference allowed for a lossy file).
The key is recomputed from the pixels with hashlib, the data URL decoded with Pillow: a
lossless file must give the pixels exactly, a lossy one within the tolerance.
Prints one line per failure and exits with 1 when there was any.
"""
import base64
import hashlib
import io
import json
import re
import sys

from PIL import Image

failures = []
for case in json.load(open(sys.argv[1])):
    name = case["key"]
    pixels = open(case["pixels"], "rb").read()
    w, h = case["width"], case["height"]
    if len(pixels) != w * h * 4:
        failures.append(f"{name}: fixture holds {len(pixels)} bytes for {w} x {h}")
        continue
    digest = hashlib.sha256(f"{w}:{h}:RGBA:".encode("ascii") + pixels).hexdigest()
    expected_key = f"texture_{digest}.webp"
    if case["key"] != expected_key or len(case["key"]) != 77:
        failures.append(f"{name}: key should be {expected_key}")
    prefix = "data:image/webp;base64,"
    url = case["url"]
    if not url.startswith(prefix) or not re.fullmatch(r"[A-Za-z0-9+/]*=*", url[len(prefix):]):
        failures.append(f"{name}: not a base64 WebP data URL")
        continue
    data = base64.b64decode(url[len(prefix):], validate=True)
    if data[:4] != b"RIFF" or data[8:12] != b"WEBP":
        failures.append(f"{name}: not a WebP file")
        continue
    lossless = b"VP8L" in data[12:40]
    image = Image.open(io.BytesIO(data))
    image.load()
    if image.size != (w, h):
        failures.append(f"{name}: decoded size {image.size}, expected {(w, h)}")
        continue
    decoded = image.convert("RGBA").tobytes()
    if case.get("expect") and case["expect"] != ("lossless" if lossless else "lossy"):
        failures.append(f"{name}: stored {'lossless' if lossless else 'lossy'}, expected {case['expect']}")
    if lossless:
        if decoded != pixels:
            failures.append(f"{name}: lossless file does not give the pixels back")
    else:
        diff = sum(abs(a - b) for a, b in zip(decoded, pixels)) / len(pixels)
        if diff > case.get("lossyTolerance", 4.0):
            failures.append(f"{name}: lossy file differs by {diff:.2f} on average")

for line in failures:
    print(line)
sys.exit(1 if failures else 0)
