#!/usr/bin/env python3
# Validates `tpltool info --json` (and each line of --json-lines) of every sample file,
# of a missing file and of files that give warnings, against the schema in the repository.
import json
import os
import subprocess
import sys
import tempfile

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
files = sorted(os.path.join(samples, n) for n in os.listdir(samples) if not n.endswith(".sib"))
files += [missing, lone_cft]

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
        if "error" not in doc[-2] or "warnings" not in doc[-1]:
            print("the missing file's error or the lone .cft's warning is not in the output")
            failures += 1
sys.exit(1 if failures else 0)
