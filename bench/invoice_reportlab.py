#!/usr/bin/env python3
"""The PDF benchmark's invoice report drawn with ReportLab, for comparison.

Reads the report text (CR LF lines, "^" fields), draws its text and shapes
on US Letter pages in the same metric-compatible TrueType faces the control
embeds, its pictures from one local file (ReportLab stores it once), and its
symbols from a side file the benchmark wrote: for each Code 39 symbol its
elements ("S" narrow, "L" wide, bar first), for each PDF417 symbol its
modules, drawn as one path of bars and as one image of the modules. Writes
the processor seconds the drawing and writing took (the interpreter's
start-up not included).

usage: invoice_reportlab.py REPORT.txt OUT.pdf SECONDS.txt [LOGO.png SYMBOLS.txt]
"""
import sys
import time

from PIL import Image

from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.lib.utils import ImageReader
from reportlab.pdfgen import canvas

FONTS = {
    False: ("LiberationSans", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"),
    True: ("LiberationSans-Bold", "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"),
}
# The cell height over the em of Liberation Sans (its Windows ascent + descent).
CELL_PER_EM = (1854 + 434) / 2048
DESCENT_PER_EM = 434 / 2048


def read_symbols(path):
    symbols = []
    if path is None:
        return symbols
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts[0] == "B":
                symbols.append(parts[1])
            else:
                columns, rows = int(parts[1]), int(parts[2])
                symbols.append((columns, rows, bytes(0 if c == "1" else 255 for c in parts[3])))
    return symbols


def main(report_path, out_path, seconds_path, logo_path=None, symbols_path=None):
    with open(report_path, "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    symbols = read_symbols(symbols_path)
    next_symbol = 0
    for name, path in FONTS.values():
        pdfmetrics.registerFont(TTFont(name, path))

    start = time.process_time()
    height = 11 * 72
    c = canvas.Canvas(out_path, pagesize=(8.5 * 72, height))
    face, size, colour = FONTS[False][0], 10.0, (0, 0, 0)

    def y(inches):
        return height - inches * 72

    for line in lines:
        f = line.split("^")
        word = f[0]
        if word == "PageBreak":
            c.showPage()
        elif word == "Font":
            face = FONTS[f[2] == "1"][0]
            size = float(f[3]) / CELL_PER_EM
        elif word == "Color":
            colour = tuple(int(v) / 255 for v in f[1:4])
        elif word == "Text":
            c.setFillColorRGB(*colour)
            c.setFont(face, size)
            align = f[4] if len(f) > 4 else "0"
            draw = c.drawRightString if align == "10" else c.drawString
            draw(float(f[2]) * 72, y(float(f[3])) + size * DESCENT_PER_EM, f[1])
        elif word == "Image" and logo_path:
            v = [float(x) for x in f[2:6]]
            c.drawImage(logo_path, v[0] * 72, y(v[1] + v[3]), v[2] * 72, v[3] * 72)
        elif word == "BarCode" and symbols:
            pattern = symbols[next_symbol]
            next_symbol += 1
            x0, top, total = float(f[2]) * 72, float(f[3]) * 72, float(f[5]) * 72
            bars = total - size * CELL_PER_EM - 3 * 72 / 1200
            width = sum(2 if e == "L" else 1 for e in pattern)
            c.setFillColorRGB(1, 1, 1)
            c.rect(x0, height - top - bars, width, bars, stroke=0, fill=1)
            p = c.beginPath()
            x = x0
            for i, e in enumerate(pattern):
                w = 2 if e == "L" else 1
                if i % 2 == 0:
                    p.rect(x, height - top - bars, w, bars)
                x += w
            c.setFillColorRGB(0, 0, 0)
            c.drawPath(p, stroke=0, fill=1)
            c.setFillColorRGB(*colour)
            c.setFont(face, size)
            caption_top = height - top - bars - 3 * 72 / 1200
            c.drawCentredString(x0 + width / 2, caption_top - size * (CELL_PER_EM - DESCENT_PER_EM), f[1])
        elif word == "2D" and symbols:
            columns, rows, pixels = symbols[next_symbol]
            next_symbol += 1
            v = [float(x) for x in f[1:5]]
            c.setFillColorRGB(*colour)
            c.setFont(face, size)
            c.drawString(v[0] * 72, y(v[1] - 0.03) + size * DESCENT_PER_EM, f[10])
            image = Image.frombytes("L", (columns, rows), pixels)
            c.drawImage(ImageReader(image), v[0] * 72, y(v[1] + v[3]), v[2] * 72, v[3] * 72)
        elif word in ("FillRect", "Rect", "RoundRect", "FillRoundRect", "Line"):
            v = [float(x) for x in f[1:]]
            if word == "Line":
                c.setStrokeColorRGB(v[4] / 255, v[5] / 255, v[6] / 255)
                c.line(v[0] * 72, y(v[1]), v[2] * 72, y(v[3]))
            elif word in ("FillRect", "Rect"):
                fill = word == "FillRect"
                rgb = (v[4] / 255, v[5] / 255, v[6] / 255)
                c.setFillColorRGB(*rgb) if fill else c.setStrokeColorRGB(*rgb)
                c.rect(v[0] * 72, y(v[1] + v[3]), v[2] * 72, v[3] * 72, stroke=int(not fill), fill=int(fill))
            else:
                fill = word == "FillRoundRect"
                rgb = (v[6] / 255, v[7] / 255, v[8] / 255)
                c.setFillColorRGB(*rgb) if fill else c.setStrokeColorRGB(*rgb)
                c.roundRect(v[0] * 72, y(v[1] + v[3]), v[2] * 72, v[3] * 72, v[4] * 72,
                            stroke=int(not fill), fill=int(fill))
    c.save()
    elapsed = time.process_time() - start
    with open(seconds_path, "w") as f:
        f.write("%.6f\n" % elapsed)


if __name__ == "__main__":
    main(*sys.argv[1:6])
