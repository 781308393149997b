#!/usr/bin/env python3
"""Memory of long runs of small documents: the peak resident size of one
`tessera pdf --sources -` run over 1,000 invoices and over COUNT, and of one
Python loop through the module after 1,000 documents and after COUNT. Both
should stay flat. The CLI's outputs go to a scratch folder removed afterwards.
Not part of scripts/test: at 100,000 it takes minutes and a few GB of disk.

usage: TESSERA_REGISTRY=build/registry.tsv PYTHONPATH=python \\
       python3 bench/many_documents_memory.py [COUNT] [TESSERA]
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

import tessera
from many_documents import invoice


def cli_run(tessera_program, folder, count):
    """Peak resident size (kB) and seconds of one run over the first count sources."""
    out = os.path.join(folder, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.mkdir(out)
    sources = "".join(os.path.join(folder, "src", f"{n}.txt") + "\n" for n in range(count))
    start = time.perf_counter()
    child = subprocess.Popen([tessera_program, "pdf", "--sources", "-", "--output", os.path.join(out, "%s.pdf")],
                             stdin=subprocess.PIPE, stderr=subprocess.PIPE)
    child.stdin.write(sources.encode())
    child.stdin.close()
    said = child.stderr.read().decode()
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit(f"tessera pdf failed: {said[-500:]}")
    seconds = time.perf_counter() - start
    shutil.rmtree(out)
    return usage.ru_maxrss, seconds


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    tessera_program = sys.argv[2] if len(sys.argv) > 2 else os.path.join("build", "bin", "tessera")
    folder = tempfile.mkdtemp(prefix="tessera-memory-")
    try:
        os.mkdir(os.path.join(folder, "src"))
        for n in range(count):
            with open(os.path.join(folder, "src", f"{n}.txt"), "w", newline="") as f:
                f.write(invoice(n, 1 + n % 2))
        for run in (1000, count):
            peak, seconds = cli_run(tessera_program, folder, run)
            print(f"tessera pdf --sources -, {run:7d} documents: peak resident {peak:7d} kB, "
                  f"{1000 * seconds / run:.2f} ms/doc")
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    start = time.perf_counter()
    for n in range(count):
        tessera.pdf(invoice(n, 1 + n % 2))
        if n + 1 in (1000, count):
            peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
            print(f"Python loop, after {n + 1:7d} documents: peak resident {peak:7d} kB, "
                  f"{1000 * (time.perf_counter() - start) / (n + 1):.2f} ms/doc")


if __name__ == "__main__":
    main()
