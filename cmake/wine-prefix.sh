#!/bin/sh
# Makes the Wine prefix a test run shares:
#   wine-prefix.sh PREFIX WINESERVER EMULATOR... wineboot --init
#
# Debian's Wine keeps the name of its server's temporary folder in a file in
# the prefix. In a new prefix the first client and the server it starts may
# each make a folder and miss each other ("chdir to /tmp/wine-…/server-…: No
# such file or directory"). So the server starts on its own first, writes
# that file, and every client then finds its folder.
set -eu
prefix=$1
wineserver=$2
shift 2
# The folder the first programs start in, made now: the prefix exists before
# Wine fills it, and they would say they cannot open it.
mkdir -p "$prefix/drive_c/windows/system32"
# It stays a few seconds past its last client, as a server a client starts
# does. Status 2 is a server already running in this prefix: it wrote the file.
status=0
WINEPREFIX=$prefix "$wineserver" -p5 || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 2 ]
exec "$@"
