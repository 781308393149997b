#!/usr/bin/env python3
"""Runs every example report the documents show, so the documents cannot
drift from the program.

An example report is a fenced block whose info string starts with "report":

    ```report picture=text-default crop=0.5,0.5,3,1
    Font^Arial^0^14
    Text^Total^1^1
    ```

Each one is drawn with `tessera render` (and made into a PDF with
`tessera pdf`) and must succeed without a message. A block that names a
picture is compared with docs/images/NAME.png, the picture of the block's crop
box (inches from the page's top-left: x, y, width, height) at 96 pixels per
inch; --write makes those pictures anew instead (scripts/doc-pictures). A
block that also says "overlay=pdf" pictures the screen and the PDF (drawn
by poppler at 96 pixels per inch) on one another: ink of the screen alone
red, of the PDF alone blue, of both black.

URLs under http://reports.example/ reach a loopback server of this script's
own, which serves the bundled examples' pictures under pictures/ and a
one-page attachment at attachments/terms.pdf, and a two-page report at
invoice. A fenced block "script" is a `tessera script` that must run
without a failing line.

usage: report_examples.py TESSERA SOURCE_DIR [--write] [FILE.md ...]
"""

import functools
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

from PIL import Image, ImageChops

DPI = 96
# Pixels that may differ between the committed picture and a new drawing:
# anti-aliased edges move with font and library versions, shapes must not.
MOST_CHANGED = 0.02

FENCE = re.compile(r"^```(?P<kind>report|script)(?P<info>[^\n]*)\n(?P<body>.*?)^```", re.M | re.S)


def examples(path):
    text = open(path, encoding="utf-8").read()
    for match in FENCE.finditer(text):
        line = text.count("\n", 0, match.start()) + 1
        info = dict(item.split("=", 1) for item in match.group("info").split() if "=" in item)
        # A block with a picture shows it right below itself.
        info["shown"] = text[match.end():match.end() + 200].lstrip().startswith(
            "![") and ("images/%s.png)" % info.get("picture", "")) in text[match.end():match.end() + 200]
        yield line, match.group("kind"), info, match.group("body")


def crop_box(info):
    x, y, w, h = (float(v) for v in info.get("crop", "0,0,8.5,11").split(","))
    return tuple(round(v * DPI) for v in (x, y, x + w, y + h))


def run(tessera, args, env, cwd):
    return subprocess.run([tessera] + args, env=env, cwd=cwd, capture_output=True, text=True, timeout=120)


def overlay(screen, pdf):
    """Screen ink alone red, PDF ink alone blue, ink of both black."""
    a = screen.convert("L").point(lambda v: 255 if v < 192 else 0)
    b = pdf.convert("L").point(lambda v: 255 if v < 192 else 0)
    both = ImageChops.multiply(a, b)
    only_a = ImageChops.subtract(a, both)
    only_b = ImageChops.subtract(b, both)
    white = Image.new("L", a.size, 255)
    red = ImageChops.subtract(white, ImageChops.add(only_b, both))
    blue = ImageChops.subtract(white, ImageChops.add(only_a, both))
    green = ImageChops.subtract(white, ImageChops.add(ImageChops.add(only_a, only_b), both))
    return Image.merge("RGB", (red, green, blue))


def changed_fraction(a, b):
    if a.size != b.size:
        return 1.0
    diff = ImageChops.difference(a.convert("RGB"), b.convert("RGB")).convert("L")
    changed = sum(1 for v in diff.getdata() if v > 48)
    return changed / float(a.size[0] * a.size[1])


SERVER_NAME = "http://reports.example/"


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def start_server(tessera, source, folder, env):
    shutil.copytree(os.path.join(source, "examples", "pictures"), os.path.join(folder, "pictures"))
    os.makedirs(os.path.join(folder, "attachments"))
    terms = os.path.join(folder, "terms.txt")
    with open(terms, "w", newline="\r\n") as f:
        f.write("Font^Arial^1^14\nText^Terms of payment: 30 days^1^1\n")
    r = run(tessera, ["pdf", terms, "--output", os.path.join(folder, "attachments", "terms.pdf")], env, folder)
    if r.returncode != 0:
        raise SystemExit("cannot make the attachment: " + r.stderr)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=folder))
    with open(os.path.join(folder, "invoice"), "w", newline="\r\n") as f:
        f.write("Font^Arial^1^14\nText^Invoice^1^1\nPageBreak\nText^Page two^1^1\n")
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


def main(argv):
    write = "--write" in argv
    argv = [a for a in argv if a != "--write"]
    tessera, source = argv[1], argv[2]
    files = argv[3:] or [os.path.join(source, "README.md")] + sorted(
        os.path.join(source, "docs", f) for f in os.listdir(os.path.join(source, "docs")) if f.endswith(".md"))
    images = os.path.join(source, "docs", "images")

    env = dict(os.environ)
    env.pop("TESSERA_SCREEN_DPI", None)
    failures = 0
    count = 0
    with tempfile.TemporaryDirectory(prefix="tessera-docs-") as work:
        server, base = start_server(tessera, source, os.path.join(work, "served"), env)
        for path in files:
            for line, kind, info, body in examples(path):
                count += 1
                where = "%s:%d" % (os.path.relpath(path, source), line)
                report = os.path.join(work, "example.txt")
                # The documents show LF lines; reports from servers use CR LF: both must work.
                with open(report, "w", encoding="utf-8", newline="\r\n") as f:
                    f.write(body.replace(SERVER_NAME, base))
                png = os.path.join(work, "example.png")
                pdf = os.path.join(work, "example.pdf")
                problems = []
                if kind == "script":
                    r = run(tessera, ["script", report], env, work)
                    if r.returncode != 0 or "failed" in r.stdout or r.stderr.strip():
                        problems.append("script: status %d: %s%s" % (r.returncode, r.stdout.strip(), r.stderr.strip()))
                for args in (["render", report, "--output", png], ["pdf", report, "--output", pdf]) if kind == "report" else ():
                    r = run(tessera, args, env, work)
                    if r.returncode != 0 or r.stderr.strip() or (r.stdout.strip() and "[" in r.stdout):
                        problems.append("%s: status %d: %s%s" % (args[0], r.returncode, r.stderr.strip(), r.stdout.strip()))
                if kind == "report" and not problems:
                    # The documents show LF lines: a report saved from them works as it stands.
                    lf = os.path.join(work, "example-lf.txt")
                    with open(lf, "w", encoding="utf-8", newline="\n") as f:
                        f.write(body.replace(SERVER_NAME, base))
                    counts = [run(tessera, ["pages", r], env, work).stdout.strip() for r in (report, lf)]
                    if counts[0] != counts[1] or not counts[0]:
                        problems.append("pages with CR LF lines: %s, with LF lines: %s" % tuple(counts))
                if "picture" in info and not info["shown"]:
                    problems.append("the picture images/%s.png is not shown below the report" % info["picture"])
                if not problems and "picture" in info:
                    drawn = Image.open(png).crop(crop_box(info))
                    if info.get("overlay") == "pdf":
                        raster = os.path.join(work, "example-pdf")
                        subprocess.run(["pdftoppm", "-r", str(DPI), "-singlefile", "-png", pdf, raster], check=True)
                        drawn = overlay(drawn, Image.open(raster + ".png").crop(crop_box(info)))
                    target = os.path.join(images, info["picture"] + ".png")
                    if write:
                        drawn.convert("P", palette=Image.ADAPTIVE, colors=64).save(target, optimize=True)
                    elif not os.path.exists(target):
                        problems.append("no picture %s (make it with scripts/doc-pictures)" % target)
                    else:
                        fraction = changed_fraction(drawn, Image.open(target))
                        if fraction > MOST_CHANGED:
                            problems.append("draws %.1f%% of the pixels of %s otherwise (scripts/doc-pictures makes it anew)"
                                            % (100 * fraction, os.path.relpath(target, source)))
                for p in problems:
                    print("%s: %s" % (where, p))
                failures += bool(problems)
        server.shutdown()
    print("%d passed, %d failed" % (count - failures, failures))
    return 1 if failures or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
