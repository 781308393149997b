#!/usr/bin/env python3
"""Memory of long runs of small documents: the peak resident size of one
`tessera pdf --sources -` run over 1,000 invoices and over COUNT, and of one
Python loop through the module after 1,000 documents and after COUNT. Both
should stay flat. The CLI's outputs go to a scratch folder removed afterwards.
Not part of scripts/test: at 100,000 it takes minutes and a few GB of disk.

Peaks are the kernel's high-water mark of each program's own memory
(VmHWM): the resource module's maxrss of a child would count the memory of
this script it was started from.

usage: TESSERA_REGISTRY=build/registry.tsv PYTHONPATH=python \\
       python3 bench/many_documents_memory.py [COUNT] [TESSERA]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from many_documents import invoice


def high_water_kb(pid="self"):
    """The process's peak resident size so far, kB; None once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        return None
    return None


def cli_run(tessera_program, folder, count):
    """Peak resident size (kB) and seconds of one run over the first count sources."""
    out = os.path.join(folder, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.mkdir(out)
    listing = os.path.join(folder, "list")
    with open(listing, "w") as f:
        f.writelines(os.path.join(folder, "src", f"{n}.txt") + "\n" for n in range(count))
    start = time.perf_counter()
    with open(listing) as sources, open(os.path.join(folder, "said"), "w+") as said:
        child = subprocess.Popen([tessera_program, "pdf", "--sources", "-", "--output", os.path.join(out, "%s.pdf")],
                                 stdin=sources, stderr=said)
        peak = 0
        while child.poll() is None:
            peak = max(peak, high_water_kb(child.pid) or 0)
            time.sleep(0.02)
        if child.returncode != 0:
            said.seek(0)
            sys.exit(f"tessera pdf failed: {said.read()[-500:]}")
    seconds = time.perf_counter() - start
    shutil.rmtree(out)
    return peak, seconds


def python_loop(count):
    import tessera
    start = time.perf_counter()
    for n in range(count):
        tessera.pdf(invoice(n, 1 + n % 2))
        if n + 1 in (1000, count):
            print(f"Python loop, after {n + 1:7d} documents: peak resident {high_water_kb():7d} kB, "
                  f"{1000 * (time.perf_counter() - start) / (n + 1):.2f} ms/doc", flush=True)


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--python-loop":
        python_loop(int(sys.argv[2]))
        return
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
                  f"{1000 * seconds / run:.2f} ms/doc", flush=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    # A process of its own, so the loop's peak is the module's alone.
    subprocess.run([sys.executable, os.path.abspath(__file__), "--python-loop", str(count)], check=True)


if __name__ == "__main__":
    main()
