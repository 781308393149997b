"""The Python module as its users call it: real PDFs read back with poppler,
PNG headers, errors with their lines, per-report settings, a loopback
server for URL reports, arguments refused rather than cut, a document
closed under other threads, interrupts during a call, and the examples of
docs/library.md run as written."""

from __future__ import annotations

import http.server
import os
import pathlib
import pickle
import re
import signal
import struct
import subprocess
import threading
import time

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
    """A loopback HTTP server answering /report with the invoice,
    /skipping.txt with a PDF report whose attachment is missing,
    /umlaut.txt with a UTF-8 report that says so, and anything else with
    404."""

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):  # noqa: N802 - the name http.server calls
            here = "http://127.0.0.1:%d" % self.server.server_address[1]
            routes = {
                "/report": (INVOICE.encode(), "application/octet-stream"),
                "/skipping.txt": (f"ToPDF\r\nText^Terms^1^1\r\nPDFReport^{here}/gone.pdf\r\n".encode(), "text/plain"),
                "/umlaut.txt": ("Text^x^1^1\r\nText^x^\u00c4x^1\r\n".encode(), "text/plain; charset=utf-8"),
            }
            found = next((route for path, route in routes.items() if self.path.startswith(path)), None)
            body, kind = found or (b"<html>gone</html>", "text/html")
            self.send_response(200 if found else 404)
            self.send_header("Content-Type", kind)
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
        (lambda: tessera.render("Text^ok^1^1\r\nText^bad^one^1\r\n"), 13, 2, "Text", 2, "^Type mismatch$"),
        (lambda: tessera.pdf("Text^ok^1^1\r\nText^bad^one^1\r\n"), 13, 2, "Text", 2, "^Type mismatch$"),
        (lambda: tessera.render(INVOICE, page=3), 9, 0, "", -1, "page 3 does not exist"),
        (lambda: tessera.pdf(INVOICE, pages="3"), 5, 0, "", -1, "^pages: page 3 does not exist: the report has 2 pages$"),
        (lambda: tessera.pdf(INVOICE, paper="napkin"), 5, 0, "", -1, 'paper: "napkin" is not a paper size'),
        (lambda: tessera.pages(INVOICE, settings={"TESSERA_SCREEN_DPI": "0"}), 5, 0, "", -1,
         'TESSERA_SCREEN_DPI: "0" is out of range, expected 1 to 2978'),
        (lambda: tessera.pages(pathlib.Path("/nonexistent/report.txt")), 53, 0, "", -1,
         "^File not found: /nonexistent/report.txt$"),
        (lambda: tessera.pages(INVOICE, base="/nonexistent"), 76, 0, "", -1,
         "^Path not found: base_dir /nonexistent: No such file or directory$"),
        (lambda: tessera.pages(INVOICE, base=pathlib.Path(__file__)), 76, 0, "", -1,
         f"^Path not found: base_dir {re.escape(__file__)}: it is not a folder$"),
        (lambda: tessera.pages(url="http://127.0.0.1:1/report.txt"), -2147012867, 0, "", -1,
         "^A connection with the server could not be established"),
    ],
)
def test_failures_raise_report_error(call, number, line, word, field, text):
    with pytest.raises(tessera.ReportError) as raised:
        call()
    error = raised.value
    assert error.number == number
    assert (error.line, error.word, error.field) == (line, word, field)
    assert re.search(text, error.text), error.text


def test_an_error_crosses_processes_whole():
    with pytest.raises(tessera.ReportError) as raised:
        tessera.pdf("Text^ok^1^1\r\nText^bad^one^1\r\n")
    copy = pickle.loads(pickle.dumps(raised.value))
    assert (copy.number, copy.text, copy.line, copy.word, copy.field, str(copy)) == (
        13, "Type mismatch", 2, "Text", 2, str(raised.value))


def test_a_text_report_reads_no_picture_without_base(tmp_path, monkeypatch):
    """The picture lies in the working folder, where a report reading
    pictures from anywhere would find it."""
    monkeypatch.chdir(tmp_path)
    (tmp_path / "logo.png").write_bytes(tessera.render("FillRect^0^0^8.5^11^0^128^0\r\n", dpi=10))
    with pytest.raises(tessera.ReportError) as raised:
        tessera.render("Text^x^1^1\r\nImage^logo.png^1^1^1^1\r\n")
    error = raised.value
    assert (error.number, error.line, error.word) == (53, 2, "Image")
    assert error.text == ("File not found: the picture logo.png is not an http or https URL, "
                          "and a report that did not come from a local file reads no local files")
    assert tessera.render("Text^x^1^1\r\nImage^logo.png^1^1^1^1\r\n", base=tmp_path)


@pytest.mark.parametrize(
    "call, kind, says",
    [
        (lambda: tessera.Document(), TypeError, "tessera: give a report or url=$"),
        (lambda: tessera.Document(INVOICE, url="http://127.0.0.1:1/r"), TypeError, "not both"),
        (lambda: tessera.pages(5), TypeError, "report must be str, bytes or os.PathLike, not int"),
        (lambda: tessera.pages(url="http://127.0.0.1:1/ok.txt\0http://evil/"), ValueError, "url holds a NUL"),
        (lambda: tessera.pages(INVOICE, settings={"TESSERA_SCREEN_DPI\0junk": "48"}), ValueError,
         "settings key holds a NUL"),
        (lambda: tessera.pages(INVOICE, settings={"TESSERA_SCREEN_DPI": "48\0junk"}), ValueError,
         "settings\\['TESSERA_SCREEN_DPI'\\] holds a NUL"),
        (lambda: tessera.pages(INVOICE, base="assets\0/etc"), ValueError, "base holds a NUL"),
        (lambda: tessera.pages(pathlib.Path("r.txt\0.png")), ValueError, "report holds a NUL"),
        (lambda: tessera.pdf(INVOICE, title="Public\0Secret"), ValueError, "title holds a NUL"),
        (lambda: tessera.pdf(INVOICE, pages="1\0-2"), ValueError, "pages holds a NUL"),
        (lambda: tessera.pdf(INVOICE, paper=4), TypeError, "paper must be a str, not int"),
        (lambda: tessera.render(INVOICE, page=2 ** 32 + 2, dpi=48), ValueError, "page 4294967298 is out of range"),
        (lambda: tessera.render(INVOICE, page=2, dpi=2 ** 32 + 48), ValueError, "dpi 4294967344 is out of range"),
        (lambda: tessera.render(INVOICE, page=1.0), TypeError, "page must be an int, not float"),
        (lambda: tessera.print(INVOICE, "Office", copies=2 ** 32 + 1), ValueError, "copies 4294967297 is out of range"),
        (lambda: tessera.print(INVOICE, "Off\0ice"), ValueError, "queue holds a NUL"),
        (lambda: tessera.print(INVOICE, "Office", options="media=A4"), TypeError, "options must be a sequence"),
        (lambda: tessera.print(INVOICE, "Office", options=["media=A4\0x"]), ValueError, "options holds a NUL"),
    ],
)
def test_arguments_are_refused_not_cut(call, kind, says):
    with pytest.raises(kind, match=says):
        call()


def test_a_file_name_given_as_text_is_refused(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "invoice.txt").write_text(INVOICE)
    with pytest.raises(ValueError, match=re.escape("pass pathlib.Path('invoice.txt') to read the file")):
        tessera.pdf("invoice.txt")
    # A one-line report that is no file's name is drawn as it is.
    assert tessera.pages("PageBreak") == 2


def test_a_closed_document_refuses_calls():
    document = tessera.Document(INVOICE)
    document.close()
    for call in (lambda: document.pages, document.render, document.pdf, document.check, lambda: document.print("Office")):
        with pytest.raises(tessera.ReportError, match="^Error 5: Invalid procedure call or argument: the document is closed$"):
            call()
    document.close()


def test_close_races_calls_from_other_threads():
    """Each call gets its whole result or is told the document is closed."""
    expected = tessera.render(INVOICE, 2, 24)
    outcomes = []
    for _ in range(20):
        document = tessera.Document(INVOICE)
        start = threading.Barrier(4)

        def use(document=document, start=start):
            start.wait()
            try:
                outcomes.append(document.render(2, 24))
            except tessera.ReportError as error:
                outcomes.append(error)

        def close(document=document, start=start):
            start.wait()
            document.close()

        threads = [threading.Thread(target=use) for _ in range(3)] + [threading.Thread(target=close)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    assert len(outcomes) == 60
    for outcome in outcomes:
        assert outcome == expected or (isinstance(outcome, tessera.ReportError) and outcome.text.endswith("the document is closed"))


class Interrupted(Exception):
    pass


LONG_REPORT = "".join(f"Text^Line {n} of a long report^1^{1 + n % 9}\r\n" + ("PageBreak\r\n" if n % 9 == 8 else "")
                      for n in range(900))


@pytest.mark.parametrize("make", [lambda: tessera.render(INVOICE, dpi=300), lambda: tessera.pdf(LONG_REPORT)],
                         ids=["render", "pdf"])
def test_an_interrupt_during_a_call_reaches_the_caller(make):
    """A signal handler's exception (as a time-out or Ctrl-C raises it)
    during a call is raised to the caller, who is given nothing; a call the
    signal missed returns its whole result."""
    fired = []

    def handler(_signum, _frame):
        fired.append(True)
        raise Interrupted()

    previous = signal.signal(signal.SIGALRM, handler)
    try:
        took = []
        for _ in range(2):
            begun = time.monotonic()
            whole = make()
            took.append(time.monotonic() - begun)
        interrupted = 0
        for _ in range(6):
            fired.clear()
            got = None
            outcome = "returned"
            signal.setitimer(signal.ITIMER_REAL, min(took) / 3)
            try:
                got = make()
                signal.setitimer(signal.ITIMER_REAL, 0)
            except Interrupted:
                outcome = "interrupted"
            finally:
                signal.setitimer(signal.ITIMER_REAL, 0)
            if fired:
                assert outcome == "interrupted", "the interrupt was lost"
            if got is not None:
                assert got == whole
            interrupted += outcome == "interrupted"
        assert interrupted > 0, "no signal came during a call: nothing was tried"
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


def test_url_reports(server, tmp_path):
    assert tessera.pages(url=server + "/report") == 2
    _, text = pdf_info(tessera.pdf(url=server + "/report"), tmp_path)
    assert "Invoice 1042" in text
    with pytest.raises(tessera.ReportError) as raised:
        tessera.pdf(url=server + "/missing")
    assert raised.value.number == 53 and "HTTP 404" in raised.value.text
    with pytest.raises(TypeError):
        tessera.pdf(url=server + "/report", base=tmp_path)


def tessera_program() -> pathlib.Path:
    """The command line built beside the library under test."""
    library = os.environ.get("PYTHON_TESSERA_LIBRARY")
    built = pathlib.Path(library).resolve().parent.parent if library else SOURCE / "build"
    return built / "bin" / "tessera"


def test_errors_say_what_the_command_line_says(server, tmp_path):
    """str(error) is the explanation `tessera` gives for the same report."""
    bad = tmp_path / "bad.txt"
    bad.write_text("Text^ok^1^1\r\nText^bad^one^1\r\n")
    long = tmp_path / "long.txt"
    long.write_text("Text^x^1^1\r\n" + "PageBreak\r\n" * 32000)
    out = str(tmp_path / "out.pdf")
    cases = [
        (lambda: tessera.pdf(bad), ["pdf", str(bad), "--output", out], 13, 2),
        (lambda: tessera.pages(long), ["pages", str(long)], 9, None),
        (lambda: tessera.pdf(url=server + "/skipping.txt"), ["pdf", server + "/skipping.txt", "--output", out], 53, 3),
        (lambda: tessera.check(url=server + "/missing"), ["check", server + "/missing"], 53, 0),
    ]
    for call, arguments, number, line in cases:
        with pytest.raises(tessera.ReportError) as raised:
            call()
        error = raised.value
        said = subprocess.run([str(tessera_program()), *arguments], capture_output=True, text=True)
        assert said.returncode == 1, said.stderr
        assert "tessera: " + str(error) in said.stderr.splitlines(), (str(error), said.stderr)
        assert error.number == number, str(error)
        # The page limit is met at the PageBreak that opens one page too many.
        assert error.line == line if line is not None else error.line > 20000, str(error)
        assert "\r" not in str(error) and str(error) == error.explanation


def test_a_url_report_is_checked_as_loaded(server):
    findings = tessera.check(url=server + "/umlaut.txt")
    assert [(f.line, f.is_error) for f in findings] == [(2, True)]
    assert '"\u00c4x"' in findings[0].text, findings[0].text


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
