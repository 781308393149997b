#!/usr/bin/env python3
"""A small modem for tests: answers Hayes commands on standard input/output.

Settings come from the environment (socat hands no quoted arguments on):
MODEM_MODE: "modem" (a modem that stops echoing after ATE0), "echo" (echoes
every command whatever ATE0 says), "silent" (never answers), "refuse"
(answers every command with ERROR). MODEM_NAME: the ATI answer ("" or unset
for an empty identification). Every command received is appended to the
file MODEM_LOG, one a line.
"""
import os

mode = os.environ["MODEM_MODE"]
name = os.environ.get("MODEM_NAME", "").encode()
log = os.environ["MODEM_LOG"]
# The log's existence tells the test that the modem is ready to answer.
open(log, "ab").close()
echo = True
pending = b""
while True:
    data = os.read(0, 256)
    if not data:
        break
    pending += data
    while b"\r" in pending:
        command, pending = pending.split(b"\r", 1)
        command = command.strip()
        with open(log, "ab") as f:
            f.write(command + b"\n")
        if mode == "silent":
            continue
        out = b""
        if echo or mode == "echo":
            out += command + b"\r"
        upper = command.upper()
        if mode == "refuse":
            out += b"\r\nERROR\r\n"
        elif upper == b"ATE0":
            echo = False
            out += b"\r\nOK\r\n"
        elif upper == b"ATI":
            if name:
                out += b"\r\n" + name + b"\r\n"
            out += b"\r\nOK\r\n"
        elif upper.startswith(b"AT"):
            out += b"\r\nOK\r\n"
        else:
            out += b"\r\nERROR\r\n"
        os.write(1, out)
