"""The README's Python, as a reader types it. Its first command: in the
folder its `cd` names (here the build's own), through sh, with the PATH the
reader has, so that the interpreter it names is the one that finds the
module and NumPy. Its pandas example: pasted whole into Debian's python3
(this one) from the clone's root, the module's folder on the path.

check_readme_python.py README PYTHON_BUILD_DIR
"""

import os
import re
import subprocess
import sys


def main():
    readme, folder = sys.argv[1:3]
    text = open(readme, encoding="utf-8").read()
    section = text[text.index("\n## From Python\n"):]
    section = section[:section.index("\n## ", 1)]
    block = re.search(r"```sh\n(.*?)```", section, re.S)[1]
    lines = [l for l in block.splitlines() if l.strip()]
    cd = re.fullmatch(r"cd (\S+)\s*(#.*)?", lines[0])
    if not cd or not cd[1].endswith("/python"):
        print("the block does not start by going into the module's folder:", lines[0])
        return 1
    command = "\n".join(lines[1:])
    run = subprocess.run(["sh", "-c", command], cwd=folder, capture_output=True, text=True)
    if run.returncode != 0 or run.stdout != "[1. 1. 1.]\n":
        print(f"typed in {folder}:\n{command}\nexit {run.returncode}\n{run.stdout}{run.stderr}")
        return 1
    example = re.search(r"```python\n(.*?)```", section, re.S)[1]
    try:
        import pandas  # noqa: F401
    except ImportError:
        print("pandas cannot be imported by", sys.executable, "(Debian: python3-pandas)")
        return 1
    env = dict(os.environ, PYTHONPATH=os.path.abspath(folder))
    pasted = subprocess.run([sys.executable, "-c", example], cwd=os.path.dirname(os.path.abspath(readme)), env=env,
                            capture_output=True, text=True)
    if pasted.returncode != 0:
        print(f"the example failed:\n{pasted.stderr}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
