#!/usr/bin/env python3
"""Writes the dump of a large comic template into a folder, for tool_waits.sh:
4 tracks of 64 keys, a 128-frame sequence over the 16 cells (the most a stamp has) of a
4096 x 4096 BGRA stamp, a text style with a 4000 x 3000 original, and a thumbnail. The pictures are
GraphicsMagick's fractal plasma (the stamp with a gradient for its alpha), so they
compress like photographs; `tpltool build DIR -o X.pak` makes a 103 MB package of it.

    bench/large_template.py DIR
"""
import json
import pathlib
import subprocess
import sys


def keys(track):
    return [{"Time": 100 * k, "Attr": [0, (40 + 3 * k + track) % 256, 0, 0, 0, 0, 0, 0],
             "SizeX": 64 + k + track, "SizeY": 48 + k, "PosX": k - 32, "PosY": track * 10}
            for k in range(64)]


def document():
    frames = [(7 * k) % 16 for k in range(128)]
    sequence = {"Length": 128, "Reserved": [0, 0], "Frames": frames, "FramesAfterLength": []}
    return {
        "format": "tpltool template", "version": 1, "family": "comic", "source": "pak",
        "package": {"Tag": "pak", "CustomID": 4242},
        "template": {
            "TemplateID": 4242, "Name": "4242 large", "HeadParam1": 0, "HeadParam2": 0,
            "Duration": 6401, "HeadParam3": 0, "HeadParam4": 0,
            "Tracks": [{"KeyCount": 64, "Keys": keys(t)} for t in range(4)],
            "Stamp": {"StampImageID": 0, "SubImageCount": 16, "GridDim1": 4,
                      "GridDim2": 4, "SequenceCount": 1, "StampReserved": 0,
                      "Sequences": [sequence], "SequencesAfterCount": []},
            "StampCheckSum": 0, "HasExtInfo": 0, "ExtInfo": None, "HasTextInfo": 1,
            "TextInfo": {"TextParams": [1, 2, 3, 4, 5, 6], "FontName": "Sans",
                         "Color": [255, 128, 0, 255], "TextParam7": 7, "TextParam8": 8,
                         "StyleFlag1": 0, "StyleFlag2": 1, "StyleFlag3": 0, "TextParam9": 9,
                         "Text": "a large template"},
        },
        "images": {
            "thumbnail": {"file": "thumbnail.png", "width": 65, "height": 65, "format": "BGRA32"},
            "stamp": {"file": "stamp.png", "width": 4096, "height": 4096, "format": "BGRA32"},
            "original": {"file": "original.png", "width": 4000, "height": 3000, "format": "BGR24"},
        },
    }


def gm(*args):
    subprocess.run(["gm", *args], check=True)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1].strip())
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    (out / "template.json").write_text(json.dumps(document(), indent=2))
    plasma, alpha = out / "plasma.png", out / "alpha.png"
    gm("convert", "-size", "4096x4096", "plasma:fractal", "-depth", "8", str(plasma))
    gm("convert", "-size", "4096x4096", "gradient:white-black", "-depth", "8", str(alpha))
    gm("composite", "-compose", "CopyOpacity", str(alpha), str(plasma), "-type",
       "TrueColorMatte", "-depth", "8", str(out / "stamp.png"))
    plasma.unlink()
    alpha.unlink()
    gm("convert", "-size", "4000x3000", "plasma:fractal", "-type", "TrueColor", "-depth", "8",
       str(out / "original.png"))
    gm("convert", "-size", "65x65", "gradient:red-blue", "-type", "TrueColorMatte", "-depth", "8",
       str(out / "thumbnail.png"))


if __name__ == "__main__":
    main()
