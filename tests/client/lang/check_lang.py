#!/usr/bin/env python3
"""Checks the client's language files against each other and the code.

Both files must parse (UTF-8 XML, root Data, one StringTable) and hold the
same text ids, the same dialog templates with the same control ids; every
text must use the same printf conversions in both; every text id the code
names (LangText, LangFormat, CMsgBox::ShowText, GetString with a number, and
the ids the dump tool lists) and every template and control id of every
registered dialog class (from the dump tool) must be there. Every
LangFormat call of the code must give as many arguments as its text has
conversions, in both files; a call whose text id is neither a number nor a
named constant must be listed in FORMATTED_BY_CODE with the ids it can take.

Usage: check_lang.py CH.xml EN.xml [--dump FILE | --dump-tool PROGRAM]
                     [--sources FOLDER ...]
Exit status 0 when everything holds, 1 otherwise (each fault on a line).
"""
import argparse
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

NAME = re.compile(r'^(IDS|IDD|CID)_(0|[1-9][0-9]*)$')
# Calls of the code that name a text id by number.
CODE_IDS = [
    re.compile(r'\bLangText\s*\(\s*(\d+)\s*\)'),
    re.compile(r'\bLangFormat\s*\(\s*(\d+)\s*,'),
    re.compile(r'\bShowText\s*\(\s*[^,()]+,\s*(\d+)\s*[,)]'),
    re.compile(r'\bGetString\s*\(\s*(?:[A-Za-z_][\w.>\-]*\s*,\s*)?(\d+)\s*\)'),
]
# LangFormat calls whose text id the code chooses at run time: (file name,
# the id expression) -> every id it can be, by the number of arguments the
# call gives.
FORMATTED_BY_CODE = {
    # CEventPanel::EventLine: the event's text (its kEventTexts table) with
    # the line's head, and the channel and new name where the event has them.
    ('CEventPanel.cpp', 'id'): {
        1: [558, 559, 564, 565, 560, 561, 267, 268, 563, 261, 265, 266, 567, 254, 568, 573, 259, 574, 260, 262,
            263, 264],
        2: [995, 566, 253, 569, 255, 570, 256, 571, 257, 572, 258],
        3: [996],
    },
    # DeviceKeyText's StateText: the state of the device key file.
    ('DeviceKeyText.cpp', 'StateText(fault)'): {1: [2800, 2801, 2802, 2803, 2804, 2805]},
    # CRemoteConfigPage::FillCheckList: the item texts its callers give.
    ('CRemoteConfigPage.cpp', 'nItemText'): {1: [804, 871, 872]},
}
FORMAT_CALL = re.compile(r'\bLangFormat\s*\(')
CONSTANT = r'\bconstexpr\s+[\w:]+\s+{}\s*=\s*(\d+)\s*;'
FLAGS = '-+ #0'
LENGTHS = 'hlqLjzt'


def conversions(text):
    """The conversion letters of a printf format, as the client's checked
    formatter reads it ("%%" is no conversion; a "*" width or precision
    takes an argument of its own)."""
    out = []
    i = 0
    n = len(text)

    def number(i):
        if i < n and text[i] == '*':
            out.append('*')
            return i + 1
        while i < n and text[i].isdigit():
            i += 1
        return i

    while i < n:
        if text[i] != '%':
            i += 1
            continue
        i += 1
        if i < n and text[i] == '%':
            i += 1
            continue
        while i < n and text[i] in FLAGS:
            i += 1
        i = number(i)
        if i < n and text[i] == '.':
            i = number(i + 1)
        while i < n and text[i] in LENGTHS:
            i += 1
        # A "%" before a character that is no ASCII letter is text ("25%透明",
        # a list item, no format): no conversion could be meant.
        if i < n and text[i].isascii():
            out.append(text[i])
            i += 1
    return out


class LangFile:
    def __init__(self, path):
        self.path = path
        self.errors = []
        self.texts = {}
        self.dialogs = {}  # idd -> (has title, {cid: text})
        try:
            root = ET.parse(path).getroot()
        except (ET.ParseError, OSError, UnicodeDecodeError) as e:
            self.errors.append(f'{path}: does not parse: {e}')
            return
        if root.tag != 'Data':
            self.errors.append(f'{path}: root element is {root.tag}, not Data')
            return
        tables = root.findall('StringTable')
        if len(tables) != 1:
            self.errors.append(f'{path}: {len(tables)} StringTable elements')
        for table in tables[:1]:
            for node in table:
                self._add(self.texts, node, 'IDS', node.text or '')
        for node in root:
            if node.tag == 'StringTable':
                continue
            controls = {}
            for ctrl in node:
                self._add(controls, ctrl, 'CID', ctrl.text or '')
            self._add(self.dialogs, node, 'IDD', ('Title' in node.attrib, controls))

    def _add(self, table, node, kind, value):
        m = NAME.match(node.tag)
        if not m or m.group(1) != kind:
            self.errors.append(f'{self.path}: element {node.tag} where {kind}_<id> belongs')
            return
        key = int(m.group(2))
        if key in table:
            self.errors.append(f'{self.path}: {node.tag} twice')
            return
        table[key] = value


def code_ids(folders):
    ids = {}
    for folder in folders:
        for base, _, files in os.walk(folder):
            for name in files:
                if not name.endswith(('.cpp', '.h')):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding='utf-8', errors='replace') as f:
                    text = f.read()
                for pattern in CODE_IDS:
                    for m in pattern.finditer(text):
                        ids.setdefault(int(m.group(1)), path)
    return ids


def split_call(text, at):
    """The top-level arguments of the call whose "(" is at text[at], and
    the position after its ")"; None when it does not close."""
    closing = {'(': ')', '{': '}', '[': ']'}
    args, stack, i, start = [], [], at, at + 1
    while i < len(text):
        c = text[i]
        if c in '"\'':
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            i = j + 1
            continue
        if c in closing:
            stack.append(closing[c])
        elif stack and c == stack[-1]:
            stack.pop()
            if not stack:
                args.append(text[start:i].strip())
                return args, i + 1
        elif c == ',' and len(stack) == 1:
            args.append(text[start:i].strip())
            start = i + 1
        i += 1
    return None


def braced_count(arg):
    """The number of items of a braced list ("{a, f(b, c)}" has 2); None
    when the argument is not one."""
    if not arg.startswith('{') or not arg.endswith('}'):
        return None
    inner = split_call('(' + arg[1:-1] + ')', 0)
    if inner is None:
        return None
    return 0 if inner[0] == [''] else len(inner[0])


def read_sources(folders):
    texts = {}
    for folder in folders:
        for base, _, files in os.walk(folder):
            for name in files:
                if name.endswith(('.cpp', '.h')):
                    path = os.path.join(base, name)
                    with open(path, encoding='utf-8', errors='replace') as f:
                        texts[path] = f.read()
    return texts


def format_calls(texts):
    """(where, id expression, ids, number of arguments) of every
    LangFormat call with a braced argument list; ids None when the id
    cannot be told."""
    calls = []
    everything = '\n'.join(texts.values())
    for path, text in texts.items():
        for m in FORMAT_CALL.finditer(text):
            split = split_call(text, m.end() - 1)
            if split is None or len(split[0]) != 2:
                continue
            expr, arg_list = split[0]
            count = braced_count(arg_list)
            if count is None:
                continue  # the definition, or a list built elsewhere
            where = f'{path}:{text.count(chr(10), 0, m.start()) + 1}'
            if expr.isdigit():
                calls.append((where, expr, [int(expr)], count))
                continue
            if re.fullmatch(r'[A-Za-z_]\w*', expr):
                pattern = CONSTANT.format(re.escape(expr))
                const = re.search(pattern, text) or re.search(pattern, everything)
                if const:
                    calls.append((where, expr, [int(const.group(1))], count))
                    continue
            known = FORMATTED_BY_CODE.get((os.path.basename(path), expr))
            calls.append((where, expr, None if known is None else known.get(count, []), count))
    return calls


def check_format_calls(files, texts):
    errors = []
    for where, expr, ids, count in format_calls(texts):
        if ids is None:
            errors.append(f'{where}: LangFormat({expr}, ...) formats a text the code chooses: '
                          f'list its ids in FORMATTED_BY_CODE')
            continue
        if not ids:
            errors.append(f'{where}: no text of FORMATTED_BY_CODE takes the {count} arguments of '
                          f'LangFormat({expr}, ...)')
        for i in ids:
            for f in files:
                if i not in f.texts:
                    continue  # the check of the used ids says it
                wants = len(conversions(f.texts[i]))
                if wants != count:
                    errors.append(f'{where}: IDS_{i} has {wants} conversions in {f.path}; '
                                  f'LangFormat({expr}, ...) gives {count} arguments')
    return errors


def parse_dump(text):
    ids, dialogs = {}, {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[0] == 'IDD':
            dialogs.setdefault(int(parts[1]), (parts[2], set()))
        elif len(parts) == 3 and parts[0] == 'CID':
            dialogs.setdefault(int(parts[1]), ('?', set()))[1].add(int(parts[2]))
        elif len(parts) == 2 and parts[0] == 'IDS':
            ids[int(parts[1])] = 'the code-to-text tables'
    return ids, dialogs


def check(ch_path, en_path, dump_text='', sources=()):
    ch, en = LangFile(ch_path), LangFile(en_path)
    errors = ch.errors + en.errors
    if errors:
        return errors
    for a, b in ((ch, en), (en, ch)):
        for i in sorted(set(a.texts) - set(b.texts)):
            errors.append(f'IDS_{i} is in {a.path} but not in {b.path}')
        for d in sorted(set(a.dialogs) - set(b.dialogs)):
            errors.append(f'IDD_{d} is in {a.path} but not in {b.path}')
    for d in sorted(set(ch.dialogs) & set(en.dialogs)):
        (t1, c1), (t2, c2) = ch.dialogs[d], en.dialogs[d]
        if t1 != t2:
            errors.append(f'IDD_{d}: Title in one file only')
        for c in sorted(set(c1) ^ set(c2)):
            errors.append(f'IDD_{d}/CID_{c} is not in both files')
    for i in sorted(set(ch.texts) & set(en.texts)):
        a, b = conversions(ch.texts[i]), conversions(en.texts[i])
        if a != b:
            errors.append(f'IDS_{i}: conversions {"".join(a) or "none"} in {ch.path}, '
                          f'{"".join(b) or "none"} in {en.path}')
    used, dialogs = parse_dump(dump_text)
    used.update(code_ids(sources))
    for i, where in sorted(used.items()):
        for f in (ch, en):
            if i not in f.texts:
                errors.append(f'IDS_{i} (used by {where}) is not in {f.path}')
    errors += check_format_calls((ch, en), read_sources(sources))
    for d, (cls, cids) in sorted(dialogs.items()):
        for f in (ch, en):
            if d not in f.dialogs:
                errors.append(f'IDD_{d} of {cls} is not in {f.path}')
                continue
            for c in sorted(cids - set(f.dialogs[d][1])):
                errors.append(f'IDD_{d}/CID_{c} of {cls} is not in {f.path}')
    return errors


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('ch')
    parser.add_argument('en')
    parser.add_argument('--dump', help='output of the dump tool, as a file')
    parser.add_argument('--dump-tool', help='the dump tool, run here')
    parser.add_argument('--sources', nargs='*', default=[])
    args = parser.parse_args(argv)
    dump = ''
    if args.dump:
        with open(args.dump, encoding='utf-8') as f:
            dump = f.read()
    if args.dump_tool:
        env = dict(os.environ, QT_QPA_PLATFORM=os.environ.get('QT_QPA_PLATFORM', 'offscreen'))
        run = subprocess.run([args.dump_tool], capture_output=True, text=True, env=env, timeout=120)
        if run.returncode != 0:
            print(f'{args.dump_tool} failed ({run.returncode}): {run.stderr}')
            return 1
        dump += run.stdout
    errors = check(args.ch, args.en, dump, args.sources)
    for e in errors:
        print(e)
    if not errors:
        print('language files: all ids and conversions agree')
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
