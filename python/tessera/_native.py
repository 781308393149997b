"""The C library (libtessera-report.so.1) through ctypes: its functions with
their argument types, and where the library is found."""

from __future__ import annotations

import ctypes
import os
from pathlib import Path

SONAME = "libtessera-report.so.1"
# A path to the library, for a build tree elsewhere or a test.
LIBRARY_VARIABLE = "PYTHON_TESSERA_LIBRARY"


class Error(ctypes.Structure):
    _fields_ = [
        ("number", ctypes.c_int),
        ("text", ctypes.c_char_p),
        ("line", ctypes.c_int),
        ("word", ctypes.c_char_p),
        ("field", ctypes.c_int),
        ("explanation", ctypes.c_char_p),
    ]


class Finding(ctypes.Structure):
    _fields_ = [("line", ctypes.c_int), ("is_error", ctypes.c_int), ("text", ctypes.c_char_p)]


class PdfOptions(ctypes.Structure):
    _fields_ = [
        ("pages", ctypes.c_char_p),
        ("paper", ctypes.c_char_p),
        ("title", ctypes.c_char_p),
        ("author", ctypes.c_char_p),
    ]


class Memory(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("size", ctypes.c_size_t), ("capacity", ctypes.c_size_t)]


WRITE_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)
ErrorOut = ctypes.POINTER(ctypes.POINTER(Error))


def _candidates() -> list[str]:
    """Where the library is looked for, in order: the variable, the build
    tree of the clone this module lies in, then the system's loader (the
    installed package)."""
    found = []
    named = os.environ.get(LIBRARY_VARIABLE)
    if named:
        found.append(named)
    clone = Path(__file__).resolve().parent.parent.parent
    built = clone / "build" / "lib" / SONAME
    if built.exists():
        found.append(str(built))
    found.append(SONAME)
    return found


def _load() -> ctypes.CDLL:
    reasons = []
    for candidate in _candidates():
        try:
            return ctypes.CDLL(candidate)
        except OSError as error:
            reasons.append(str(error))
    raise ImportError("tessera: cannot load " + SONAME + " (" + "; ".join(reasons) + ")")


lib = _load()

# Every function of tessera.h (tests/test_native_header.py holds them to it).
SIGNATURES = {
    "tessera_options_new": (ctypes.c_void_p, []),
    "tessera_options_set": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ErrorOut]),
    "tessera_options_free": (None, [ctypes.c_void_p]),
    "tessera_open_text": (
        ctypes.c_int,
        [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p), ErrorOut],
    ),
    "tessera_open_file": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p), ErrorOut]),
    "tessera_open_url": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p), ErrorOut]),
    "tessera_close": (None, [ctypes.c_void_p]),
    "tessera_page_count": (ctypes.c_int, [ctypes.c_void_p]),
    "tessera_render_png": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, WRITE_FN, ctypes.c_void_p, ErrorOut]),
    "tessera_pdf": (ctypes.c_int, [ctypes.c_void_p, ctypes.POINTER(PdfOptions), WRITE_FN, ctypes.c_void_p, ErrorOut]),
    "tessera_print": (
        ctypes.c_int,
        [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(ctypes.c_char_p),
         ctypes.POINTER(ctypes.c_void_p), ErrorOut],
    ),
    "tessera_check": (
        ctypes.c_int, [ctypes.c_void_p, ctypes.POINTER(ctypes.POINTER(Finding)), ctypes.POINTER(ctypes.c_size_t), ErrorOut]
    ),
    "tessera_error_free": (None, [ctypes.POINTER(Error)]),
    "tessera_free": (None, [ctypes.c_void_p]),
    "tessera_version": (ctypes.c_char_p, []),
    "tessera_write_memory": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]),
}
for _name, (_result, _arguments) in SIGNATURES.items():
    _function = getattr(lib, _name)
    _function.restype = _result
    _function.argtypes = _arguments

# The library's writer that gathers output in memory (user: a Memory).
WRITE_MEMORY = ctypes.cast(lib.tessera_write_memory, WRITE_FN)
