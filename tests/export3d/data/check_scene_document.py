"""Checks an HTML viewer scene document against the scene it was built from.

Arguments: the document as the export serialises it, and a JSON file describing the scene:
{"objects": [{"kind", "name", "visible", "throwRatio", "width", "height", "target"}...],
 "device": bool, "lookingThrough": bool}. The checks are made from the scene alone:
member names of every entry, how many entries each list has, the material numbering over
hidden objects, "fov" 45 outside a projector view, a projector's image width from its
throw distance and clamped ratio, its target, and "dimensionGroups" only with a device.
Prints one line per failure and exits with 1 when there was any.
"""
import json
import math
import sys

text = open(sys.argv[1], encoding="utf-8").read()
scene = json.load(open(sys.argv[2]))
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


check("<" not in text, "the serialised document holds a '<'")
doc = json.loads(text)
top = {"title", "camera", "obj", "mtl", "objects", "projectorMeshes", "projectors", "textures", "dimensions"}
if scene["device"]:
    top.add("dimensionGroups")
check(set(doc) == top, f"top-level members {sorted(doc)}, expected {sorted(top)}")

camera = doc["camera"]
check(set(camera) == {"position", "target", "up", "fov", "orthographic", "viewHeight", "shiftX", "shiftY"},
      f"camera members {sorted(camera)}")
if not scene["lookingThrough"]:
    check(camera["fov"] == 45 and camera["shiftX"] == 0 and camera["shiftY"] == 0,
          f"camera outside a projector view: fov {camera['fov']}, shifts {camera['shiftX']}, {camera['shiftY']}")
for key in ("position", "target", "up"):
    check(len(camera[key]) == 3 and all(isinstance(v, (int, float)) for v in camera[key]), f"camera {key}")

objects = scene["objects"]
visible = [(i, o) for i, o in enumerate(objects) if o["visible"]]
material = lambda i: f"scene_{i + 1}_material"
check([e["material"] for e in doc["objects"]] == [material(i) for i, _ in visible],
      f"object materials {[e['material'] for e in doc['objects']]}")
for (i, o), entry in zip(visible, doc["objects"]):
    keys = {"material", "name", "emitter", "frustumVisible"}
    if o["kind"] == 10:
        keys.add("annotation")
    if o["kind"] == 3:
        keys.add("projectorInfo")
    check(set(entry) == keys, f"{material(i)} members {sorted(entry)}")
    check(entry["name"] == o["name"], f"{material(i)} name {entry['name']!r}")
    check(entry["emitter"] == (o["kind"] in (3, 4)), f"{material(i)} emitter")
    if o["kind"] == 3:
        info = entry["projectorInfo"]
        check(info == {"width": o["width"], "height": o["height"], "throwRatio": o["throwRatio"]},
              f"{material(i)} projectorInfo {info}")
    if o["kind"] == 10:
        card = entry["annotation"]
        check(set(card) == {"texture", "position", "anchor", "width", "height", "radius"}, "annotation members")
        check(card["texture"] in doc["textures"], "annotation texture missing from textures")

emitters = [(i, o) for i, o in visible if o["kind"] in (3, 4)]
check([p["material"] for p in doc["projectors"]] == [material(i) for i, _ in emitters],
      f"projector materials {[p['material'] for p in doc['projectors']]}")
for (i, o), p in zip(emitters, doc["projectors"]):
    check(len(p) == 15, f"{material(i)} has {len(p)} members")
    ratio = min(max(o["throwRatio"], 0.1), 10.0)
    width = p["distance"] / ratio
    check(math.isclose(p["width"], width, rel_tol=1e-6), f"{material(i)} width {p['width']}, expected {width}")
    aspect = max(o["width"], 1) / max(o["height"], 1)
    check(math.isclose(p["height"], width / aspect, rel_tol=1e-6), f"{material(i)} height {p['height']}")
    target = material(o["target"]) if o["target"] >= 0 else ""
    check(p["target"] == target, f"{material(i)} target {p['target']!r}, expected {target!r}")
    check(p["texture"] in doc["textures"], f"{material(i)} texture missing from textures")
    for key in ("origin", "right", "up", "back"):
        check(len(p[key]) == 3, f"{material(i)} {key}")

meshes = [(i, o) for i, o in visible if o["kind"] == 3]
check([m["material"] for m in doc["projectorMeshes"]] == [material(i) for i, _ in meshes], "projectorMeshes")
for m in doc["projectorMeshes"]:
    check(set(m) == {"material", "positions", "colors", "opacity", "visible"}, "projectorMeshes members")
    check(len(m["positions"]) == len(m["colors"]) and len(m["positions"]) % 9 == 0,
          f"{m['material']}: {len(m['positions'])} coordinates, {len(m['colors'])} colour values")

for d in doc["dimensions"]:
    check(set(d) == {"a", "b", "text", "object", "material"}, "dimension members")
    check(d["text"].endswith(" mm"), f"dimension text {d['text']!r}")
for g in doc.get("dimensionGroups", []):
    check(len(g["colors"]) * 3 == len(g["positions"]) * 4, f"{g['material']}: colours and positions disagree")
    for label in g["labels"]:
        check(label["texture"] in doc["textures"], "label texture missing from textures")

for key, url in doc["textures"].items():
    check(len(key) == 77 and key.startswith("texture_") and key.endswith(".webp"), f"texture key {key}")
    check(url.startswith("data:image/webp;base64,"), f"{key}: not a WebP data URL")

for line in failures:
    print(line)
sys.exit(1 if failures else 0)
