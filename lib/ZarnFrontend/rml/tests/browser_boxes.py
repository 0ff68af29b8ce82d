#!/usr/bin/env python3
"""Prints the border boxes headless Chromium gives for every case of conformance_test.cpp,
beside the boxes the table expects, and the boxes as a table line to paste into a new case (whose
boxes may be given as kAny until then). The page's script writes getBoundingClientRect() of every
element with an id into the DOM, which --dump-dom prints. A developer tool, not part of the test
run; words pick the cases whose names hold them (all when none is given):
    python3 lib/ZarnFrontend/rml/tests/browser_boxes.py [--chromium=PATH] [WORD ...]"""
import json, math, os, re, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"


def c_strings(text):
    """Joins adjacent C++ string literals ("..." and R"(...)")."""
    out = []
    for m in re.finditer(r'R"\((.*?)\)"|"((?:[^"\\]|\\.)*)"', text, re.S):
        out.append(m.group(1) if m.group(1) is not None else m.group(2).encode().decode("unicode_escape"))
    return out


def cases(source):
    body = source[source.index("const std::vector<rmltest::LayoutCase>& cases()"):]
    found = []
    for m in re.finditer(r'\{((?:"(?:[^"\\]|\\.)*"\s*)+),\s*((?:"(?:[^"\\]|\\.)*"\s*)+),\s*(R"\(.*?\)"),\s*(?://[^\n]*\n\s*)*\{(\{.*?\})\}\}',
                         body, re.S):
        name = "".join(c_strings(m.group(1)))
        css = "".join(c_strings(m.group(2)))
        rml = c_strings(m.group(3))[0]
        boxes = []
        for b in re.finditer(r'\{"([^"]+)",([^}]*)\}', m.group(4)):
            vals = []
            for v in b.group(2).split(",")[1:] if b.group(2).startswith(",") else b.group(2).split(","):
                v = v.strip()
                if not v:
                    continue
                vals.append(None if v == "kAny" else v)
            boxes.append((b.group(1), vals))
        found.append((name, css, rml, boxes))
    return found


def html_of(css, rml):
    rml = re.sub(r"<(\w+)([^<>]*?)/>", lambda m: m.group(0) if m.group(1) in ("br", "img") else
                 "<%s%s></%s>" % (m.group(1), m.group(2), m.group(1)), rml)
    # The toolkit's document element is the root: what a sheet gives "body" the browser's root needs too
    # (a rem, say), all but the box's edges: the browser's root stands around the body, and margins
    # do not collapse through it.
    css = re.sub(r"(^|[ }])body\s*\{", r"\1html, body {", css)
    return """<!doctype html><html><head><style>
@font-face { font-family: 'Inter Variable'; src: url(file://%s); }
html { margin: 0; padding: 0; }
body { margin: 0; width: 800px; font: 12px 'Inter Variable'; }
span, p { margin: 0; }
* { transform: none !important; }  /* layout boxes: a transform changes none */
%s
html { margin: 0 !important; padding: 0 !important; border: none !important; }
</style></head><body>%s<script>
document.fonts.ready.then(() => {
  const r = {};
  for (const e of document.querySelectorAll('[id]')) {
    const b = e.getBoundingClientRect();
    r[e.id] = [b.x, b.y, b.width, b.height];
  }
  document.title = 'BOXES' + JSON.stringify(r);
  const pre = document.createElement('pre'); pre.id = '__out'; pre.textContent = 'BOXES' + JSON.stringify(r);
  document.documentElement.appendChild(pre);
});
</script></body></html>""" % (FONT, css, rml)


def cpp_number(v):
    v = round(v, 3)
    if v == int(v):
        return str(int(v))
    return repr(v) + "f"


def main():
    chromium = "chromium"
    words = []
    for a in sys.argv[1:]:
        if a.startswith("--chromium="): chromium = a.split("=", 1)[1]
        else: words.append(a)
    src = open(os.path.join(HERE, "conformance_test.cpp")).read()
    base = "div { display: block; } "
    for name, css, rml, boxes in cases(src):
        if words and not any(w in name for w in words):
            continue
        with tempfile.NamedTemporaryFile("w", suffix=".html", delete=False) as f:
            f.write(html_of(base + css, rml))
        out = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--virtual-time-budget=3000",
                              "--dump-dom", "file://" + f.name], capture_output=True, text=True).stdout
        os.unlink(f.name)
        m = re.search(r"BOXES(\{.*?\})</pre>", out)
        got = json.loads(m.group(1)) if m else {}
        print("==", name)
        for id_, want in boxes:
            g = got.get(id_)
            def num(v):
                try:
                    return float(eval(v.replace("f", ""), {}))
                except Exception:
                    return None
            w = [None if v is None else num(v) for v in want]
            bad = g is None or any(x is not None and abs(x - y) > 0.05 for x, y in zip(w, g))
            print("  %-6s %s  chromium %s  table %s" % (id_, "DIFF" if bad else "ok  ",
                  None if g is None else [round(v, 3) for v in g], w))
        print("  {" + ", ".join('{"%s", %s}' % (id_, ", ".join(cpp_number(v) for v in got[id_]))
                                for id_, _ in boxes if id_ in got) + "}")


if __name__ == "__main__":
    main()
