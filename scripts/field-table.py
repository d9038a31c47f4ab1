#!/usr/bin/env python3
"""The field table of docs/template-json.md, made from the record headers' comments.

The headers are the one source of every field's meaning and unit: the API reference
shows the same comments. This script writes the table between its two marker lines
(--write) or fails when the document's table differs from what the headers give
(--check, run by CTest).

    scripts/field-table.py --check|--write [ROOT]
"""
import pathlib
import re
import sys

# The records of the JSON form, in the order a reader meets them, and where they live.
RECORDS = [
    ("comic/comic_records.h", "_JXDOMemComicTemplateExTbU"),
    ("comic/comic_records.h", "ComicTrack"),
    ("comic/comic_records.h", "ComicKey"),
    ("comic/comic_records.h", "StampInfo"),
    ("comic/comic_records.h", "SubImageSequence"),
    ("comic/comic_records.h", "_JXDOMemComicExtInfo"),
    ("comic/comic_records.h", "_JXDOMemComicTextInfoU"),
    ("expression/expression_records.h", "_JXDOMemExpressionTemplateEx"),
    ("expression/expression_records.h", "_JXDOMemExpressionTemplateDataEx"),
    ("expression/expression_records.h", "DeformEntry"),
]
BEGIN = "<!-- field table: made from the record headers by scripts/field-table.py --write -->"
END = "<!-- end of field table -->"
TYPES = {"std::uint8_t": "uint8", "std::int8_t": "int8", "std::uint16_t": "uint16",
         "std::int16_t": "int16", "std::uint32_t": "uint32", "std::int32_t": "int32",
         "char": "narrow text", "char16_t": "wide text (UTF-16)"}
FIELD = re.compile(r"^\s*([\w:]+)\s+(\w+)(\[\d+\])?;\s*(?:///<\s*(.*))?$")


def fields(header: str, record: str):
    """(name, type, meaning) of each field of `record`, in order."""
    lines = header.splitlines()
    start = next((i for i, l in enumerate(lines)
                  if re.match(rf"^struct (RARUZ_API )?{re.escape(record)} \{{", l)), None)
    if start is None:
        raise SystemExit(f"field-table: no struct {record}")
    above = []
    for line in lines[start + 1:]:
        if line.startswith("};"):
            return
        stripped = line.strip()
        if stripped.startswith("///") and not stripped.startswith("///<"):
            above.append(stripped[3:].strip())
            continue
        m = FIELD.match(line)
        if not m:
            raise SystemExit(f"field-table: {record}: cannot read the line {line!r}")
        ctype, name, count, trailing = m.groups()
        meaning = " ".join(above + ([trailing] if trailing else []))
        if not meaning:
            raise SystemExit(f"field-table: {record}.{name} has no comment")
        kind = TYPES.get(ctype, f"`{ctype}`")
        if count:
            kind = f"{kind}, {count[1:-1]} of them" if ctype not in ("char", "char16_t") \
                else f"{kind}, {count[1:-1]} units"
        yield name, kind, meaning
        above = []
    raise SystemExit(f"field-table: struct {record} does not end")


def table(root: pathlib.Path) -> str:
    rows = [BEGIN, "", "| record | field | type | meaning |", "|---|---|---|---|"]
    for path, record in RECORDS:
        header = (root / path).read_text(encoding="utf-8")
        for name, kind, meaning in fields(header, record):
            meaning = meaning.replace("|", "\\|")
            rows.append(f"| `{record}` | `{name}` | {kind} | {meaning} |")
    rows += ["", END]
    return "\n".join(rows)


def main() -> int:
    if len(sys.argv) not in (2, 3) or sys.argv[1] not in ("--check", "--write"):
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[2] if len(sys.argv) == 3 else pathlib.Path(__file__).parent.parent)
    doc_path = root / "docs" / "template-json.md"
    doc = doc_path.read_text(encoding="utf-8")
    if doc.count(BEGIN) != 1 or doc.count(END) != 1:
        print(f"field-table: {doc_path.name} needs one pair of marker lines", file=sys.stderr)
        return 1
    before, rest = doc.split(BEGIN)
    _, after = rest.split(END)
    wanted = before + table(root) + after
    if sys.argv[1] == "--write":
        doc_path.write_text(wanted, encoding="utf-8")
        return 0
    if wanted != doc:
        print(f"field-table: the field table of {doc_path.name} differs from the record "
              "headers' comments; run scripts/field-table.py --write", file=sys.stderr)
        return 1
    print("field-table: the table matches the headers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
