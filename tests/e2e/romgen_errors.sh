#!/usr/bin/env bash
# romgen's command line and record errors: each case is run in a scratch
# directory holding only its object, and must give its messages and status
# and leave no output and no temporary beside it.  A name or an entry cut
# off inside a record body is 425, never a read past the body.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/romgen.bash"
rg_scratch

# Each case: status|messages|arguments|object description (lines split on
# ";"; none: no object).  The object is always x.obj.
cases=(
  "1|529|a b c|"
  "1|168 529|-Q x.obj|IDENT;END"
  "1|168 529|-G x.obj|IDENT;END"
  "1|405|-16,3 x.obj|IDENT;END"
  "1|404|-16x x.obj|IDENT;END"
  "1|402|-F00x12h x.obj|IDENT;END"
  "1|408|-Bzz x.obj|IDENT;END"
  "1|407|-U7x x.obj|IDENT;END"
  "1|409|-Pq x.obj|IDENT;END"
  "1|406|-Aq x.obj|IDENT;END"
  "1|393|-Wx x.obj|IDENT;END"
  "0|523|-W-10 x.obj|IDENT;END"
  "1|673|-S x.obj|IDENT;END"
  "1|410|-I -A x.obj|IDENT;END"
  "1|410|-E -U x.obj|IDENT;END"
  "1|410|-8 -P x.obj|IDENT;END"
  "1|410|-A -N x.obj|IDENT;END"
  "1|410|-Ss.sym -MA x.obj|IDENT;END"
  "1|410|-Ss.sym -N -U x.obj|IDENT;END"
  "1|141|missing.obj|"
  "1|141|-Cmissing.txt x.obj|IDENT;END"
  "1|424|x.obj|IDENT;RAWFILL 1 513 0;END"
  "0||x.obj|IDENT;RAWFILL 1 512 0;END"
  "1|422|x.obj|IDENT;TEXT 0 text 01"
  "1|422|x.obj| "
  "1|423|x.obj|IDENT;RAW 24 00;END"
  "1|423|x.obj|IDENT;RAW 0 00;END"
  "1|425|x.obj|IDENT;RAWLEN 10 1 00000000;END"
  "1|425|x.obj|IDENT;RAW 1 00000000 41 42;END"
  "1|425|x.obj|RAW 7 00 01 02;END"
  "1|425|x.obj|IDENT;RAW 2 10;END"
  "1|425|-MA x.obj|IDENT;RAW 4 34120000 1000 7400 5F;END"
  "1|425|-MA x.obj|IDENT;RAW 4 34120000 10;END"
  "1|425|x.obj|IDENT;TEXT 0 text 01;RAW 3 0000 02;END"
  "1|418|x.obj|IDENT;TEXT 0xFFF0 text 00;RELOC 0x10 2 x;END"
  "0||x.obj|IDENT;TEXT 0xFFF0 text 00;RELOC 0x0E 2 x;END"
  "1|419|x.obj|IDENT;TEXT 0 text 00;RELOC 0 3 x;END"
  "1|412|-E x.obj|IDENT;TEXT 0x100 text 00;END"
  "1|412|-P x.obj|IDENT;TEXT 0x100 text 00;END"
)
for c in "${cases[@]}"; do
  IFS='|' read -r want msgs args desc <<<"$c"
  rm -rf "${w:?}"/*
  files=()
  if [ -n "$desc" ]; then
    IFS=';' read -r -a lines <<<"$desc"
    obj x.obj "${lines[@]}"
    files=(x.obj)
  fi
  # shellcheck disable=SC2086
  rg $args
  check "romgen $args [$desc]: status" "$want" "$st"
  check "romgen $args [$desc]: messages" "$msgs" "$(rg_msgs)" || cat "$tmp/err"
  if [ "$want" = 1 ]; then only "${files[@]}"; else rm -f "$w/l.hex" "$w/l.com"; only "${files[@]}"; fi
done

# Relocation entries are counted: 65535 are taken, the 65536th is 420.
for n in 65535 65536; do
  python3 -c "
import sys
n = int(sys.argv[1])
print('IDENT'); print('TEXT 0 text 00')
for r in range(0, n, 100): print('RELOC' + ' 0 2 x' * min(100, n - r))
print('END')" $n >"$tmp/relocs.txt"
  "$objwrite" "$tmp/relocs.txt" "$w/x.obj"
  rg x.obj o
  check "$n relocations" "$([ $n = 65535 ] && echo 0 || echo "1 420")" "$(echo $st $(rg_msgs))"
done
rm -f "$w/o"

# A full device: every write is checked, the close too.
obj x.obj IDENT "TEXT 0 text 01" END
rg -I x.obj /dev/full
check "/dev/full: status" 1 "$st"
check "/dev/full: messages" 739 "$(rg_msgs)"
only x.obj

# A fatal end after the output was opened leaves the old file as it was.
echo old >"$w/keep.hex"
obj bad.obj IDENT "TEXT 0 text 01"
rg bad.obj keep.hex
check "old target kept" old "$(cat "$w/keep.hex")"
only x.obj bad.obj keep.hex

# -E<file>: diagnostics are appended to the file.
echo first >"$tmp/diag"
rg -E"$tmp/diag" -Q x.obj
check "-E<file> status" 1 "$st"
check "-E<file> text" "first 168 529" "$(sed -n '1p' "$tmp/diag") $(sed -n 's/^[^(]*(\([0-9]*\)) .*/\1/p' "$tmp/diag" | tr '\n' ' ' | sed 's/ $//')"

e2e_summary romgen_errors "romgen error"
