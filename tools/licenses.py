#!/usr/bin/env python3
"""Writes LICENSES: the licence texts of the Debian packages whose code is in a
linked program.

The packages come from the program itself, never from a list kept by hand:
  --binary PROGRAM  the shared libraries it needs (ldd: the whole closure the
                    loader maps);
  --map FILE        the GNU ld map of its link: every static archive that gave
                    it a member (ImGui) and every object file it loaded (the
                    start-up code of the C library and the compiler);
  --file PATH       a file built into it (the font), repeatable.
Each file is resolved to its package with dpkg -S; files no package owns (our
own libraries in the build tree) are skipped. --package NAME=VERSION adds a
package directly (the tests use it with --doc-root, without dpkg).

The licence texts come from /usr/share/doc/PACKAGE/copyright. A machine-readable
file gives one licence per name its Files paragraphs use (an "or" / "and"
expression names several), with the text of its stand-alone License paragraph
or the text given in place; a file in any other form is one licence whose text
is the whole file. The version comes from dpkg-query, the address from the
file's Source field (else the package's Homepage, else its page on the Debian
package tracker).

Layout: the title line and a blank line; then one section per distinct licence
text: the heading "SPDX-ID - Full Name", a blank line, a line per package
"name version  address " each followed by a blank line, two more blank lines,
the text, two blank lines and ten hyphens. The output is rewritten only when
its contents change, so an unchanged result rebuilds nothing after it.
"""

import argparse
import os
import re
import subprocess
import sys

TITLE = "Third Party Licenses"

# Debian short licence names (lower case) to SPDX identifiers and full names.
SPDX = {
    "expat": ("MIT", "MIT License"),
    "mit": ("MIT", "MIT License"),
    "mit-x11": ("X11", "X11 License"),
    "x11": ("X11", "X11 License"),
    "apache-2.0": ("Apache-2.0", "Apache License 2.0"),
    "bsd-2-clause": ("BSD-2-Clause", 'BSD 2-Clause "Simplified" License'),
    "bsd-3-clause": ("BSD-3-Clause", 'BSD 3-Clause "New" or "Revised" License'),
    "bsd-4-clause": ("BSD-4-Clause", 'BSD 4-Clause "Original" or "Old" License'),
    "bsl-1.0": ("BSL-1.0", "Boost Software License 1.0"),
    "cc0-1.0": ("CC0-1.0", "Creative Commons Zero v1.0 Universal"),
    "isc": ("ISC", "ISC License"),
    "zlib": ("Zlib", "zlib License"),
    "libpng": ("Libpng", "libpng License"),
    "libpng-2.0": ("libpng-2.0", "PNG Reference Library version 2"),
    "ftl": ("FTL", "Freetype Project License"),
    "fsfap": ("FSFAP", "FSF All Permissive License"),
    "fsful": ("FSFUL", "FSF Unlimited License"),
    "fsfullr": ("FSFULLR", "FSF Unlimited License (with License Retention)"),
    "python": ("PSF-2.0", "Python Software Foundation License 2.0"),
    "beerware": ("Beerware", "Beerware License"),
    "bitstream-vera": ("Bitstream-Vera", "Bitstream Vera Font License"),
    "mpl-2.0": ("MPL-2.0", "Mozilla Public License 2.0"),
    "unicode-dfs-2016": ("Unicode-DFS-2016", "Unicode License Agreement - Data Files and Software (2016)"),
    "public-domain": ("LicenseRef-public-domain", "Public Domain"),
    "gpl-2": ("GPL-2.0-only", "GNU General Public License v2.0 only"),
    "gpl-2+": ("GPL-2.0-or-later", "GNU General Public License v2.0 or later"),
    "gpl-3": ("GPL-3.0-only", "GNU General Public License v3.0 only"),
    "gpl-3+": ("GPL-3.0-or-later", "GNU General Public License v3.0 or later"),
    "lgpl-2": ("LGPL-2.0-only", "GNU Library General Public License v2 only"),
    "lgpl-2+": ("LGPL-2.0-or-later", "GNU Library General Public License v2 or later"),
    "lgpl-2.1": ("LGPL-2.1-only", "GNU Lesser General Public License v2.1 only"),
    "lgpl-2.1+": ("LGPL-2.1-or-later", "GNU Lesser General Public License v2.1 or later"),
    "lgpl-3": ("LGPL-3.0-only", "GNU Lesser General Public License v3.0 only"),
    "lgpl-3+": ("LGPL-3.0-or-later", "GNU Lesser General Public License v3.0 or later"),
    "gfdl-1.2+": ("GFDL-1.2-or-later", "GNU Free Documentation License v1.2 or later"),
    "gfdl-1.3+": ("GFDL-1.3-or-later", "GNU Free Documentation License v1.3 or later"),
}
EXCEPTIONS = {
    "gcc-runtime-library": ("GCC-exception-3.1", "GCC Runtime Library exception 3.1"),
}
# The heading of a copyright file that is not machine-readable.
NOT_MACHINE_READABLE = ("NOASSERTION", "Debian copyright file, not machine-readable")


def heading_of(name):
    """'SPDX-ID - Full Name' for a Debian licence name."""
    base, exception = name.strip(), None
    m = re.match(r"^(.*?)\s+with\s+(.*?)\s+exception$", base, re.IGNORECASE)
    if m:
        base, exception = m.group(1), m.group(2)
    ident, full = SPDX.get(base.lower(), (None, None))
    if ident is None:
        ident, full = "LicenseRef-" + re.sub(r"[^A-Za-z0-9.]+", "-", base).strip("-"), base
    if exception is not None:
        eid, efull = EXCEPTIONS.get(exception.lower(), (None, None))
        if eid is None:
            eid = re.sub(r"[^A-Za-z0-9.]+", "-", exception).strip("-") + "-exception"
            efull = exception + " exception"
        ident, full = ident + " WITH " + eid, full + " with " + efull
    return ident + " - " + full


def read_text(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("latin-1")


def paragraphs(text):
    """The deb822 paragraphs of a file: lists of (field, [first line, continuation...])."""
    result, current, field = [], [], None
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        if not line.strip():
            if current:
                result.append(current)
            current, field = [], None
        elif line[0] in " \t" and field is not None:
            field[1].append(line)
        else:
            key, _, value = line.partition(":")
            field = (key.strip().lower(), [value.strip()])
            current.append(field)
    if current:
        result.append(current)
    return result


def field_of(paragraph, name):
    for key, lines in paragraph:
        if key == name:
            return lines
    return None


def continuation_text(lines):
    """The formatted text of continuation lines: one leading blank cut, ' .' a blank line."""
    out = []
    for line in lines:
        line = line[1:] if line[:1] in (" ", "\t") else line
        out.append("" if line.strip() == "." else line.rstrip())
    while out and not out[0]:
        out.pop(0)
    while out and not out[-1]:
        out.pop()
    return "\n".join(out)


def split_names(expression):
    """The licence names of an expression such as 'public-domain or Expat'."""
    names = re.split(r"\s*(?:,|\bor\b|\band\b)\s*", expression, flags=re.IGNORECASE)
    # "GPL-3+ with GCC-Runtime-Library exception" stays one name.
    return [n.strip() for n in names if n.strip()]


def first_url(text):
    m = re.search(r"(?:https?|ftp)://[^\s<>()\"',]+", text or "")
    return m.group(0).rstrip(".;") if m else None


def licences_of(text):
    """(source address or None, [(heading, text)]) of one copyright file."""
    paras = paragraphs(text)
    header = paras[0] if paras else []
    fmt = " ".join(field_of(header, "format") or [])
    if not re.search(r"copyright-format|dep-?5", fmt, re.IGNORECASE):
        return None, [(NOT_MACHINE_READABLE[0] + " - " + NOT_MACHINE_READABLE[1], text.strip("\n"))]

    source = first_url("\n".join(field_of(header, "source") or []))
    standalone = {}
    for p in paras[1:]:
        lic = field_of(p, "license")
        if lic is not None and field_of(p, "files") is None:
            standalone.setdefault(lic[0].lower(), continuation_text(lic[1:]))

    found = []
    for p in paras:
        lic = field_of(p, "license")
        if lic is None or (p is not header and field_of(p, "files") is None):
            continue
        given = continuation_text(lic[1:])
        if given:
            found.append((heading_of(lic[0]), given))
            continue
        for name in split_names(lic[0]):
            # A name without a text anywhere: the whole file says what it means.
            found.append((heading_of(name), standalone.get(name.lower()) or text.strip("\n")))
    if not found:
        found.append((NOT_MACHINE_READABLE[0] + " - " + NOT_MACHINE_READABLE[1], text.strip("\n")))
    return source, found


def layout(entries):
    """The LICENSES text. entries: [(name, version, address, [(heading, text)])]."""
    sections = {}
    for name, version, address, licences in entries:
        for heading, text in licences:
            lines = sections.setdefault((heading, text), set())
            lines.add(f"{name} {version}  {address} ")
    out = [TITLE, ""]
    for (heading, text), packages in sorted(sections.items()):
        out += [heading, ""]
        for line in sorted(packages):
            out += [line, ""]
        out += ["", ""]
        out += text.split("\n")
        out += ["", "", "-" * 10]
    return "\n".join(out) + "\n"


def shared_libraries(binary):
    result = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True)
    paths = []
    for line in result.stdout.splitlines():
        m = re.search(r"=>\s*(/\S+)", line) or re.match(r"\s*(/\S+)", line)
        if m:
            paths.append(m.group(1))
    return paths


def linked_inputs(map_file):
    """The archives that gave the link a member (the map's first section) and
    the object files it loaded (the start-up code of the C library and the
    compiler), from a GNU ld map. Relative paths are the build directory's."""
    paths = []
    for line in read_text(map_file).splitlines():
        m = re.match(r"^([^\s(]+\.a)\(", line) or re.match(r"^LOAD (\S+\.o)$", line)
        if m:
            paths.append(os.path.abspath(m.group(1)))
    return sorted(set(paths))


def owners(paths, skip_dirs):
    """The Debian packages (with architecture) that own `paths`, through dpkg -S."""
    candidates = {}
    for p in paths:
        if any(os.path.realpath(p).startswith(d + os.sep) for d in skip_dirs):
            continue
        forms = []
        for q in (p, os.path.realpath(p)):
            forms.append(q)
            # Merged /usr: the database may name either side.
            forms.append(q[4:] if q.startswith("/usr/") else "/usr" + q)
        for f in forms:
            candidates.setdefault(f, p)
    if not candidates:
        return set()
    result = subprocess.run(["dpkg", "-S", *candidates], capture_output=True, text=True)
    owned, packages = set(), set()
    for line in result.stdout.splitlines():
        if line.startswith("diversion ") or ": " not in line:
            continue
        names, path = line.rsplit(": ", 1)
        if path.strip() in candidates:
            owned.add(candidates[path.strip()])
            packages.update(n.strip() for n in names.split(","))
    for p in sorted(set(candidates.values()) - owned):
        print(f"licenses: no Debian package owns {p}; left out", file=sys.stderr)
    return packages


def package_facts(packages):
    """name -> (version, homepage, source package) from dpkg-query."""
    fmt = "${binary:Package}\t${Version}\t${Homepage}\t${source:Package}\n"
    result = subprocess.run(["dpkg-query", "-W", "-f", fmt, *sorted(packages)],
                            capture_output=True, text=True, check=True)
    facts = {}
    for line in result.stdout.splitlines():
        name, version, homepage, source = (line.split("\t") + ["", "", "", ""])[:4]
        facts[name.split(":")[0]] = (version, homepage, source or name.split(":")[0])
    return facts


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--binary")
    ap.add_argument("--map")
    ap.add_argument("--file", action="append", default=[])
    ap.add_argument("--package", action="append", default=[], help="NAME=VERSION, without dpkg")
    ap.add_argument("--skip-dir", action="append", default=[], help="files below it are ours")
    ap.add_argument("--doc-root", default="/usr/share/doc")
    ap.add_argument("--output", required=True)
    args = ap.parse_args()

    files = list(args.file)
    if args.binary:
        files += shared_libraries(args.binary)
    if args.map:
        files += linked_inputs(args.map)
    skip = [os.path.realpath(d) for d in args.skip_dir]
    names = {n.split(":")[0] for n in owners(files, skip)}

    facts = package_facts(names) if names else {}
    for given in args.package:
        name, _, version = given.partition("=")
        facts[name] = (version, "", name)

    entries = []
    for name in sorted(facts):
        version, homepage, source_package = facts[name]
        path = os.path.join(args.doc_root, name, "copyright")
        if os.path.exists(path):
            source, licences = licences_of(read_text(path))
        else:
            source, licences = None, [(NOT_MACHINE_READABLE[0] + " - " + NOT_MACHINE_READABLE[1],
                                       f"No copyright file at {path}.")]
        address = source or first_url(homepage) or f"https://tracker.debian.org/pkg/{source_package}"
        entries.append((name, version, address, licences))

    text = layout(entries)
    try:
        if read_text(args.output) == text:
            return 0
    except OSError:
        pass
    tmp = args.output + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
