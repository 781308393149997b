"""Tessera reports from Python: PDF files, PNG pages, print jobs and the
checker's findings, made in this process by the Tessera library.

A report is its text (``str``, or ``bytes`` read as a report file is read)
or a file (``os.PathLike``: its folder is where its local pictures may lie).
A report from a web server is given as ``url=`` instead; it never reads
local files. ``base=`` names the picture folder of a text report. Every
function takes ``settings=``, a mapping of ``TESSERA_*`` settings for this
report alone (the environment's apply otherwise).

Failures raise :class:`ReportError`. Calls from several threads are safe but
run one at a time; for parallel work use processes (see examples/batch/).
"""

from __future__ import annotations

import ctypes
import os
from dataclasses import dataclass
from typing import Mapping, Optional, Sequence, Union

from . import _native

__all__ = ["Document", "Finding", "ReportError", "check", "pages", "pdf", "print", "render", "version"]

Report = Union[str, bytes, "os.PathLike[str]"]


class ReportError(Exception):
    """A failed call: the error's number and text, and for a report line that
    failed, the line (from 1; 0 when none), its command word and its field
    (from 1; -1 when not known)."""

    def __init__(self, number: int, text: str, line: int = 0, word: str = "", field: int = -1) -> None:
        where = f"line {line}: {word}: " if line > 0 else ""
        super().__init__(f"{where}Error {number}: {text}")
        self.number = number
        self.text = text
        self.line = line
        self.word = word
        self.field = field


@dataclass(frozen=True)
class Finding:
    """A line (from 1) that would fail (``is_error``) or silently do nothing."""

    line: int
    is_error: bool
    text: str


def _text(raw: Optional[bytes]) -> str:
    return raw.decode("utf-8", "replace") if raw else ""


def _raise(error: "ctypes._Pointer[_native.Error]") -> None:
    try:
        e = error.contents
        raised = ReportError(e.number, _text(e.text), e.line, _text(e.word), e.field)
    finally:
        _native.lib.tessera_error_free(error)
    raise raised


def _call(function, *arguments) -> None:
    """Calls a C function whose last argument is the error out-parameter."""
    error = ctypes.POINTER(_native.Error)()
    if function(*arguments, ctypes.byref(error)) != 0:
        if not error:
            raise MemoryError("tessera: out of memory")
        _raise(error)


def _encode(text: Optional[str]) -> Optional[bytes]:
    return None if text is None else os.fsencode(text) if isinstance(text, os.PathLike) else text.encode("utf-8")


class _Collector:
    """A writer callback gathering the bytes the library hands over."""

    def __init__(self) -> None:
        self.parts: list[bytes] = []

        def write(_user: Optional[int], data: Optional[int], size: int) -> int:
            self.parts.append(ctypes.string_at(data, size))
            return 0

        self.callback = _native.WRITE_FN(write)

    def bytes(self) -> bytes:
        return b"".join(self.parts)


class Document:
    """One opened report, for several calls on it: ``with Document(r) as d``."""

    def __init__(
        self,
        report: Optional[Report] = None,
        *,
        url: Optional[str] = None,
        base: Optional[Union[str, "os.PathLike[str]"]] = None,
        settings: Optional[Mapping[str, str]] = None,
    ) -> None:
        self._handle = ctypes.c_void_p()
        if (report is None) == (url is None):
            raise TypeError("give a report or url=, not both")
        if url is not None and base is not None:
            raise TypeError("a report from a URL never reads local files: base= cannot be given with url=")
        options = _native.lib.tessera_options_new()
        if not options:
            raise MemoryError("tessera: out of memory")
        try:
            for name, value in (settings or {}).items():
                _call(_native.lib.tessera_options_set, options, name.encode(), str(value).encode())
            handle = ctypes.byref(self._handle)
            if url is not None:
                _call(_native.lib.tessera_open_url, url.encode(), options, handle)
            elif isinstance(report, os.PathLike) and base is None:
                _call(_native.lib.tessera_open_file, os.fsencode(report), options, handle)
            else:
                # base= takes the place of a report file's own folder.
                if isinstance(report, os.PathLike):
                    with open(report, "rb") as file:
                        data = file.read()
                else:
                    data = report.encode("utf-8") if isinstance(report, str) else bytes(report)
                folder = None if base is None else os.fsencode(base)
                _call(_native.lib.tessera_open_text, data, len(data), folder, options, handle)
        finally:
            _native.lib.tessera_options_free(options)

    def close(self) -> None:
        if self._handle:
            _native.lib.tessera_close(self._handle)
            self._handle = ctypes.c_void_p()

    def __enter__(self) -> "Document":
        return self

    def __exit__(self, *_: object) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()

    @property
    def pages(self) -> int:
        return int(_native.lib.tessera_page_count(self._handle))

    def render(self, page: int = 1, dpi: int = 96) -> bytes:
        """Page ``page`` as the screen shows it, as PNG at ``dpi``."""
        out = _Collector()
        _call(_native.lib.tessera_render_png, self._handle, page, dpi, out.callback, None)
        return out.bytes()

    def pdf(
        self,
        *,
        pages: Optional[str] = None,
        paper: Optional[str] = None,
        title: Optional[str] = None,
        author: Optional[str] = None,
    ) -> bytes:
        """The report as one PDF, attachments merged in. ``pages`` as
        "1-3,7"; ``paper`` as TESSERA_PDF_PAPER takes it."""
        options = _native.PdfOptions(_encode(pages), _encode(paper), _encode(title), _encode(author))
        out = _Collector()
        _call(_native.lib.tessera_pdf, self._handle, ctypes.byref(options), out.callback, None)
        return out.bytes()

    def print(self, queue: Optional[str] = None, copies: int = 1, options: Optional[Sequence[str]] = None) -> str:
        """Prints every page; returns the job id ("QUEUE-NUMBER")."""
        listed = [o.encode("utf-8") for o in options or []]
        array = (ctypes.c_char_p * (len(listed) + 1))(*listed, None)
        job = ctypes.c_void_p()
        _call(_native.lib.tessera_print, self._handle, _encode(queue), copies, array, ctypes.byref(job))
        try:
            return _text(ctypes.string_at(job.value))
        finally:
            _native.lib.tessera_free(job)

    def check(self) -> list[Finding]:
        """What would fail or silently do nothing, drawing nothing."""
        entries = ctypes.POINTER(_native.Finding)()
        count = ctypes.c_size_t()
        _call(_native.lib.tessera_check, self._handle, ctypes.byref(entries), ctypes.byref(count))
        try:
            return [Finding(entries[i].line, bool(entries[i].is_error), _text(entries[i].text)) for i in range(count.value)]
        finally:
            _native.lib.tessera_free(entries)


def pdf(
    report: Optional[Report] = None,
    *,
    url: Optional[str] = None,
    base: Optional[Union[str, "os.PathLike[str]"]] = None,
    pages: Optional[str] = None,
    paper: Optional[str] = None,
    title: Optional[str] = None,
    author: Optional[str] = None,
    settings: Optional[Mapping[str, str]] = None,
) -> bytes:
    """The report as one PDF file's bytes."""
    with Document(report, url=url, base=base, settings=settings) as document:
        return document.pdf(pages=pages, paper=paper, title=title, author=author)


def render(
    report: Optional[Report] = None,
    page: int = 1,
    dpi: int = 96,
    *,
    url: Optional[str] = None,
    base: Optional[Union[str, "os.PathLike[str]"]] = None,
    settings: Optional[Mapping[str, str]] = None,
) -> bytes:
    """One page as PNG bytes."""
    with Document(report, url=url, base=base, settings=settings) as document:
        return document.render(page, dpi)


def pages(
    report: Optional[Report] = None,
    *,
    url: Optional[str] = None,
    base: Optional[Union[str, "os.PathLike[str]"]] = None,
    settings: Optional[Mapping[str, str]] = None,
) -> int:
    """The number of pages."""
    with Document(report, url=url, base=base, settings=settings) as document:
        return document.pages


def check(
    report: Optional[Report] = None,
    *,
    url: Optional[str] = None,
    base: Optional[Union[str, "os.PathLike[str]"]] = None,
    settings: Optional[Mapping[str, str]] = None,
) -> list[Finding]:
    """The checker's findings."""
    with Document(report, url=url, base=base, settings=settings) as document:
        return document.check()


def print(  # noqa: A001 - the name the module's users expect
    report: Optional[Report] = None,
    queue: Optional[str] = None,
    copies: int = 1,
    options: Optional[Sequence[str]] = None,
    *,
    url: Optional[str] = None,
    base: Optional[Union[str, "os.PathLike[str]"]] = None,
    settings: Optional[Mapping[str, str]] = None,
) -> str:
    """Prints the report; returns the job id."""
    with Document(report, url=url, base=base, settings=settings) as document:
        return document.print(queue, copies, options)


def version() -> str:
    """The library's version."""
    return _text(_native.lib.tessera_version())
