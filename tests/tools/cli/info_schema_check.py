#!/usr/bin/env python3
# Validates `tpltool info --json` (and each line of --json-lines) of every sample file,
# of a missing file and of files that give warnings, against the schema in the repository.
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

import jsonschema

tool, schema_path, samples = sys.argv[1:4]
with open(schema_path) as f:
    schema = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)

holder = tempfile.TemporaryDirectory(dir=os.environ.get("TMPDIR"))
scratch = holder.name
missing = os.path.join(scratch, "missing.tpl")
lone_cft = os.path.join(scratch, "lone.cft")  # a .cft without its .sib: a warning
with open(os.path.join(samples, "wave.cft"), "rb") as src, open(lone_cft, "wb") as dst:
    dst.write(src.read())
# A picture over the library's pixel limit, described from its header alone.
huge_png = os.path.join(scratch, "huge.png")
def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(huge_png, "wb") as dst:
    dst.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 17000, 17000, 8, 6, 0, 0, 0))
              + png_chunk(b"IEND", b""))
files = sorted(os.path.join(samples, n) for n in os.listdir(samples))
files += [huge_png, missing, lone_cft]

failures = 0
for form in ("--json", "--json-lines"):
    run = subprocess.run([tool, "info", form] + files, capture_output=True, text=True)
    if run.returncode != 1:  # the missing file fails, the others are reported
        print(f"info {form}: exit {run.returncode}, expected 1\n{run.stderr}")
        failures += 1
    doc = json.loads(run.stdout) if form == "--json" else [json.loads(l) for l in run.stdout.splitlines()]
    if len(doc) != len(files):
        print(f"info {form}: {len(doc)} elements for {len(files)} files")
        failures += 1
    for error in validator.iter_errors(doc):
        print(f"info {form}: {'/'.join(map(str, error.absolute_path))}: {error.message}")
        failures += 1
    if form == "--json":
        if "refused" not in doc[-3]:
            print("the picture over the pixel limit is not said to be refused")
            failures += 1
        if "error" not in doc[-2] or "warnings" not in doc[-1]:
            print("the missing file's error or the lone .cft's warning is not in the output")
            failures += 1
sys.exit(1 if failures else 0)
