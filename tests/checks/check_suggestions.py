#!/usr/bin/env python3
"""Every message of plugin-host that names an option or a command has a row
in the suggestions' table (tests/e2e/runner_suggestions_test.cpp), where the
suggestion is typed on the file that gave it; or it is listed below, with
the reason it suggests nothing to type.

A message is found in the runner's sources (comments left out) as a
statement whose string literals name an option (--name) or a command
(plugin-host with options, iconv, python3 -c, rsvg-convert, ...), or that
calls a function whose text names one (PARTS). A statement whose every
option only opens a literal ("--width " + given + ": ...") names the option
the user gave, to say what is wrong with its value: it suggests nothing.

A row (or an entry below) names its message by a piece of one of its
literals, spelled as the source spells it; the piece must fit one message
alone. A row's piece that fits no literal at all is stale.

    check_suggestions.py RUNNER_DIR TABLE
"""

import pathlib
import re
import sys

OPTION = re.compile(r'(?<![\w-])--[a-z][a-z0-9-]+')
COMMAND = re.compile(r'plugin-host (?:--|-|\[)|(?:&&|\|) plugin-host|'
                     r'\b(?:iconv|python3 -c|gzip -d|bzip2 -d|xz -d|zstd -d|unzip|rsvg-convert|pdftotext|'
                     r'apt install|pip install)\b|script/bootstrap')

# Functions whose text names an option and goes into messages: each call is
# a message of its own.
PARTS = ['DateFormatOption', 'RoleOption', 'Command']

# Statements that are --help's own text, not messages.
HELP_TEXT = re.compile(r'\b(?:add_option|add_flag|set_version_flag)\s*\(|\bCLI::App\b')

# Files that write plugin-host's description of itself.
OWN_TEXT = {
    'runner/program/options/Manual.cpp':
        "--help's examples, the manual page and the completion: program.manual_completion_and_help runs every example",
}

BUILT_WITHOUT = 'said only by a build without the library, which this suite does not build'
PLACEHOLDER = 'names the option to give with a placeholder for what only the user knows'
GIVEN = 'names the options the user gave, to say they do not go together or do not apply; nothing to add'

# Messages that name an option or a command but suggest nothing to type.
NOTHING_TO_TYPE = [
    ('Run with --help for more information.', 'the usage line after every usage error'),
    ('so it cannot write --html; run script/bootstrap', BUILT_WITHOUT),
    ('so it cannot write --png; install librsvg2-dev', BUILT_WITHOUT),
    ('install libcpp-httplib-dev (script/bootstrap)', BUILT_WITHOUT),
    ('bzip2 -dc ', BUILT_WITHOUT),
    ('xz -dc ', BUILT_WITHOUT),
    ('gzip -dc ', BUILT_WITHOUT),
    ('take the file out first: unzip ', BUILT_WITHOUT),
    ('zstd -d ', BUILT_WITHOUT),
    ('nor Shift_JIS, GB18030 or EUC-KR; convert it to UTF-8 first, with iconv', PLACEHOLDER),
    ('to see its text: pdftotext -layout ', "a PDF's text to look at: no table comes of it"),
    ('give its form with --date-format, or the column of the times with --column date=N', PLACEHOLDER),
    (' (give its form with --date-format)', PLACEHOLDER),
    ('if they are otherwise, name them with --header', "a note on a file read as it is: the columns' names are the user's to know"),
    ('; name the column that holds it: ', PLACEHOLDER),
    ('; name the columns that hold them: ', PLACEHOLDER),
    ('; add --svg FILE or --png FILE', PLACEHOLDER),
    ('; give --last, or --from and --to', GIVEN),
    (' and --param both give the ', GIVEN),
    ('--header is for files without one', GIVEN),
    ('--header gives ', GIVEN),
    (': no header row; the columns as --header names them', GIVEN),
    (': no header row; the columns as --column places them', GIVEN),
    ("' (--symbol); the header names ", GIVEN),
    ("no row of the symbol '", GIVEN),
    (' is later than --to ', GIVEN),
    (': there is no column ', GIVEN),
    ('NAME', PLACEHOLDER),
    ('with --svg or --html, as a chart or an interactive page', "--help's description of the program"),
    (' values given with --param; the ', GIVEN),
    ("), the reading of the column", 'the file holds dates of both orders: no option reads it as it is'),
    (': the port must be a number from 0 to 65535', 'examples of the form, beside the value given'),
    ('(to keep serving a file as it grows: --follow)', 'a followed file is served until the run is stopped: '
     'the live page\'s test covers it'),
    ('--follow needs --mode live', 'typed, a followed file is read until the run is stopped: the live tests follow files'),
    ('; --mode live needs no room for the text', 'says what live mode would not save; the way out is more memory'),
]


RAW = re.compile(r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(')


def strip_comments(text):
    """The text with its comments blanked (line breaks kept)."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append('\n' * text.count('\n', i, j))
            i = j
        elif (m := RAW.match(text, i)) and \
                (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            close = ')' + m.group(1) + '"'
            j = text.find(close, m.end())
            j = n if j < 0 else j + len(close)
            out.append(text[i:j])
            i = j
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


TOKEN = re.compile(r'(?<![\w])(?:u8|u|U|L)?R"([^()\\\s]{0,16})\((?:.|\n)*?\)\1"|"((?:[^"\\\n]|\\.)*)"|'
                   r"(?<![\w])'(?:[^'\\\n]|\\.)*'|[;{}]|\n|[^\"';{}\nRuUL]+|.")


def statements(text):
    """(line, [literals, adjacent ones joined, as spelled], code) of each
    statement: the text between ; { and }, comments left out. Raw strings
    (a page's script) are no messages."""
    text = strip_comments(text)
    result = []
    line, start, literals, code, joined = 1, 1, [], [], False
    for m in TOKEN.finditer(text):
        t = m.group(0)
        if t in (';', '{', '}'):
            if literals or code:
                result.append((start, literals, ''.join(code)))
            literals, code, joined, start = [], [], False, line
            continue
        line += t.count('\n')
        if m.group(2) is not None:
            if joined:
                literals[-1] += m.group(2)
            else:
                literals.append(m.group(2))
            joined = True
        elif t.strip():
            code.append(' RAW ' if m.group(1) is not None else t)
            joined = False
        else:
            code.append(' ')
    if literals or code:
        result.append((start, literals, ''.join(code)))
    return result


def echo_only(literals):
    """Every option opens its literal ("--width " + ...) and no command is named."""
    for lit in literals:
        if COMMAND.search(lit):
            return False
        for m in OPTION.finditer(lit):
            if lit[:m.start()].strip():
                return False
    return True


def main():
    runner, table = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    root = runner.parent
    calls = re.compile(r'\b(?:' + '|'.join(PARTS) + r')\s*\(')
    definitions = re.compile(r'\bstd::string\s+(?:' + '|'.join(PARTS) + r')\s*\(')
    sites, literals = [], []
    for f in sorted(runner.rglob('*')):
        if f.suffix not in ('.cpp', '.h') or not f.is_file():
            continue
        name = f.relative_to(root).as_posix()
        for line, lits, code in statements(f.read_text(encoding='utf-8')):
            literals.extend(lits)
            if name in OWN_TEXT or HELP_TEXT.search(code) or definitions.search(code):
                continue
            names = any(OPTION.search(l) or COMMAND.search(l) for l in lits)
            if (names and not echo_only(lits)) or (calls.search(code) and lits):
                sites.append((f'{name}:{line}', lits))

    table_text = strip_comments(table.read_text(encoding='utf-8'))
    rows = re.findall(r'\.source\s*=\s*"((?:[^"\\\n]|\\.)*)"', table_text)
    keys = [(k, f'the row {k!r} of {table.name}') for k in rows] + \
           [(k, f'the entry {k!r} of {pathlib.Path(__file__).name}') for k, _ in NOTHING_TO_TYPE]
    failures = []
    covered = set()
    for key, where in keys:
        # A whole literal of one message names it, though others hold it.
        fits = [s for s in sites if key in s[1]]
        if len(fits) != 1:
            fits = [s for s in sites if any(key in l for l in s[1])]
        if len(fits) > 1:
            failures.append(f'{where} fits {len(fits)} messages ({", ".join(s[0] for s in fits)}): '
                            'name one by a longer piece of its text')
        elif not fits and not any(key in l for l in literals):
            failures.append(f'{where} fits no text of the runner: the message changed or went')
        covered.update(s[0] for s in fits)
    for where, lits in sites:
        if where not in covered:
            failures.append(f'{where}: a message that names an option or a command has no row in {table.name} '
                            f'(nor an entry with its reason in {pathlib.Path(__file__).name}): "'
                            + '" ... "'.join(lits) + '"')
    for f in failures:
        print(f, file=sys.stderr)
    print(f'{len(sites)} messages name an option or a command; {len(rows)} rows, '
          f'{len(NOTHING_TO_TYPE)} with nothing to type; {len(failures)} failures')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
