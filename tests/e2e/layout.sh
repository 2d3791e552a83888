#!/usr/bin/env bash
# Install-layout discovery from the program's own path: the same version
# directory from <version>/bin, <version>/nyx/bin and <version>/nyx-as/bin,
# and no layout from anywhere else.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
probe="$ORVIK_STAGE/nyx/bin/zelprobe"
e2e_scratch
tmp=$(cd -P "$tmp" && pwd)   # the program sees its resolved path

# expect NAME PROGRAM INSTALL VERSION BASE DAT ("(none)" for a missing one)
expect() {
  check "$1" "$(printf 'install: %s\nversion: %s\nbase: %s\ndat: %s' "$3" "$4" "$5" "$6")" "$("$2" layout 2>&1)"
}
none() { expect "$1" "$2" "(none)" "(none)" "(none)" "(none)"; }
found() { expect "$1" "$2" "$(dirname "$3")" "$3" "$3/nyx" "$3/nyx/dat"; }

place() {  # place DIR: copy the program into DIR, print its path
  mkdir -p "$1" && cp "$probe" "$1/zelprobe" && echo "$1/zelprobe"
}

stage=$(cd -P "$ORVIK_STAGE" && pwd)
found staged "$probe" "$stage"

# A copy of the staged tree's directories.
v="$tmp/inst/v2.31"
(cd "$ORVIK_STAGE" && find . -type d) | while read -r d; do mkdir -p "$v/$d"; done
found version-bin "$(place "$v/bin")" "$v"
found nyx-bin "$(place "$v/nyx/bin")" "$v"
found nyx-as-bin "$(place "$v/nyx-as/bin")" "$v"

# "bin" and the nyx directory names compare without case; trailing dots drop.
w="$tmp/odd/v9"
mkdir -p "$w/nyx"
found upper-bin "$(place "$w/BIN")" "$w"
found trailing-dots "$(place "$w/bin..")" "$w"
found upper-nyx "$(place "$w/NYX/Bin")" "$w"
found upper-nyx-as "$(place "$w/Nyx-As/bin")" "$w"

# A symbolic link resolves to the real program first.
mkdir -p "$tmp/links/bin" "$tmp/links/tools"
ln -s "$v/nyx/bin/zelprobe" "$tmp/links/tools/zelprobe"
found through-link "$tmp/links/tools/zelprobe" "$v"
ln -s "$tmp/links/tools/zelprobe.real" "$tmp/links/bin/zelprobe"
cp "$probe" "$tmp/links/tools/zelprobe.real"
mkdir -p "$tmp/links/nyx"
none link-into-non-bin "$tmp/links/bin/zelprobe"

# No layout: directory not called bin, or no "nyx" entry in the version directory.
none not-bin "$(place "$v/tools")"
none bin-suffix "$(place "$v/xbin")"
none no-nyx "$(place "$tmp/bare/v1/bin")"
none nyx-as-without-nyx "$(place "$tmp/bare/v2/nyx-as/bin")"

e2e_summary layout layout
