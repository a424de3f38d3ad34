#!/usr/bin/env python3
"""Writes a help source (UTF-8) in the code page of the help's language.

Help viewers decode the pages, the contents and the index of a compiled
help in the ANSI code page of the language in the project (0x804: code page
936), whatever the pages say, so the compiled copies are GB2312 and their
charset declaration says so. A character outside GB2312 fails the build
instead of turning into a question mark in the viewer.

    encode_help.py SOURCE DESTINATION
"""
import re
import sys

CHARSET = "gb2312"
_DECLARED = re.compile(r'(<meta\s+http-equiv="Content-Type"\s+content="text/html;\s*charset=)utf-8(")', re.IGNORECASE)


def main(source, destination):
    with open(source, encoding="utf-8") as f:
        text = f.read()
    text = _DECLARED.sub(r"\g<1>" + CHARSET + r"\g<2>", text)
    for number, line in enumerate(text.splitlines(), 1):
        for column, ch in enumerate(line, 1):
            try:
                ch.encode(CHARSET)
            except UnicodeEncodeError:
                sys.exit(f"{source}:{number}:{column}: U+{ord(ch):04X} {ch!r} is not in {CHARSET.upper()}; "
                         f"the help viewer could not show it")
    with open(destination, "wb") as f:
        f.write(text.encode(CHARSET))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
