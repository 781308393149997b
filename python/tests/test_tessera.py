"""The Python module as its users call it: real PDFs read back with poppler,
PNG headers, errors with their lines, per-report settings, a loopback
server for URL reports, and the examples of docs/library.md run as written."""

from __future__ import annotations

import http.server
import os
import pathlib
import re
import struct
import subprocess
import threading

import pytest

import tessera

INVOICE = (
    "Font^Arial^1^16\r\nColor^0^0^0\r\nText^Invoice 1042^1^1\r\nLine^1^1.3^7.5^1.3^0^0^0\r\n"
    "Font^Courier New^0^10\r\nText^Total 12.50^1^2\r\nPageBreak\r\nText^Terms^1^1\r\n"
)
SOURCE = pathlib.Path(__file__).resolve().parents[2]


def pdf_info(data: bytes, tmp_path: pathlib.Path) -> tuple[str, str]:
    file = tmp_path / "out.pdf"
    file.write_bytes(data)
    info = subprocess.run(["pdfinfo", str(file)], capture_output=True, text=True, check=True).stdout
    text = subprocess.run(["pdftotext", str(file), "-"], capture_output=True, text=True, check=True).stdout
    return info, text


def png_size(data: bytes) -> tuple[int, int]:
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", data[16:24])


@pytest.fixture
def server():
    """A loopback HTTP server answering /report with the invoice and
    anything else with 404."""

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):  # noqa: N802 - the name http.server calls
            body = INVOICE.encode() if self.path.startswith("/report") else b"<html>gone</html>"
            self.send_response(200 if self.path.startswith("/report") else 404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *_):
            pass

    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    thread = threading.Thread(target=httpd.serve_forever, daemon=True)
    thread.start()
    yield f"http://127.0.0.1:{httpd.server_address[1]}"
    httpd.shutdown()
    httpd.server_close()


def test_text_bytes_and_file_give_the_same_report(tmp_path):
    file = tmp_path / "march.txt"
    file.write_text(INVOICE)
    for report in (INVOICE, INVOICE.encode(), file):
        assert tessera.pages(report) == 2
    info, text = pdf_info(tessera.pdf(file, author="Billing"), tmp_path)
    assert re.search(r"^Title:\s+march.txt$", info, re.M)
    assert re.search(r"^Author:\s+Billing$", info, re.M)
    assert "Invoice 1042" in text and "Terms" in text


def test_pdf_options(tmp_path):
    info, text = pdf_info(tessera.pdf(INVOICE, pages="2", paper="a4", title="Terms only"), tmp_path)
    assert re.search(r"^Pages:\s+1$", info, re.M)
    assert "(A4)" in info
    assert re.search(r"^Title:\s+Terms only$", info, re.M)
    assert "Terms" in text and "Invoice" not in text


def test_render_sizes_and_settings():
    assert png_size(tessera.render(INVOICE)) == (816, 1056)
    assert png_size(tessera.render(INVOICE, page=2, dpi=48)) == (408, 528)
    # A setting for one report alone; the next report has the usual ones.
    assert png_size(tessera.render(INVOICE, settings={"TESSERA_PDF_PAPER": "a4", "TESSERA_SCREEN_DPI": "24"}, dpi=0)) == (204, 264)
    assert png_size(tessera.render(INVOICE)) == (816, 1056)


@pytest.mark.parametrize(
    "call, number, line, word, field, text",
    [
        (lambda: tessera.render("Text^ok^1^1\r\nText^bad^one^1\r\n"), 13, 2, "Text", 2, "Type mismatch"),
        (lambda: tessera.pdf("Text^ok^1^1\r\nText^bad^one^1\r\n"), 13, 2, "Text", 2, "Type mismatch"),
        (lambda: tessera.render(INVOICE, page=3), 9, 0, "", -1, "page 3 does not exist"),
        (lambda: tessera.pdf(INVOICE, paper="napkin"), 5, 0, "", -1, 'paper: "napkin" is not a paper size'),
        (lambda: tessera.pages(INVOICE, settings={"TESSERA_SCREEN_DPI": "0"}), 5, 0, "", -1,
         'TESSERA_SCREEN_DPI: "0" is out of range, expected 1 to 2978'),
        (lambda: tessera.pages(pathlib.Path("/nonexistent/report.txt")), 53, 0, "", -1, "File not found"),
        (lambda: tessera.render("Image^logo.png^1^1^1^1\r\n"), None, 1, "Image", -1, ""),
    ],
)
def test_failures_raise_report_error(call, number, line, word, field, text):
    with pytest.raises(tessera.ReportError) as raised:
        call()
    error = raised.value
    if number is not None:
        assert error.number == number
    assert (error.line, error.word, error.field) == (line, word, field)
    assert text in error.text


def test_url_reports(server, tmp_path):
    assert tessera.pages(url=server + "/report") == 2
    _, text = pdf_info(tessera.pdf(url=server + "/report"), tmp_path)
    assert "Invoice 1042" in text
    with pytest.raises(tessera.ReportError) as raised:
        tessera.pdf(url=server + "/missing")
    assert raised.value.number == 53 and "HTTP 404" in raised.value.text
    with pytest.raises(TypeError):
        tessera.pdf(url=server + "/report", base=tmp_path)


def test_base_names_the_picture_folder(tmp_path):
    (tmp_path / "logo.png").write_bytes(tessera.render("FillRect^0^0^8.5^11^0^128^0\r\n", dpi=10))
    report = "Image^logo.png^1^1^2^2\r\n"
    assert tessera.render(report, base=tmp_path)
    file = tmp_path / "elsewhere" / "r.txt"
    file.parent.mkdir()
    file.write_text(report)
    with pytest.raises(tessera.ReportError):
        tessera.render(file)
    assert tessera.render(file, base=tmp_path)


def test_check_findings():
    findings = tessera.check("Text^x^1^1\r\nText^y^one^1\r\n")
    assert [(f.line, f.is_error) for f in findings] == [(2, True)]
    assert tessera.check(INVOICE) == []


def test_document_is_reused():
    with tessera.Document(INVOICE) as document:
        assert document.pages == 2
        assert document.pdf().startswith(b"%PDF-")
        assert document.render(2)[:4] == b"\x89PNG"


def test_documentation_examples(tmp_path, monkeypatch):
    """Every ```python block of docs/library.md runs as written, in a
    scratch folder."""
    guide = (SOURCE / "docs" / "library.md").read_text()
    blocks = re.findall(r"```python\n(.*?)```", guide, re.S)
    assert blocks
    monkeypatch.chdir(tmp_path)
    (tmp_path / "invoice.txt").write_text(INVOICE)
    for block in blocks:
        exec(compile(block, "docs/library.md", "exec"), {"__name__": "docs"})  # noqa: S102 - our own guide
