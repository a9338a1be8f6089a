#!/usr/bin/env python3
"""Checks every #include of the library against the layering table (layering.txt).

Scans the .h and .cpp files of platform/, state/ and the library folders the table lists, and
fails naming file, line and include for each include of a folder the including folder may not
use, of an unknown folder, or from a sub-folder that has no line of its own.
Usage: scripts/check-includes.py [repository root]
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_table(path):
    """Returns {folder: set of folders it may include}, with the table's own errors."""
    allowed, role_of, errors = {}, {}, []
    role = None
    for number, raw in enumerate(path.read_text().splitlines(), 1):
        line = raw.split('#', 1)[0].strip()
        if not line:
            continue
        if line.startswith('['):
            role = line.strip('[]')
            continue
        folder, *deps = line.split()
        for dep in deps:
            if dep not in allowed:
                errors.append(f'{path.name}:{number}: {folder} depends on {dep}, which no earlier line defines')
            elif role_of[dep] != role and role != 'host':  # the host section joins both roles
                errors.append(f'{path.name}:{number}: {folder} ({role}) depends on {dep} ({role_of[dep]})')
        allowed[folder] = set(deps) | {folder, 'state', 'platform'}
        role_of[folder] = role
    allowed['state'] = {'state', 'platform'}
    allowed['platform'] = {'platform'}
    return allowed, errors


def folder_of(rel, folders):
    """The longest table folder that holds rel (a path inside the repository), or None."""
    best = None
    for f in folders:
        if rel == f or rel.startswith(f + '/'):
            if best is None or len(f) > len(best):
                best = f
    return best


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    allowed, errors = read_table(root / 'layering.txt')
    library = [f for f in allowed if f not in ('state', 'platform')]
    platform_dirs = {p.name for p in (root / 'platform').iterdir() if p.is_dir()}

    def target_of(include):
        # Platform headers are included as "zel/..." (and may be as "platform/zel/...").
        first = include.split('/', 1)[0]
        if first in platform_dirs or first == 'platform':
            return 'platform'
        if first == 'state':
            return 'state'
        return folder_of(include.rsplit('/', 1)[0], library)

    files = []
    for top in sorted({f.split('/', 1)[0] for f in allowed}):
        if (root / top).is_dir():
            files += sorted(p for p in (root / top).rglob('*') if p.suffix in ('.h', '.cpp'))

    for path in files:
        rel = path.relative_to(root).as_posix()
        directory = rel.rsplit('/', 1)[0]
        first = rel.split('/', 1)[0]
        owner = first if first in ('state', 'platform') else folder_of(directory, library)
        if owner not in ('state', 'platform') and owner != directory:
            errors.append(f'{rel}: folder {directory}/ has code but no line in layering.txt')
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            m = INCLUDE.match(line)
            if not m or '/' not in m.group(2):
                continue  # same-folder includes
            quoted, include = m.group(1) == '"', m.group(2)
            target = target_of(include)
            if target is None:
                if quoted:  # <...> with an unknown folder is a system header
                    errors.append(f'{rel}:{number}: "{include}": unknown folder (not in layering.txt)')
                continue
            if target not in allowed[owner]:
                errors.append(f'{rel}:{number}: {owner}/ may not include "{include}" ({target}/)')

    if errors:
        print('include check failed (layering.txt, docs/layering.md):', file=sys.stderr)
        for e in errors:
            print('  ' + e, file=sys.stderr)
        return 1
    print(f'include check: {len(files)} files follow layering.txt')
    return 0


if __name__ == '__main__':
    sys.exit(main())
