#!/usr/bin/env bash
# The Debian packages as a user gets them: made by cpack from the build,
# free of lintian errors, installed into a clean root with dpkg, the
# installed plugin-host run on the example and the installed module
# imported and run, then both removed, leaving no file behind.
#   check_debian_package.sh BUILD_DIR WORK_DIR EXAMPLE EXPECTED PYTHON
# Exit 77 (skipped) where dpkg cannot install into a root: not root, or no dpkg.
set -euo pipefail
build=$1 work=$2 example=$3 expected=$4 python=$5

if ((EUID != 0)); then
    echo "skipped: installing a package into a root with dpkg needs root (CI runs as root)"
    exit 77
fi
for tool in dpkg dpkg-deb dpkg-shlibdeps lintian; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: no $tool here (Debian: dpkg-dev, lintian; script/bootstrap installs them)"
        exit 77
    fi
done

rm -rf "$work"
mkdir -p "$work/packages"
fail() { echo "FAILED: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
shopt -s nullglob
debs=("$work"/packages/*.deb)
((${#debs[@]} == 2)) || fail "cpack made ${#debs[@]} packages, not parabolic-sar and python3-parabolic-sar"
for deb in "${debs[@]}"; do
    echo "$(dpkg-deb -f "$deb" Package): $(dpkg-deb -f "$deb" Depends)"
done

# lintian: no errors (its warnings and notes are shown).
lintian --tag-display-limit 0 "${debs[@]}" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -q '^E: ' "$work/lintian.log"; then
    fail "lintian found errors"
fi

# A clean root: only dpkg's own database. Its maintainer scripts run outside
# it (DPKG_ROOT tells them where), since the root holds no shell; the root
# holds none of the packages' dependencies either, which this machine has.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
dpkg=(dpkg --root="$root" --log="$work/dpkg.log" --force-script-chrootless --force-depends)
"${dpkg[@]}" -i "${debs[@]}" || fail "dpkg -i into $root"
for package in parabolic-sar python3-parabolic-sar; do
    dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}\n' "$package" | grep -q 'install ok installed' ||
        fail "$package is not installed"
done

# The installed program finds its plug-in, and writes the example's stops.
"$root/usr/bin/plugin-host" "$example" >"$work/out.csv" || fail "the installed plugin-host failed"
cmp "$work/out.csv" "$expected" || fail "the installed plugin-host wrote other stops than $expected"
for file in usr/share/man/man1/plugin-host.1.gz usr/share/bash-completion/completions/plugin-host \
            usr/share/doc/parabolic-sar/README.md usr/share/doc/parabolic-sar/copyright; do
    [[ -f $root/$file ]] || fail "the package installs no /$file"
done

# The installed module finds the installed plug-in through its own run path
# (not the build's), and its stops are plugin-host's.
# Imported as root would import it, writing its bytecode beside it, which
# the removal must take away too.
modules=$root/usr/lib/python3/dist-packages
(cd "$work" && env -u PYTHONDONTWRITEBYTECODE PYTHONPATH="$modules" "$python" -c "import parabolic_sar") ||
    fail "import parabolic_sar"
[[ -d $modules/parabolic_sar/__pycache__ ]] || fail "the import wrote no bytecode beside the module"
PYTHONPATH="$modules" ROOT="$root" EXPECTED="$expected" "$python" - <<'EOF' || fail "the installed module"
import csv, os, numpy, parabolic_sar
plugin = os.path.realpath(parabolic_sar.PLUGIN)
assert plugin.startswith(os.path.realpath(os.environ["ROOT"]) + "/"), f"the module runs {plugin}"
rows = list(csv.DictReader(open(os.environ["EXPECTED"])))
high, low = (numpy.array([float(r[c]) for r in rows]) for c in ("High", "Low"))
expected = numpy.array([float(r["ParCl"]) for r in rows])
assert (parabolic_sar.sar(high, low).view(numpy.uint64) == expected.view(numpy.uint64)).all()
print("installed module:", plugin)
EOF

# Removed, nothing is left but dpkg's own records.
"${dpkg[@]}" --purge python3-parabolic-sar parabolic-sar || fail "dpkg --purge"
left=$(cd "$root" && find . -mindepth 1 -not -path './var/lib/dpkg*' -not -path ./var/lib -not -path ./var)
[[ -z $left ]] || fail "files left after the packages were removed:"$'\n'"$left"
echo "installed, ran and removed cleanly: ${debs[*]##*/}"
