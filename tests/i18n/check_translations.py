#!/usr/bin/python3
"""The check that a program's English interface is complete.

1. lupdate runs over the program's sources into a copy of its .ts (the repository's file is not
   touched); every message it leaves without a finished translation (a new text, one never
   translated, one marked unfinished) is listed. lupdate reads the sources as UTF-8.
2. A scan of the program's C++ sources for string literals with Chinese characters that do not
   go through the translation system. A literal passes when it is the text argument of tr(),
   translate(), QT_TR_NOOP() or QT_TRANSLATE_NOOP(), or when its statement writes the log file
   (WriteLog) or carries the comment "// notr" (a text of the wire or of a file, which stays as
   it is; docs/i18n.md lists them).

check_translations.py --lupdate PATH --ts FILE --sources LIST [--include DIR]
(exit 0 clean, 1 problems)
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

CJK = re.compile('[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]')
# The call whose text argument a literal may be: tr("..."), translate("ctx", "..."),
# QT_TR_NOOP("..."), QT_TRANSLATE_NOOP("ctx", "..."), also with u8 / QStringLiteral-free forms.
TRANSLATED_BEFORE = re.compile(
    r'(\btr|\bQT_TR_NOOP|\bQT_TR_N_NOOP)\s*\(\s*$'
    r'|(\btranslate|\bQT_TRANSLATE_NOOP|\bQT_TRANSLATE_N_NOOP)\s*\(\s*"[^"]*"\s*,\s*$')


def unfinished_messages(lupdate, ts, sources, includes):
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, os.path.basename(ts))
        shutil.copyfile(ts, copy)
        run = subprocess.run([lupdate, '-source-language', 'zh_CN', '-target-language', 'en',
                              '-locations', 'none', '-no-obsolete']
                             + ['-I' + i for i in includes] + ['@' + sources, '-ts', copy],
                             capture_output=True, text=True)
        if run.returncode != 0:
            return ['lupdate failed: ' + run.stdout + run.stderr]
        root = ET.parse(copy).getroot()
        for context in root.iter('context'):
            name = context.findtext('name')
            for message in context.iter('message'):
                source = message.findtext('source') or ''
                translation = message.find('translation')
                kind = translation.get('type') if translation is not None else 'missing'
                forms = [f.text for f in translation.iter('numerusform')] if translation is not None else []
                text = translation.text if translation is not None else None
                if kind in ('unfinished', 'missing') or (not forms and not (text or '').strip()
                                                        and source.strip()):
                    problems.append('%s: "%s" has no finished English translation' % (name, source))
    return problems


def strip_comments(code):
    """The code with comments blanked (string literals kept), and the comments' text per line."""
    out = []
    notes = {}
    i, line = 0, 1
    n = len(code)
    while i < n:
        c = code[i]
        if c == '\n':
            line += 1
            out.append(c)
            i += 1
        elif code.startswith('//', i):
            end = code.find('\n', i)
            end = n if end < 0 else end
            notes.setdefault(line, []).append(code[i:end])
            out.append(' ' * (end - i))
            i = end
        elif code.startswith('/*', i):
            end = code.find('*/', i + 2)
            end = n if end < 0 else end + 2
            chunk = code[i:end]
            out.append(re.sub(r'[^\n]', ' ', chunk))
            line += chunk.count('\n')
            i = end
        elif c == '"' or (c == "'"):
            j = i + 1
            while j < n and code[j] != c:
                j += 2 if code[j] == '\\' else 1
            out.append(code[i:j + 1])
            line += code[i:j + 1].count('\n')
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out), notes


def untranslated_literals(sources):
    problems = []
    for path in sources:
        if not path.endswith(('.cpp', '.h')):
            continue
        with open(path, encoding='utf-8') as f:
            code, notes = strip_comments(f.read())
        for m in re.finditer(r'"((?:[^"\\\n]|\\.)*)"', code):
            literal = m.group(1)
            if not CJK.search(literal):
                continue
            before = code[:m.start()]
            # The statement the literal stands in: back to the last ; { or }.
            start = max(before.rfind(';'), before.rfind('{'), before.rfind('}')) + 1
            statement = code[start:m.end()]
            tail = code[m.end():code.find(';', m.end()) + 1 if code.find(';', m.end()) >= 0 else len(code)]
            # A literal directly inside u"" / QStringLiteral("") still counts by its call.
            if TRANSLATED_BEFORE.search(re.sub(r'(QStringLiteral|QLatin1String|u8)\s*\(\s*$', '', before[-120:])) \
                    or TRANSLATED_BEFORE.search(before[-120:]):
                continue
            if 'WriteLog(' in statement or 'WriteLog(' in tail:
                continue
            first = before.count('\n') + 1
            last = first + (code[m.start():m.end()] + tail).count('\n')
            begin = start + len(code[start:]) - len(code[start:].lstrip())
            statement_first = code[:begin].count('\n') + 1
            lines = list(range(statement_first, last + 1))
            code_lines = code.split('\n')
            # A comment alone on the line above the statement counts for the statement.
            if statement_first >= 2 and not code_lines[statement_first - 2].strip():
                lines.append(statement_first - 1)
            if any('notr' in note for l in lines for note in notes.get(l, [])):
                continue
            problems.append('%s:%d: "%s" does not go through the translation system'
                            % (os.path.relpath(path), first, literal))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--lupdate', required=True)
    parser.add_argument('--ts', required=True)
    parser.add_argument('--sources', required=True)
    parser.add_argument('--include', action='append', default=[])
    args = parser.parse_args()
    with open(args.sources, encoding='utf-8') as f:
        sources = [s for s in f.read().split('\n') if s]
    problems = unfinished_messages(args.lupdate, args.ts, args.sources, args.include)
    problems += untranslated_literals(sources)
    for p in problems:
        print(p)
    print('%s: %d problem(s)' % (os.path.basename(args.ts), len(problems)))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
