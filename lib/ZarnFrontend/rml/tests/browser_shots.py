#!/usr/bin/env python3
"""Takes the browser's pictures of the painting documents in browser/ (NAME.rml -> NAME.png,
640x480) with Debian's headless Chromium and the Inter font. Run once when a document changes,
look at the pictures, and commit them; the tests compare the toolkit's painters with them and
never need the browser. Names pick documents (all when none is given):
    python3 lib/ZarnFrontend/rml/tests/browser_shots.py [--chromium=PATH] [NAME ...]"""
import glob, os, re, subprocess, sys, tempfile

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "browser")
FONT = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"
W, H = 640, 480


def html_of(rml):
    """The document as HTML: the toolkit's body is its root element, so the browser's html
    element gets no margin and the same background."""
    body = re.search(r"<body[^>]*>", rml)
    html = rml.replace("<rml>", "<!doctype html><html>").replace("</rml>", "</html>")
    head = ("<style>@font-face { font-family: 'Inter Variable'; src: url(file://%s); }\n"
            "html { margin: 0; padding: 0; overflow: hidden; }</style>" % FONT)
    return html.replace("<head>", "<head>" + head, 1)


def main():
    chromium = "chromium"
    names = []
    for a in sys.argv[1:]:
        if a.startswith("--chromium="): chromium = a.split("=", 1)[1]
        else: names.append(a)
    paths = [os.path.join(HERE, n + ".rml") for n in names] or sorted(glob.glob(os.path.join(HERE, "*.rml")))
    for path in paths:
        rml = open(path).read()
        with tempfile.NamedTemporaryFile("w", suffix=".html", delete=False) as f:
            f.write(html_of(rml))
        out = path[:-4] + ".png"
        subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                        "--force-color-profile=srgb", "--force-device-scale-factor=1",
                        "--window-size=%d,%d" % (W, H), "--virtual-time-budget=3000",
                        "--screenshot=" + out, "file://" + f.name], check=True, capture_output=True)
        os.unlink(f.name)
        print(out)


main()
