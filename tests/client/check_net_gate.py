#!/usr/bin/env python3
"""Every call of the network library in the client goes through its gate
(client/services/NetGate.h): the exports named in include/ORV_Net_SDK.h
may appear in client/ only as the gate's template argument,
NetCall<ORV_Net_X>(...), and each one the client calls is listed in the
gate with whether it can wait for a device. A direct call, or a pointer to
an export handed on, would bypass the gate's refusal of waiting calls on
the GUI thread. And no co_await of a device flow stands in the condition
of an if or a loop, nor takes a lambda written inside it (DeviceFlow.h:
the compiler destroys those temporaries too early, or twice).

Usage: check_net_gate.py ROOT
Exit status 0 when the client holds to it; else each offending line."""
import os
import re
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
HEADER = os.path.join(ROOT, 'include', 'ORV_Net_SDK.h')
GATE = os.path.join(ROOT, 'client', 'services', 'NetGate.h')
CLIENT = os.path.join(ROOT, 'client')


def exports():
    with open(HEADER, encoding='utf-8') as f:
        text = f.read()
    return set(re.findall(r'ORV_NET_API\s+[^;(]*?\b(ORV_(?:Net|NET)_\w+)\s*\(', text))


def strip_comments(line, in_block):
    out = ''
    i = 0
    while i < len(line):
        if in_block:
            end = line.find('*/', i)
            if end < 0:
                return out, True
            i = end + 2
            in_block = False
        elif line.startswith('/*', i):
            in_block = True
            i += 2
        elif line.startswith('//', i):
            break
        elif line[i] == '"':
            j = i + 1
            while j < len(line) and line[j] != '"':
                j += 2 if line[j] == '\\' else 1
            out += '""'
            i = j + 1
        else:
            out += line[i]
            i += 1
    return out, in_block


def main():
    names = exports()
    if len(names) < 100:
        print(f'only {len(names)} exports found in {HEADER}')
        return 1
    listed = set()
    with open(GATE, encoding='utf-8') as f:
        for m in re.finditer(r'ORV_NET_GATE_EXPORT\((ORV_\w+),', f.read()):
            listed.add(m.group(1))
    unknown = listed - names
    failures = [f'{GATE}: lists {n}, which the header does not export' for n in sorted(unknown)]
    pattern = re.compile(r'\b(ORV_(?:Net|NET)_\w+)\b')
    for folder, _, files in os.walk(CLIENT):
        for name in sorted(files):
            if not name.endswith(('.cpp', '.h')):
                continue
            path = os.path.join(folder, name)
            if os.path.samefile(path, GATE):
                continue
            in_block = False
            with open(path, encoding='utf-8', errors='replace') as f:
                for number, raw in enumerate(f, 1):
                    line, in_block = strip_comments(raw, in_block)
                    if 'co_await' in line and re.search(r'[(,]\s*\[[^\]]*\]\s*(\(|\{|mutable|->)', line):
                        failures.append(f'{os.path.relpath(path, ROOT)}:{number}: a lambda written inside a '
                                        f'co_await (DeviceFlow.h): {raw.strip()}')
                    if re.search(r'\b(if|while)\s*\(\s*!?\s*co_await\b', line):
                        failures.append(f'{os.path.relpath(path, ROOT)}:{number}: co_await in a condition '
                                        f'(DeviceFlow.h): {raw.strip()}')
                    for m in pattern.finditer(line):
                        export = m.group(1)
                        if export not in names:
                            continue
                        gated = line[:m.start()].endswith('NetCall<') and line[m.end():].startswith('>')
                        rel = os.path.relpath(path, ROOT)
                        if not gated:
                            failures.append(f'{rel}:{number}: {export} outside NetCall<...>: {raw.strip()}')
                        elif export not in listed:
                            failures.append(f'{rel}:{number}: {export} is not listed in the gate')
    for failure in failures:
        print(failure)
    print(f'{len(failures)} direct call(s) of the network library outside its gate')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
