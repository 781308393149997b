"""The ctypes side (tessera/_native.py) held to include/tessera/tessera.h:
every struct with its fields in order at the offsets a C compiler gives
them, and every function with its result and argument types. A field or an
argument added to the header and not here fails."""

from __future__ import annotations

import ctypes
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from tessera import _native

HEADER = Path(__file__).resolve().parents[2] / "include" / "tessera" / "tessera.h"

# The Python name of each struct of the header.
STRUCTS = {
    "tessera_error": _native.Error,
    "tessera_finding": _native.Finding,
    "tessera_memory": _native.Memory,
    "tessera_pdf_options": _native.PdfOptions,
}

_ERROR_OUT = ctypes.POINTER(ctypes.POINTER(_native.Error))
# The ctypes type each C type of the header is passed as; a handle the
# caller never looks into is a void pointer.
C_TYPES = {
    "void": None,
    "int": ctypes.c_int,
    "size_t": ctypes.c_size_t,
    "size_t *": ctypes.POINTER(ctypes.c_size_t),
    "void *": ctypes.c_void_p,
    "char *": ctypes.c_char_p,
    "char **": ctypes.POINTER(ctypes.c_void_p),  # freed with tessera_free, so kept as an address
    "char *const *": ctypes.POINTER(ctypes.c_char_p),
    "tessera_doc *": ctypes.c_void_p,
    "tessera_doc **": ctypes.POINTER(ctypes.c_void_p),
    "tessera_options *": ctypes.c_void_p,
    "tessera_error *": ctypes.POINTER(_native.Error),
    "tessera_error **": _ERROR_OUT,
    "tessera_finding **": ctypes.POINTER(ctypes.POINTER(_native.Finding)),
    "tessera_pdf_options *": ctypes.POINTER(_native.PdfOptions),
    "tessera_write_fn": _native.WRITE_FN,
}


def _header() -> str:
    text = HEADER.read_text()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"#[^\n]*", " ", text)


def _structs() -> dict[str, list[str]]:
    found = {}
    for name, body, _ in re.findall(r"typedef\s+struct\s+(\w+)\s*\{(.*?)\}\s*(\w+)\s*;", _header(), flags=re.S):
        found[name] = [re.search(r"(\w+)\s*$", field.strip()).group(1) for field in body.split(";") if field.strip()]
    return found


def _c_type(text: str) -> str:
    """A declaration's type with its name and outer const taken off:
    "const char *const *options" -> "char *const *"."""
    text = re.sub(r"^const\s+", "", text.strip())
    text = re.sub(r"\s*\*\s*", " *", text)
    return re.sub(r"\s+", " ", text).replace("* *", "**").strip()


def _functions() -> dict[str, tuple[str, list[str]]]:
    found = {}
    pattern = r"([A-Za-z_][\w\s\*]*?)\b(tessera_\w+)\s*\(([^()]*)\)\s*;"
    for result, name, arguments in re.findall(pattern, _header()):
        if "typedef" in result:
            continue
        types = []
        for argument in arguments.split(","):
            argument = argument.strip()
            if argument == "void":
                continue
            # The argument's name is its last word.
            types.append(_c_type(re.sub(r"\w+\s*$", "", argument)))
        found[name] = (_c_type(result), types)
    return found


def test_every_struct_matches_the_compiler():
    structs = _structs()
    assert set(structs) == set(STRUCTS), "a struct of tessera.h has no ctypes class here, or one is gone"
    compiler = os.environ.get("CC") or shutil.which("cc") or shutil.which("gcc")
    assert compiler, "a C compiler is needed to read the header's layout"
    lines = ['#include <stddef.h>', '#include <stdio.h>', f'#include "{HEADER}"', "int main(void) {"]
    for name, fields in structs.items():
        lines.append(f'printf("{name} sizeof %zu\\n", sizeof({name}));')
        for field in fields:
            lines.append(f'printf("{name} {field} %zu\\n", offsetof({name}, {field}));')
    lines.append("return 0; }")
    import tempfile

    with tempfile.TemporaryDirectory() as folder:
        source, program = Path(folder) / "layout.c", Path(folder) / "layout"
        source.write_text("\n".join(lines))
        subprocess.run([compiler, "-std=c99", "-o", str(program), str(source)], check=True)
        measured = subprocess.run([str(program)], check=True, capture_output=True, text=True).stdout.split("\n")
    layout = {tuple(line.split()[:2]): int(line.split()[2]) for line in measured if line}
    for name, fields in structs.items():
        python = STRUCTS[name]
        assert [field for field, _ in python._fields_] == fields, name
        assert ctypes.sizeof(python) == layout[(name, "sizeof")], name
        for field in fields:
            assert getattr(python, field).offset == layout[(name, field)], f"{name}.{field}"


def test_every_function_has_the_header_signature():
    functions = _functions()
    assert "tessera_open_url" in functions and "tessera_write_memory" in functions  # the parse found them
    assert set(_native.SIGNATURES) == set(functions), "a function of tessera.h is not declared here, or one is gone"
    for name, (result, arguments) in functions.items():
        assert result in C_TYPES and all(a in C_TYPES for a in arguments), f"{name}: a C type the table lacks"
        expected = (C_TYPES[result], [C_TYPES[a] for a in arguments])
        assert _native.SIGNATURES[name] == expected, name
        function = getattr(_native.lib, name)
        assert function.restype == expected[0] and list(function.argtypes) == expected[1], name


@pytest.mark.parametrize(
    "declaration, c_type",
    [
        ("const char *const *options", "char *const *"),
        ("tessera_error **err", "tessera_error **"),
        ("const tessera_pdf_options *options", "tessera_pdf_options *"),
        ("size_t size", "size_t"),
    ],
)
def test_declarations_are_read_as_types(declaration, c_type):
    assert _c_type(re.sub(r"\w+\s*$", "", declaration)) == c_type
