"""The README's --state and --turns example, run as a reader would: its
plugin-host command on the shared SPY file, then its pandas snippet, whose
output must be what the README says it prints.

check_readme_state.py README PLUGIN_HOST SPY_CSV WORK_DIR REQUIRED
Exits 77 (skipped) where pandas cannot be imported, unless REQUIRED is 1.
"""

import os
import re
import shlex
import subprocess
import sys


def main():
    readme, plugin_host, spy, work, required = sys.argv[1:6]
    try:
        import pandas  # noqa: F401
    except ImportError:
        print("pandas cannot be imported by", sys.executable)
        return 1 if required == "1" else 77
    if not os.path.isfile(spy):
        print("no shared price file", spy)
        return 1 if required == "1" else 77
    text = open(readme, encoding="utf-8").read()
    section = text[text.index("### State and turns"):]
    section = section[:section.index("\n### ")]
    blocks = re.findall(r"```(\w*)\n(.*?)```", section, re.S)
    command = next(body for kind, body in blocks if kind == "sh").strip()
    snippet = next(body for kind, body in blocks if kind == "python")
    printed = next(body for kind, body in blocks if kind == "")

    os.makedirs(work, exist_ok=True)
    args = shlex.split(command)
    assert args[0] == "plugin-host", command
    args[0] = plugin_host
    args = [spy if a == "spy.csv" else a for a in args]
    run = subprocess.run(args, cwd=work, capture_output=True, text=True)
    if run.returncode != 0:
        print("plugin-host failed:", run.returncode, run.stderr)
        return 1
    shown = subprocess.run([sys.executable, "-c", snippet], cwd=work, capture_output=True, text=True)
    if shown.returncode != 0:
        print("the snippet failed:", shown.stderr)
        return 1
    if shown.stdout != printed:
        print("the snippet printed:\n" + shown.stdout + "the README says:\n" + printed)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
