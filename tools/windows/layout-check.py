"""Checks what window-probe.exe reported of the program's window at one scaling: the dots per
inch asked for, a client area of the design's 916 x 569 pixels scaled to them (to a pixel), and
every label's text whole: inside the client area and clear of every other control, so that no
neighbour paints over it. Prints a report; exits 1 when an expectation fails.
Usage: layout-check.py PROBE_OUTPUT DPI"""
import sys

DESIGN_WIDTH, DESIGN_HEIGHT = 916, 569
TEXT = 50020  # UI Automation's control type of a label

probe, dpi = sys.argv[1], int(sys.argv[2])
lines = [line.rstrip("\n").split("\t") for line in open(probe, encoding="utf-8")]
values = {fields[0]: fields[1:] for fields in lines if fields[0] != "element"}
elements = []
for fields in lines:
    if fields[0] == "element":
        depth, kind, name_id = int(fields[1]), int(fields[2]), fields[3]
        left, top, width, height = (int(float(v)) for v in fields[4:8])
        elements.append({"depth": depth, "kind": kind, "id": name_id.rsplit(".", 1)[-1],
                         "rect": (left, top, width, height), "text": fields[8]})

failed = False


def check(description, good, detail=""):
    global failed
    print(f"  {'ok' if good else 'FAILED'}: {description}{f' ({detail})' if detail else ''}")
    failed = failed or not good


check("shown at the dots per inch asked for", values.get("dpi") == [str(dpi)],
      f"{values.get('dpi', ['none'])[0]}")
client_left, client_top, client_width, client_height = (int(v) for v in values["client"])
want_width, want_height = DESIGN_WIDTH * dpi / 96, DESIGN_HEIGHT * dpi / 96
check(f"client area {want_width:g} x {want_height:g}",
      abs(client_width - want_width) <= 1 and abs(client_height - want_height) <= 1,
      f"{client_width} x {client_height}")

# The window's own controls: the children of the window element.
controls = [e for e in elements if e["depth"] == 1 and e["rect"][2] > 0 and e["rect"][3] > 0]
labels = [e for e in controls if e["kind"] == TEXT and e["text"]]
check("labels seen through UI Automation", len(labels) >= 6, f"{len(labels)}")


def overlap(a, b):
    return (a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and
            b[1] < a[1] + a[3])


print(f"  {'label':<16} {'left':>5} {'top':>5} {'width':>5} {'height':>6}  text")
for label in labels:
    left, top, width, height = label["rect"]
    print(f"  {label['id']:<16} {left - client_left:5} {top - client_top:5} {width:5} {height:6}  "
          f"{label['text']}")
for label in labels:
    left, top, width, height = label["rect"]
    inside = (left >= client_left and top >= client_top and
              left + width <= client_left + client_width and
              top + height <= client_top + client_height)
    # An empty label paints nothing, so it cuts nothing.
    neighbours = [c["id"] or c["text"] for c in controls
                  if c is not label and not (c["kind"] == TEXT and not c["text"]) and
                  overlap(label["rect"], c["rect"])]
    check(f"{label['id']} whole", inside and not neighbours,
          "outside the client area" if not inside else
          f"overlaps {', '.join(neighbours)}" if neighbours else "")
sys.exit(1 if failed else 0)
