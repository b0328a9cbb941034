#!/usr/bin/env python3
"""The files of the release zip that are not built by the compiler.

  release_files.py guide README.md VERSION OUT.txt
      The players' guide: the README's lines between the comments
      "使用说明.txt begin" and "使用说明.txt end", as plain text for Notepad.
      UTF-8 with a byte-order mark, CRLF line ends, no pictures, no Markdown
      marks, lines wrapped at 76 columns (a Chinese character takes two).

  release_files.py zip EPOCH OUT.zip FILE...
      A zip of the FILEs in the order given, under their own names, each one
      deflated, dated EPOCH (seconds since 1970, UTC) and given mode 0644:
      the same files always give the same bytes.
"""
import os
import re
import stat
import sys
import time
import unicodedata
import zipfile

WIDTH = 76
BEGIN = "<!-- 使用说明.txt begin"
END = "<!-- 使用说明.txt end"
# Never at the start of a line, and never at its end (Chinese line breaking).
NO_LINE_START = set("，。、：；！？）》」』”’…,.:;!?)]")
NO_LINE_END = set("（《「『“‘([")
# A quotation up to this wide is kept on one line.
LONGEST_UNBROKEN_QUOTE = 50


def columns(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def pieces(text):
    """Splits text where a line may break: around spaces, between Chinese
    characters, never inside a run of ASCII or a short quotation."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "“":
            j = text.find("”", i)
            if j != -1 and columns(text[i:j + 1]) <= LONGEST_UNBROKEN_QUOTE:
                out.append(text[i:j + 1])
                i = j + 1
                continue
        if c != " " and columns(c) == 1:
            j = i
            while j < len(text) and text[j] != " " and columns(text[j]) == 1:
                j += 1
            out.append(text[i:j])
            i = j
            continue
        out.append(c)
        i += 1
    glued = []
    for p in out:
        if glued and glued[-1] != " " and p != " " and (p[0] in NO_LINE_START or glued[-1][-1] in NO_LINE_END):
            glued[-1] += p
        else:
            glued.append(p)
    return glued


def wrap(text, first, rest):
    lines = []
    line = first
    empty = True
    for p in pieces(text):
        if p == " " and empty:
            continue
        if p != " " and not empty and columns(line) + columns(p) > WIDTH:
            lines.append(line.rstrip())
            line = rest
            empty = True
        line += p
        empty = False
    lines.append(line.rstrip())
    return lines


def plain(text):
    text = re.sub(r"\*\*(.+?)\*\*", r"\1", text)
    text = re.sub(r"`([^`]*)`", r"\1", text)
    return re.sub(r"\[([^\]]*)\]\(([^)]*)\)", r"\1 (\2)", text)


def guide_text(readme, version):
    lines = readme.split("\n")
    begins = [i for i, l in enumerate(lines) if l.startswith(BEGIN)]
    ends = [i for i, l in enumerate(lines) if l.startswith(END)]
    if len(begins) != 1 or len(ends) != 1 or begins[0] >= ends[0]:
        sys.exit("release_files.py: the README needs one '%s' comment and, after it, one '%s'" % (BEGIN, END))

    title = "Kestrova %s 使用说明" % version
    out = [title, "=" * columns(title), ""]
    in_code = False
    in_table = False
    for line in lines[begins[0] + 1:ends[0]]:
        if line.startswith("```"):
            in_code = not in_code
            continue
        if in_code:
            out.append("    " + line)
            continue
        stripped = line.strip()
        table_row = stripped.startswith("|")
        if table_row and not in_table:
            in_table = True   # the header row
            continue
        in_table = table_row
        if not stripped or stripped.startswith("<!--") or re.fullmatch(r"!\[[^\]]*\]\([^)]*\)", stripped):
            if out[-1] != "":
                out.append("")
            continue
        if table_row:
            cells = [plain(c.strip()) for c in stripped.strip("|").split("|")]
            if all(re.fullmatch(r":?-+:?", c) for c in cells):
                continue
            out += wrap(cells[0] + "：" + "；".join(cells[1:]), "- ", "  ")
            continue
        heading = re.match(r"#+\s+(.*)", stripped)
        if heading:
            if out[-1] != "":
                out.append("")
            out.append("【%s】" % plain(heading.group(1)))
            continue
        item = re.match(r"(- |\d+\. )(.*)", stripped)
        if item:
            out += wrap(plain(item.group(2)), item.group(1), " " * len(item.group(1)))
            continue
        out += wrap(plain(stripped), "", "")
    while out[-1] == "":
        out.pop()
    return "\ufeff" + "\r\n".join(out) + "\r\n"


def write_zip(epoch, target, files):
    # Zip times are calendar fields from 1980 on, in steps of two seconds.
    date_time = time.gmtime(max(epoch, 315532800))[:6]
    partial = target + ".partial"
    with zipfile.ZipFile(partial, "w") as z:
        for path in files:
            info = zipfile.ZipInfo(os.path.basename(path), date_time)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so external_attr holds the mode
            info.external_attr = (stat.S_IFREG | 0o644) << 16
            with open(path, "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
    os.replace(partial, target)


def main(argv):
    if len(argv) == 5 and argv[1] == "guide":
        with open(argv[2], encoding="utf-8") as f:
            text = guide_text(f.read(), argv[3])
        with open(argv[4], "w", encoding="utf-8", newline="") as f:
            f.write(text)
    elif len(argv) >= 5 and argv[1] == "zip":
        write_zip(int(argv[2]), argv[3], argv[4:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
