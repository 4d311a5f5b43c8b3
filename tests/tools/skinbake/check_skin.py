#!/usr/bin/env python3
"""Checks the client skin against what the program loads.

  check_skin.py ids MANIFEST BAKED       every resource the client loads has a
                                        row, at its slot; the .qrc lists them
  check_skin.py identify MANIFEST BAKED  ImageMagick finds each baked file at
                                        the row's size, with or without alpha

The tables below are a second reading of the client's resource ids, kept
apart from the manifest on purpose.
"""
import os
import subprocess
import sys

# Skin store slots 0..200 and the PNG resource each one loads.
SLOT_IDS = [
    535, 533, 395, 396, 397, 394, 399, 400, 401, 398,
    392, 237, 236, 238, 235, 376, 379, 377, 378, 233,
    232, 234, 231, 320, 318, 315, 316, 359, 358, 360,
    357, 356, 355, 353, 354, 297, 296, 298, 302, 301,
    303, 423, 422, 424, 421, 470, 471, 245, 246, 136,
    244, 249, 243, 242, 239, 247, 419, 420, 387, 252,
    135, 253, 478, 254, 207, 208, 209, 342, 477, 263,
    375, 137, 147, 144, 145, 146, 441, 442, 443, 444,
    467, 468, 469, 466, 457, 458, 459, 460, 454, 455,
    456, 451, 461, 462, 463, 464, 449, 450, 452, 453,
    445, 446, 447, 448, 221, 220, 222, 219, 251, 223,
    270, 271, 272, 273, 274, 275, 276, 269, 293, 292,
    288, 287, 291, 290, 282, 289, 294, 286, 285, 284,
    283, 281, 280, 312, 313, 380, 382, 383, 381, 393,
    386, 384, 385, 415, 417, 416, 418, 413, 407, 406,
    408, 405, 411, 410, 412, 409, 403, 402, 404, 414,
    328, 329, 330, 327, 299, 314, 210, 218, 214, 213,
    215, 212, 211, 334, 331, 333, 332, 349, 345, 348,
    373, 370, 374, 372, 371, 425, 432, 426, 436, 430,
    429, 431, 428, 437, 438, 439, 440, 427, 433, 434,
    435,
]

# Sizes the drawing windows fix: (kind, id) -> (width, height, frames).
FIXED_SIZES = {
    ("png", 392): (40, 208, 1),     # layout popup background
    ("png", 393): (58, 94, 1),      # volume popup background
    ("png", 383): (14, 58, 1),      # volume slider groove
    ("png", 382): (56, 9, 4),       # volume slider thumb, four looks
    ("png", 314): (96, 12, 8),      # mute check box, eight looks
    ("bitmap", 132): (399, 238, 1),
    ("bitmap", 143): (5, 9, 1), ("bitmap", 138): (5, 9, 1), ("bitmap", 139): (6, 9, 1),
    ("bitmap", 140): (5, 9, 1), ("bitmap", 141): (16, 9, 1), ("bitmap", 142): (16, 9, 1),
    ("bitmap", 202): (29, 9, 1), ("bitmap", 203): (9, 29, 1),
    ("bitmap", 300): (60, 14, 4),
}
for layout_icon in (270, 271, 272, 273, 274, 275, 276, 269):
    FIXED_SIZES[("png", layout_icon)] = (19, 19, 1)

# Icons: id -> sizes. Bitmaps: ids.
ICONS = {128: (16, 32, 48), 149: (16,), 150: (16,), 322: (16,), 323: (16,), 324: (16,),
         472: (16,), 485: (16,), 486: (16,), 489: (16,), 490: (16,), 493: (16,)}
BITMAPS = (132, 138, 139, 140, 141, 142, 143, 202, 203, 300, 525)
NOT_LOADED = 317  # the one PNG resource the skin store leaves out


def read_manifest(path):
    rows, header = [], None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            cells = line.split("\t")
            if header is None:
                header = cells
                continue
            row = dict(zip(header, cells))
            row["line"] = number
            rows.append(row)
    return rows


def file_name(row):
    if row["kind"] == "png":
        return f"png/{row['id']}.png"
    if row["kind"] == "bitmap":
        return f"bitmap/{row['id']}.png"
    return f"icon/{row['id']}_{row['size'].split('x')[0]}.png"


def check_ids(rows, baked):
    errors = []
    pngs = {int(r["id"]): r for r in rows if r["kind"] == "png"}
    for slot, rid in enumerate(SLOT_IDS):
        row = pngs.get(rid)
        if row is None:
            errors.append(f"png {rid} (slot {slot}) has no row")
        elif row["slot"] != str(slot):
            errors.append(f"png {rid}: slot {row['slot']}, expected {slot}")
    extra = set(pngs) - set(SLOT_IDS)
    if extra:
        errors.append(f"png rows the skin store does not load: {sorted(extra)}")
    if NOT_LOADED in pngs:
        errors.append(f"png {NOT_LOADED} is not loaded by the program")
    icons = {}
    for r in rows:
        if r["kind"] == "icon":
            icons.setdefault(int(r["id"]), set()).add(int(r["size"].split("x")[0]))
    for rid, sizes in ICONS.items():
        if icons.get(rid) != set(sizes):
            errors.append(f"icon {rid}: sizes {sorted(icons.get(rid, []))}, expected {list(sizes)}")
    if set(icons) - set(ICONS):
        errors.append(f"icons nobody loads: {sorted(set(icons) - set(ICONS))}")
    bitmaps = {int(r["id"]) for r in rows if r["kind"] == "bitmap"}
    if bitmaps != set(BITMAPS):
        errors.append(f"bitmaps {sorted(bitmaps)}, expected {sorted(BITMAPS)}")
    for r in rows:
        fixed = FIXED_SIZES.get((r["kind"], int(r["id"])))
        if fixed and (r["size"], r["frames"]) != (f"{fixed[0]}x{fixed[1]}", str(fixed[2])):
            errors.append(f"{r['kind']} {r['id']}: {r['size']} in {r['frames']} frames, "
                          f"expected {fixed[0]}x{fixed[1]} in {fixed[2]}")
    with open(os.path.join(baked, "skin.qrc"), encoding="utf-8") as f:
        listed = {line.strip()[len("<file>"):-len("</file>")]
                  for line in f if line.strip().startswith("<file>")}
    wanted = {file_name(r) for r in rows}
    if listed != wanted:
        errors.append(f".qrc differs from the manifest: missing {sorted(wanted - listed)[:5]}, "
                      f"extra {sorted(listed - wanted)[:5]}")
    return errors


def check_identify(rows, baked):
    paths = [os.path.join(baked, file_name(r)) for r in rows]
    missing = [p for p in paths if not os.path.isfile(p)]
    if missing:
        return [f"not baked: {p}" for p in missing]
    out = subprocess.run(["identify", "-format", "%w %h %A\n"] + paths,
                         check=True, capture_output=True, text=True).stdout.splitlines()
    errors = []
    for row, path, seen in zip(rows, paths, out):
        width, height, alpha = seen.split()
        want_alpha = "True" if row["alpha"] == "yes" else "False"
        if f"{width}x{height}" != row["size"] or alpha != want_alpha:
            errors.append(f"{path}: {width}x{height} alpha {alpha}, "
                          f"manifest line {row['line']} says {row['size']} alpha {want_alpha}")
    if len(out) != len(rows):
        errors.append(f"identify answered for {len(out)} of {len(rows)} files")
    return errors


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("ids", "identify"):
        print(__doc__, file=sys.stderr)
        return 2
    rows = read_manifest(sys.argv[2])
    check = check_ids if sys.argv[1] == "ids" else check_identify
    errors = check(rows, sys.argv[3])
    for e in errors:
        print(e, file=sys.stderr)
    print(f"{sys.argv[1]}: {len(rows)} rows, {len(errors)} problems")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
