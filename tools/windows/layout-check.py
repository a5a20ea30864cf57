"""Checks the window at one scaling, from what window-probe.exe saw from outside (the dots per
inch and the client area in screen pixels) and what the layoutreport plugin read inside (the
form's size in 96-dpi pixels, its scaling and each control): the dots per inch asked for, the
design's 916 x 569 client area scaled to them (to a pixel), and every label's text whole: as
large as its text needs, inside the window and clear of every other control, so that no
neighbour paints over it. Prints a report; exits 1 when an expectation fails.
Usage: layout-check.py PROBE_OUTPUT LAYOUT_REPORT DPI"""
import sys

DESIGN_WIDTH, DESIGN_HEIGHT = 916, 569

probe_path, report_path, dpi = sys.argv[1], sys.argv[2], int(sys.argv[3])
probe = {f[0]: f[1:] for f in (line.rstrip("\n").split("\t") for line in open(probe_path))}
form = None
controls = []
try:
    report = open(report_path, encoding="utf-8").read().splitlines()
except OSError:
    report = []  # the plugin was not loaded or saw no window: reported below
for fields in (line.split("\t") for line in report):
    if fields[0] == "form":
        form = {"width": int(fields[1]), "height": int(fields[2]), "ratio": float(fields[3])}
    elif fields[0] == "control":
        controls.append({"kind": fields[1], "name": fields[2],
                         "rect": tuple(int(v) for v in fields[3:7]),
                         "needs": (int(fields[7]), int(fields[8])),
                         "font": fields[9], "text": fields[10]})

failed = False


def check(description, good, detail=""):
    global failed
    print(f"  {'ok' if good else 'FAILED'}: {description}{f' ({detail})' if detail else ''}")
    failed = failed or not good


check("shown at the dots per inch asked for", probe.get("dpi") == [str(dpi)],
      probe.get("dpi", ["none"])[0])
width, height = (int(v) for v in probe["client"][2:4])
want_width, want_height = DESIGN_WIDTH * dpi / 96, DESIGN_HEIGHT * dpi / 96
check(f"client area {want_width:g} x {want_height:g} screen pixels",
      abs(width - want_width) <= 1 and abs(height - want_height) <= 1, f"{width} x {height}")
if form is None:
    check("the layout report names the window", False)
    sys.exit(1)
check(f"laid out at {DESIGN_WIDTH} x {DESIGN_HEIGHT}, scaled by {dpi / 96:g}",
      (form["width"], form["height"]) == (DESIGN_WIDTH, DESIGN_HEIGHT) and
      abs(form["ratio"] - dpi / 96) < 0.01,
      f"{form['width']} x {form['height']}, scaled by {form['ratio']:g}")

labels = [c for c in controls if c["kind"] == "QLabel" and c["text"]]
check("labels with text", len(labels) >= 6, str(len(labels)))


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


print(f"  {'label':<14} {'left':>5} {'top':>4} {'width':>5} {'height':>6}  {'needs':>7}  "
      "font, text (96-dpi pixels)")
for label in labels:
    left, top, w, h = label["rect"]
    print(f"  {label['name']:<14} {left:5} {top:4} {w:5} {h:6}  {label['needs'][0]:3}x"
          f"{label['needs'][1]:<3}  {label['font']}, {label['text']}")
for label in labels:
    left, top, w, h = label["rect"]
    fits = w >= label["needs"][0] and h >= label["needs"][1]
    inside = left >= 0 and top >= 0 and left + w <= form["width"] and top + h <= form["height"]
    # An empty label paints nothing, so it cuts nothing.
    neighbours = [c["name"] for c in controls
                  if c is not label and not (c["kind"] == "QLabel" and not c["text"]) and
                  overlap(label["rect"], c["rect"])]
    problems = ([] if fits else ["smaller than its text"]) + \
        ([] if inside else ["outside the window"]) + \
        ([f"overlaps {', '.join(neighbours)}"] if neighbours else [])
    check(f"{label['name']} whole", not problems, "; ".join(problems))
sys.exit(1 if failed else 0)
