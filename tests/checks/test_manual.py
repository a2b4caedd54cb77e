"""plugin-host's manual page, bash completion, --help and --version: the same
options everywhere, a page mandoc finds clean, a completion that completes,
and every example of --help working when typed.

Environment: PLUGIN_HOST, MANUAL (plugin-host.1), COMPLETION (its bash
completion), EXAMPLE (a price file)."""

import gzip
import os
import pathlib
import re
import shutil
import shlex
import subprocess

import pytest

PLUGIN_HOST = os.environ["PLUGIN_HOST"]
MANUAL = pathlib.Path(os.environ["MANUAL"])
COMPLETION = pathlib.Path(os.environ["COMPLETION"])
EXAMPLE = pathlib.Path(os.environ["EXAMPLE"])


def run(*args, **kw):
    return subprocess.run([PLUGIN_HOST, *args], capture_output=True, text=True, **kw)


def help_text():
    done = run("--help")
    assert done.returncode == 0, done.stderr
    return done.stdout


def help_options():
    """The options --help lists: each name in its Options section."""
    section = help_text().split("\nOptions:\n", 1)[1].split("\n\n", 1)[0]
    names = set()
    for line in section.splitlines():
        head = line.strip().split(" ", 1)[0]
        names.update(n for n in head.split(",") if n.startswith("-"))
    return names


def manual_options():
    """The options the manual page's OPTIONS section lists."""
    text = MANUAL.read_text()
    section = text.split("\n.SH OPTIONS\n", 1)[1].split("\n.SH ", 1)[0]
    names = set()
    for head in re.findall(r"^\.TP\n(.*)$", section, re.M):
        names.update(n.replace("\\-", "-") for n in re.findall(r"\\fB([^\\]*(?:\\-[^\\]*)*)\\fR", head))
    return {n for n in names if n.startswith("-")}


def completion_options():
    text = COMPLETION.read_text()
    return set(re.search(r"if \[\[ \$cur == -\* \]\]; then\n\s+COMPREPLY=\(\$\(compgen -W '([^']*)'", text)[1].split())


def test_the_manual_and_the_completion_list_the_options_help_lists():
    listed = help_options()
    assert {"--help", "--version", "--plugin", "--mode", "-o", "--output"} <= listed
    assert manual_options() == listed
    assert completion_options() == listed


def test_mandoc_finds_the_manual_clean():
    if shutil.which("mandoc") is None:
        pytest.fail("no mandoc (Debian: mandoc; script/bootstrap installs it)")
    done = subprocess.run(["mandoc", "-Tlint", "-W", "all", str(MANUAL)], capture_output=True, text=True)
    assert done.returncode == 0 and done.stdout == "" and done.stderr == "", done.stdout + done.stderr
    assert gzip.decompress(pathlib.Path(str(MANUAL) + ".gz").read_bytes()).decode() == MANUAL.read_text()


def test_the_manual_shows_the_messages_as_the_program_writes_them():
    if shutil.which("mandoc") is None:
        pytest.fail("no mandoc (Debian: mandoc; script/bootstrap installs it)")
    done = run()
    assert done.returncode == 2
    prefix = done.stderr.split(" no INPUT", 1)[0]
    assert prefix == "plugin-host: error:", done.stderr
    shown = subprocess.run(["mandoc", "-Tutf8", str(MANUAL)], capture_output=True, text=True)
    assert shown.returncode == 0, shown.stderr
    # What a reader sees: overstruck bold and underlined letters as plain ones.
    text = re.sub(r".\x08", "", shown.stdout)
    diagnostics = " ".join(text.split("\nDIAGNOSTICS\n", 1)[1].split())
    assert f"\u201c{prefix}\u201d" in diagnostics, diagnostics[:200]


def test_the_synopsis_names_each_option_by_its_first_long_name():
    if shutil.which("mandoc") is None:
        pytest.fail("no mandoc (Debian: mandoc; script/bootstrap installs it)")
    section = help_text().split("\nOptions:\n", 1)[1].split("\n\n", 1)[0]
    firsts = []
    for line in section.splitlines():
        head = line.strip().split(" ", 1)[0].split(",")
        longs = [n for n in head if n.startswith("--")]
        if longs and longs[0] not in ("--help", "--version"):
            firsts.append(longs[0])
    shown = subprocess.run(["mandoc", "-Tutf8", str(MANUAL)], capture_output=True, text=True)
    text = re.sub(r".\x08", "", shown.stdout)
    synopsis = " ".join(text.split("\nSYNOPSIS\n", 1)[1].split("\nDESCRIPTION\n", 1)[0].split())
    assert "--acceleration" in firsts and "--maximum" in firsts
    missing = [n for n in firsts if f"[{n}" not in synopsis]
    assert missing == [], synopsis


def test_help_ends_with_five_examples_and_the_exit_codes():
    text = help_text()
    examples = text.split("\nExamples:\n", 1)[1].split("\n\n", 1)[0]
    commands = [l.strip() for l in examples.splitlines() if not l.startswith("      ")]
    assert len(commands) == 5 and all("plugin-host" in c for c in commands)
    codes = text.split("\nExit status:\n", 1)[1].split("\n\n", 1)[0]
    assert [l.split()[0] for l in codes.splitlines()] == ["0", "1", "2", "141"]


def test_every_example_works_when_typed(tmp_path):
    text = help_text()
    examples = text.split("\nExamples:\n", 1)[1].split("\n\n", 1)[0]
    commands = [l.strip() for l in examples.splitlines() if not l.startswith("      ")]
    prices = EXAMPLE.read_text()
    (tmp_path / "prices.csv").write_text(prices)
    (tmp_path / "prices.csv.gz").write_bytes(gzip.compress(prices.encode()))
    (tmp_path / "feed.csv").write_text(prices)
    header, rest = prices.split("\n", 1)
    (tmp_path / "quotes.csv").write_text(header.replace("High", "H").replace("Low", "L") + "\n" + rest)
    for command in commands:
        # A feed that ends, for the test; the program is the one built.
        typed = command.replace("tail -f", "cat").replace("plugin-host", shlex.quote(str(PLUGIN_HOST)))
        done = subprocess.run(["sh", "-c", typed], cwd=tmp_path, capture_output=True, text=True)
        assert done.returncode == 0, f"{command}: {done.stderr}"
    assert (tmp_path / "stops.csv").read_text().splitlines()[0].endswith(",ParCl")
    assert (tmp_path / "chart.svg").exists() and (tmp_path / "chart.html").exists() and (tmp_path / "live.html").exists()


def test_version_names_the_plugin_the_decoders_and_the_chart_page():
    done = run("--version")
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert re.fullmatch(r"plugin-host \d+\.\d+\.\d+", lines[0])
    plugin = re.fullmatch(r"plug-in loaded by default: (.*) \(Parabolic SAR, plotting ParCl\)", lines[1])
    assert plugin and pathlib.Path(plugin[1]).is_file()
    assert lines[2].startswith("decoders built in: gzip (zlib")
    assert "zstd" in lines[2] and "ZIP" in lines[2]
    assert re.fullmatch(r"chart page built in: TradingView Lightweight Charts [\d.]+ \(embedded.*\)", lines[3])


def complete(line, cwd):
    """What bash offers for the last word of `line` (a space at its end: a new word)."""
    script = f"""
source /usr/share/bash-completion/bash_completion
source {shlex.quote(str(COMPLETION))}
line={line!r}
read -ra COMP_WORDS <<<"$line"
[[ $line == *' ' ]] && COMP_WORDS+=('')
COMP_CWORD=$((${{#COMP_WORDS[@]}} - 1))
COMP_LINE=$line
COMP_POINT=${{#line}}
_plugin_host plugin-host "${{COMP_WORDS[COMP_CWORD]}}" "${{COMP_WORDS[COMP_CWORD-1]}}"
printf '%s\\n' "${{COMPREPLY[@]}}"
"""
    done = subprocess.run(["bash", "-c", script], cwd=cwd, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return sorted(w for w in done.stdout.splitlines() if w)


@pytest.mark.parametrize(
    "line, offered",
    [
        ("plugin-host --mode ", ["batch", "live"]),
        ("plugin-host --mode l", ["live"]),
        ("plugin-host --sv", ["--svg"]),
        ("plugin-host --column h", ["high="]),
        ("plugin-host --svg ", ["a b.csv", "prices.csv", "sub"]),
        ("plugin-host --output-header pr", ["prices.csv"]),
        ("plugin-host --param ", []),
    ],
)
def test_the_completion_completes_options_values_and_files(tmp_path, line, offered):
    if not pathlib.Path("/usr/share/bash-completion/bash_completion").exists():
        pytest.fail("no bash-completion (Debian: bash-completion; script/bootstrap installs it)")
    (tmp_path / "prices.csv").write_text("")
    (tmp_path / "a b.csv").write_text("")
    (tmp_path / "sub").mkdir()
    assert complete(line, tmp_path) == offered


def test_the_delimiters_and_zones_the_completion_offers_work_when_typed(tmp_path):
    if not pathlib.Path("/usr/share/bash-completion/bash_completion").exists():
        pytest.fail("no bash-completion (Debian: bash-completion; script/bootstrap installs it)")
    offered = complete("plugin-host --delimiter ", tmp_path)
    assert offered == [",", ":", "\\;", "\\|", "tab"]
    for word in offered:
        d = "\t" if word == "tab" else word[-1]
        (tmp_path / "p.csv").write_text(f"Date{d}High{d}Low\n2024-01-02{d}10{d}9\n")
        done = subprocess.run(["sh", "-c", f"{shlex.quote(PLUGIN_HOST)} --delimiter {word} p.csv"],
                              cwd=tmp_path, capture_output=True, text=True)
        assert done.returncode == 0, f"--delimiter {word}: {done.stderr}"
        assert done.stdout.splitlines()[-1] == f"2024-01-02{d}10{d}9{d}9", word
    if not pathlib.Path("/usr/share/zoneinfo/tzdata.zi").exists():
        pytest.fail("no zone list (Debian: tzdata; script/bootstrap installs it)")
    assert complete("plugin-host --timezone America/New_Y", tmp_path) == ["America/New_York"]
    zones = complete("plugin-host --timezone ", tmp_path)
    assert {"UTC", "Europe/London", "US/Eastern", "Asia/Kolkata"} <= set(zones) and len(zones) > 300
    (tmp_path / "p.csv").write_text("Date,High,Low\n2024-01-02 09:30,10,9\n")
    for zone in zones[::25] + ["US/Eastern"]:
        done = run("--timezone", zone, str(tmp_path / "p.csv"))
        assert done.returncode == 0, f"--timezone {zone}: {done.stderr}"
