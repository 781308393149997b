"""The batch example on a real LocalCluster of 2 worker processes (loopback,
no dashboard): 200 generated reports, a few of them broken, each PDF read
back with poppler, each failure with its line."""

from __future__ import annotations

import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import night_batch  # noqa: E402
from dask.distributed import Client  # noqa: E402

REPORTS = 200
BROKEN_EVERY = 50  # reports 0, 50, 100, 150 have a bad number on line 3
# Generous: the work is seconds; a loaded machine may take many times longer.
LIMIT_SECONDS = 600


def invoice(n: int) -> str:
    top = "one" if n % BROKEN_EVERY == 0 else "1"
    pages = 1 + n % 2
    text = f"Font^Arial^1^16\r\nColor^0^0^0\r\nText^Invoice {n:04d}^1^{top}\r\nLine^1^1.3^7.5^1.3^0^0^0\r\n"
    text += "BarCode^INV-%04d^1^2^0^0.6\r\n" % n
    for page in range(2, pages + 1):
        text += f"PageBreak\r\nText^Invoice {n:04d} page {page}^1^1\r\n"
    return text


def test_two_hundred_reports_on_a_local_cluster(tmp_path):
    sources = tmp_path / "sources"
    out = tmp_path / "out"
    sources.mkdir()
    out.mkdir()
    paths = []
    for n in range(REPORTS):
        path = sources / f"invoice-{n:04d}.txt"
        path.write_text(invoice(n))
        paths.append(str(path))

    cluster = night_batch.local_cluster()
    try:
        assert cluster.scheduler_address.startswith("tcp://127.0.0.1:")
        with Client(cluster) as client:
            workers = client.scheduler_info()["workers"]
            assert len(workers) == 2 and all(a.startswith("tcp://127.0.0.1:") for a in workers)
            outcomes = night_batch.run(client, paths, str(out), timeout=LIMIT_SECONDS)
    finally:
        cluster.close()

    assert [o.source for o in outcomes] == paths
    failed = [o for o in outcomes if o.pdf is None]
    assert [Path(o.source).name for o in failed] == [f"invoice-{n:04d}.txt" for n in range(0, REPORTS, BROKEN_EVERY)]
    assert all((o.line, o.word, o.number) == (3, "Text", 13) for o in failed)

    made = sorted(out.glob("*.pdf"))
    assert len(made) == REPORTS - len(failed)
    assert not list(out.glob(".*"))  # no partial file left
    for pdf in made:
        n = int(pdf.stem.split("-")[1])
        info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True, check=True).stdout
        assert f"Pages:           {1 + n % 2}\n" in info, pdf
        text = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True, check=True).stdout
        assert f"Invoice {n:04d}" in text, pdf


def test_help_says_what_the_arguments_are():
    shown = subprocess.run([sys.executable, str(Path(night_batch.__file__)), "--help"],
                           capture_output=True, text=True, check=True).stdout
    # The description is whole sentences, not a first line cut short.
    description = shown.split("\n\n")[1]
    assert description.rstrip().endswith("."), description
    for argument in ("SOURCES_FOLDER", "OUT_FOLDER", "--scheduler ADDRESS"):
        explained = re.search(rf"^  {re.escape(argument)}\s+\S.*$", shown, re.M)
        assert explained, f"{argument} is not explained:\n{shown}"
