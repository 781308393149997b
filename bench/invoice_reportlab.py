#!/usr/bin/env python3
"""The PDF benchmark's invoice report drawn with ReportLab, for comparison.

Reads the report text (CR LF lines, "^" fields), draws its text and shapes
on US Letter pages in the same metric-compatible TrueType faces the control
embeds, and writes the processor seconds the drawing and writing took (the
interpreter's start-up not included).

usage: invoice_reportlab.py REPORT.txt OUT.pdf SECONDS.txt
"""
import sys
import time

from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONTS = {
    False: ("LiberationSans", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"),
    True: ("LiberationSans-Bold", "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"),
}
# The cell height over the em of Liberation Sans (its Windows ascent + descent).
CELL_PER_EM = (1854 + 434) / 2048
DESCENT_PER_EM = 434 / 2048


def main(report_path, out_path, seconds_path):
    with open(report_path, "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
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
            c.drawString(float(f[2]) * 72, y(float(f[3])) + size * DESCENT_PER_EM, f[1])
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
    main(*sys.argv[1:4])
