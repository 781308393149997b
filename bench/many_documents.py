#!/usr/bin/env python3
"""Many small documents in one Python process: the Tessera module beside
ReportLab (fonts embedded), the same invoices as many_documents_bench.cpp.
Prints milliseconds per document (wall clock and processor) for each.

usage: PYTHONPATH=python python3 bench/many_documents.py [COUNT]
"""
import sys
import time

import tessera
from reportlab.graphics.barcode import code39
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONTS = {
    "LiberationSans-Bold": "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "LiberationMono": "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
    "LiberationSans": "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
}


def invoice(n, pages):
    text = (f"Font^Arial^1^16\r\nColor^0^0^0\r\nText^Invoice {10000 + n}^1^1\r\nLine^1^1.3^7.5^1.3^0^0^0\r\n"
            f"Font^Courier New^0^10\r\nText^Customer {n}^1^1.6\r\nText^Total {n % 997}.50^5^1.6\r\n"
            f"BarCode^INV{10000 + n}^1^2.2^0^0.6\r\n")
    for page in range(2, pages + 1):
        text += f"PageBreak\r\nFont^Arial^0^10\r\nText^Terms, page {page}^1^1\r\n"
    return text


def reportlab_invoice(n, pages):
    import io
    out = io.BytesIO()
    c = canvas.Canvas(out, pagesize=(612, 792))
    c.setFont("LiberationSans-Bold", 16)
    c.drawString(72, 792 - 72 - 16, f"Invoice {10000 + n}")
    c.line(72, 792 - 1.3 * 72, 7.5 * 72, 792 - 1.3 * 72)
    c.setFont("LiberationMono", 10)
    c.drawString(72, 792 - 1.6 * 72 - 10, f"Customer {n}")
    c.drawString(5 * 72, 792 - 1.6 * 72 - 10, f"Total {n % 997}.50")
    code39.Standard39(f"INV{10000 + n}", barHeight=0.6 * 72, checksum=0).drawOn(c, 72, 792 - 2.8 * 72)
    for page in range(2, pages + 1):
        c.showPage()
        c.setFont("LiberationSans", 10)
        c.drawString(72, 792 - 72 - 10, f"Terms, page {page}")
    c.save()
    return out.getvalue()


def measure(name, make, count):
    wall, cpu = time.perf_counter(), time.process_time()
    for n in range(count):
        make(n)
    wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
    print(f"{name:32s} {1000 * wall / count:7.2f} ms/doc wall  {1000 * cpu / count:7.2f} ms/doc cpu  "
          f"{count / wall:8.1f} docs/s")


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    for name, path in FONTS.items():
        pdfmetrics.registerFont(TTFont(name, path))
    for pages in (1, 2):
        # Alternating, so a shared machine's load falls on both alike.
        for _ in range(2):
            measure(f"tessera module, {pages} page(s)", lambda n: tessera.pdf(invoice(n, pages)), count)
            measure(f"ReportLab, {pages} page(s)", lambda n: reportlab_invoice(n, pages), count)


if __name__ == "__main__":
    main()
