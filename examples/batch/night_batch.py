"""A night's batch of reports on a Dask cluster: every report source becomes
a PDF file in one folder, made by the Tessera Python module on the cluster's
workers; the reports that fail are collected with their line numbers.

    python3 night_batch.py SOURCES_FOLDER OUT_FOLDER [--scheduler ADDRESS]

Without --scheduler it starts a LocalCluster of 2 worker processes on
127.0.0.1 (no dashboard). With one, it uses the cluster there (start it with
`dask-scheduler` and `dask-worker ADDRESS` on each machine that has Tessera
installed, and give every worker the same shared OUT_FOLDER).
"""

from __future__ import annotations

import argparse
import os
import sys
from dataclasses import dataclass
from pathlib import Path
from typing import Iterable, Optional

import tessera
from dask.distributed import Client, LocalCluster, wait


@dataclass(frozen=True)
class Outcome:
    source: str
    pdf: Optional[str]  # the file made, or None when the report failed
    line: int = 0       # the failing report line, from 1 (0: none)
    word: str = ""
    number: int = 0
    text: str = ""


def make_pdf(source: str, out_folder: str) -> Outcome:
    """Runs on a worker: one report file into OUT_FOLDER/NAME.pdf, written
    whole or not at all."""
    target = Path(out_folder) / (Path(source).stem + ".pdf")
    try:
        data = tessera.pdf(Path(source))
    except tessera.ReportError as error:
        return Outcome(source, None, error.line, error.word, error.number, error.text)
    partial = target.with_name("." + target.name + ".part")
    partial.write_bytes(data)
    os.replace(partial, target)
    return Outcome(source, str(target))


def run(client: Client, sources: Iterable[str], out_folder: str, timeout: Optional[float] = None) -> list[Outcome]:
    """Every source through make_pdf on the cluster; the outcomes in the
    order of the sources."""
    futures = client.map(make_pdf, list(sources), out_folder=out_folder, pure=False)
    wait(futures, timeout=timeout)
    return client.gather(futures)


def local_cluster() -> LocalCluster:
    # Loopback only, no dashboard; one thread per worker, since the library
    # makes one document at a time per process.
    return LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                        dashboard_address=None)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     epilog=__doc__.split("\n\n", 2)[2],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("sources", type=Path, metavar="SOURCES_FOLDER",
                        help="folder whose report files (*.txt) are made into PDFs")
    parser.add_argument("out", type=Path, metavar="OUT_FOLDER",
                        help="folder the PDFs are written to, NAME.txt as NAME.pdf (made when missing)")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="address of a running Dask scheduler")
    options = parser.parse_args()
    options.out.mkdir(parents=True, exist_ok=True)
    sources = sorted(str(p) for p in options.sources.glob("*.txt"))
    cluster = None if options.scheduler else local_cluster()
    with Client(options.scheduler or cluster) as client:
        outcomes = run(client, sources, str(options.out.resolve()))
    if cluster is not None:
        cluster.close()
    failed = [o for o in outcomes if o.pdf is None]
    for o in failed:
        print(f"{o.source}:{o.line}: {o.word}: Error {o.number}: {o.text}", file=sys.stderr)
    print(f"{len(outcomes) - len(failed)} made, {len(failed)} failed", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
