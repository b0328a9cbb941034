#!/usr/bin/env python3
"""Writes a copy of a font under another family name.

    make_named_font.py SOURCE[#INDEX] FAMILY OUTPUT

SOURCE is a font file, or a collection with the index of one of its fonts.
Only the naming table changes; every other table is copied as it is. The
Wine runs use it to stand in for a font that Windows has and Wine lacks, so
the code that picks that font by name can be shown to pick it.
"""
import sys

from fontTools.ttLib import TTFont


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, family, output = sys.argv[1:]
    index = 0
    if "#" in source:
        source, number = source.rsplit("#", 1)
        index = int(number)
    font = TTFont(source, fontNumber=index, lazy=True)
    names = font["name"]
    postscript = "".join(ch for ch in family if ch.isalnum())
    # Family, subfamily, unique, full and PostScript names; the typographic
    # family names go, so no older name shows through.
    wanted = {1: family, 2: "Regular", 3: family, 4: family, 6: postscript}
    names.names = [n for n in names.names if n.nameID not in (16, 17, 21, 22)]
    for name_id, text in wanted.items():
        names.removeNames(nameID=name_id)
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)
    font.save(output)


if __name__ == "__main__":
    main()
