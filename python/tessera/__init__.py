"""Tessera reports from Python: PDF files, PNG pages, print jobs and the
checker's findings, made in this process by the Tessera library.

A report is its text (``str``, or ``bytes`` read as a report file is read)
or a file (``os.PathLike``: its folder is where its local pictures may lie).
A report from a web server is given as ``url=`` instead; it never reads
local files. ``base=`` names the picture folder of a text report. Every
function takes ``settings=``, a mapping of ``TESSERA_*`` settings for this
report alone (the environment's apply otherwise).

Failures raise :class:`ReportError`; an argument the library cannot take
as given (a NUL in a string, a number beyond a C int) raises ``ValueError``
or ``TypeError`` naming it. Calls from several threads are safe but run one
at a time; for parallel work use processes (see examples/batch/). An
exception raised while a call runs (Ctrl-C, a signal handler's time-out)
reaches the caller as it was raised, and the call returns nothing.
"""

from __future__ import annotations

import contextlib
import ctypes
import os
import threading
from dataclasses import dataclass
from typing import Iterator, Mapping, Optional, Sequence, Union

from . import _native

__all__ = ["Document", "Finding", "ReportError", "check", "pages", "pdf", "print", "render", "version"]

Report = Union[str, bytes, "os.PathLike[str]"]


class ReportError(Exception):
    """A failed call: the error's number and text, and for a report line that
    failed, the line (from 1; 0 when none), its command word and its field
    (from 1; -1 when not known). ``str(error)`` is its explanation, in the
    words the command line uses (``(text):3: Text: field 3 (y) ...``)."""

    def __init__(
        self, number: int, text: str, line: int = 0, word: str = "", field: int = -1, explanation: str = ""
    ) -> None:
        super().__init__(explanation or f"Error {number}: {text}")
        self.number = number
        self.text = text
        self.line = line
        self.word = word
        self.field = field
        self.explanation = str(self)

    def __reduce__(self):
        # Whole across processes (a worker's error sent back to its parent).
        return (ReportError, (self.number, self.text, self.line, self.word, self.field, self.explanation))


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
        raised = ReportError(e.number, _text(e.text), e.line, _text(e.word), e.field, _text(e.explanation))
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


def _closed() -> ReportError:
    return ReportError(5, "Invalid procedure call or argument: the document is closed")


def _string(name: str, value: object, *, path: bool = False) -> bytes:
    """value as the C side takes a string: UTF-8 (a path: the file system's
    encoding), refused when a NUL would cut it short there."""
    if isinstance(value, str):
        encoded = os.fsencode(value) if path else value.encode("utf-8")
    elif path and isinstance(value, os.PathLike):
        encoded = os.fsencode(value)
    else:
        wanted = "a str or os.PathLike" if path else "a str"
        raise TypeError(f"tessera: {name} must be {wanted}, not {type(value).__name__}")
    if b"\0" in encoded:
        raise ValueError(f"tessera: {name} holds a NUL character")
    return encoded


def _optional_string(name: str, value: object) -> Optional[bytes]:
    return None if value is None else _string(name, value)


_INT_MIN, _INT_MAX = -(2 ** 31), 2 ** 31 - 1


def _int(name: str, value: object) -> int:
    """value as a C int, refused rather than wrapped."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"tessera: {name} must be an int, not {type(value).__name__}")
    if not _INT_MIN <= value <= _INT_MAX:
        raise ValueError(f"tessera: {name} {value} is out of range")
    return value


def _report_text(report: object) -> bytes:
    """The bytes of a report given as text."""
    if isinstance(report, str):
        # A file's name given as a str would be drawn as a one-line report of
        # no drawing command: a blank page.
        if "^" not in report and "\n" not in report and "\r" not in report and os.path.isfile(report):
            raise ValueError(
                f"tessera: report {report!r} names a file, not report text; "
                f"pass pathlib.Path({report!r}) to read the file"
            )
        return report.encode("utf-8")
    if isinstance(report, (bytes, bytearray, memoryview)):
        return bytes(report)
    raise TypeError(f"tessera: report must be str, bytes or os.PathLike, not {type(report).__name__}")


def _gather(function, *arguments) -> bytes:
    """Calls a C function whose last arguments are a writer, its user
    pointer and the error out-parameter; the bytes written. The library's
    own writer gathers them: no Python code runs while the library writes,
    so nothing raised meanwhile (Ctrl-C, a signal handler's exception) can
    be lost or leave a cut result; it is raised when the call returns."""
    memory = _native.Memory()
    try:
        _call(function, *arguments, _native.WRITE_MEMORY, ctypes.byref(memory))
        return ctypes.string_at(memory.data, memory.size) if memory.size else b""
    finally:
        _native.lib.tessera_free(memory.data)


class Document:
    """One opened report, for several calls on it: ``with Document(r) as d``.
    It may be closed while another thread uses it: a call under way ends
    first; a later one raises ReportError (the document is closed)."""

    def __init__(
        self,
        report: Optional[Report] = None,
        *,
        url: Optional[str] = None,
        base: Optional[Union[str, "os.PathLike[str]"]] = None,
        settings: Optional[Mapping[str, str]] = None,
    ) -> None:
        self._handle = ctypes.c_void_p()
        # Held by every call and by close(): a call never meets a freed handle.
        self._lock = threading.Lock()
        if report is None and url is None:
            raise TypeError("tessera: give a report or url=")
        if report is not None and url is not None:
            raise TypeError("tessera: give a report or url=, not both")
        if url is not None and base is not None:
            raise TypeError("a report from a URL never reads local files: base= cannot be given with url=")
        named = [(_string("settings key", name), _string(f"settings[{name!r}]", str(value)))
                 for name, value in (settings or {}).items()]
        folder = None if base is None else _string("base", base, path=True)
        if url is not None:
            source = _string("url", url)
        elif isinstance(report, os.PathLike):
            source = _string("report", report, path=True)
        else:
            source = _report_text(report)
        options = _native.lib.tessera_options_new()
        if not options:
            raise MemoryError("tessera: out of memory")
        try:
            for name, value in named:
                _call(_native.lib.tessera_options_set, options, name, value)
            handle = ctypes.byref(self._handle)
            if url is not None:
                _call(_native.lib.tessera_open_url, source, options, handle)
            elif isinstance(report, os.PathLike) and base is None:
                _call(_native.lib.tessera_open_file, source, options, handle)
            else:
                # base= takes the place of a report file's own folder.
                if isinstance(report, os.PathLike):
                    with open(source, "rb") as file:
                        source = file.read()
                _call(_native.lib.tessera_open_text, source, len(source), folder, options, handle)
        finally:
            _native.lib.tessera_options_free(options)

    def close(self) -> None:
        lock = getattr(self, "_lock", None)
        if lock is None:  # __init__ refused its arguments
            return
        with lock:
            if self._handle:
                _native.lib.tessera_close(self._handle)
                self._handle = ctypes.c_void_p()

    def __enter__(self) -> "Document":
        return self

    def __exit__(self, *_: object) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()

    @contextlib.contextmanager
    def _open(self) -> Iterator[ctypes.c_void_p]:
        """The handle, for one call; ReportError once closed."""
        with self._lock:
            if not self._handle:
                raise _closed()
            yield self._handle

    @property
    def pages(self) -> int:
        with self._open() as handle:
            return int(_native.lib.tessera_page_count(handle))

    def render(self, page: int = 1, dpi: int = 96) -> bytes:
        """Page ``page`` as the screen shows it, as PNG at ``dpi``."""
        page, dpi = _int("page", page), _int("dpi", dpi)
        with self._open() as handle:
            return _gather(_native.lib.tessera_render_png, handle, page, dpi)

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
        options = _native.PdfOptions(
            _optional_string("pages", pages),
            _optional_string("paper", paper),
            _optional_string("title", title),
            _optional_string("author", author),
        )
        with self._open() as handle:
            return _gather(_native.lib.tessera_pdf, handle, ctypes.byref(options))

    def print(self, queue: Optional[str] = None, copies: int = 1, options: Optional[Sequence[str]] = None) -> str:
        """Prints every page; returns the job id ("QUEUE-NUMBER")."""
        if isinstance(options, (str, bytes)):
            raise TypeError("tessera: options must be a sequence of str, not a single string")
        listed = [_string("options", o) for o in options or []]
        array = (ctypes.c_char_p * (len(listed) + 1))(*listed, None)
        named = _optional_string("queue", queue)
        copies = _int("copies", copies)
        job = ctypes.c_void_p()
        try:
            with self._open() as handle:
                _call(_native.lib.tessera_print, handle, named, copies, array, ctypes.byref(job))
            return _text(ctypes.string_at(job.value))
        finally:
            _native.lib.tessera_free(job)

    def check(self) -> list[Finding]:
        """What would fail or silently do nothing, drawing nothing."""
        entries = ctypes.POINTER(_native.Finding)()
        count = ctypes.c_size_t()
        try:
            with self._open() as handle:
                _call(_native.lib.tessera_check, handle, ctypes.byref(entries), ctypes.byref(count))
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
