#!/usr/bin/env bash
# mergix's files: the log (header, search results, the memory report with
# ranges, checksum results and the map), the output written over one of
# its inputs, write failures (fatal 413), and what a failed run leaves: the
# -O target as it was, no temporary, no log it created.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/mergix.bash"
e2e_scratch
mx_fixtures

# The example of the report: 32 bytes at 0 and a checksum at 0x1FFE.
mx code32.hex -CK=0-1F@1FFEw2 -LOGFILE=l.log -O -SIZE
want="### Mergix logfile and output summary ###
### Memory Usage ###
 Unused memory ranges:
  20h - 1FFDh
  
 Stored checksum result ranges:
  1FFEh - 1FFFh
  
 code32.hex ranges:
  0h - 1Fh
  
Total data: 36 (24h) bytes

### Checksum Reports ###
 Checksum 0 : (0h to 1Fh) = 0xF001

### Hex Memory Map ###
 Legend:
  - = Unused memory
  F = Filled ROM
  S = Stored serial code
  A = Stored ASCII string
  R = Reserved for checksum
  C = Stored checksum result
  T = Trailing code
  & = Find & replace opcode
  X = Find & delete opcode
  1 = code32.hex
00000000: $(printf '1%.0s' {1..32})$(printf -- '-%.0s' {1..32})
00001FC0: $(printf -- '-%.0s' {1..62})CC"
check "report of the example" "$want" "$(cat "$tmp/l.log")"
check "size line" "Total data: 36 (24h) bytes" "$(cat "$tmp/out")"

# Ranges of several kinds, a gap with no range open, and input 4's legend.
mx four.hex four.hex four.hex r0-0s40,four.hex -SERIAL=AA@81 -FILL=w1:0@0x83:0x83 -LOGFILE=l.log
got=$(sed -n '/ranges:/,/^###/p' "$tmp/l.log" | grep -v '^ *$')
check "ranges" " Unused memory ranges:
  4h - 3Fh
  41h - 80h
  82h - 82h
  84h - BFh
 Filled ROM ranges:
  83h - 83h
 Stored serial code ranges:
  81h - 81h
 four.hex ranges:
  0h - 3h
 r0-0s40,four.hex ranges:
  40h - 40h
### Hex Memory Map ###" "$got"
check "fourth input's symbol" "  4 = r0-0s40,four.hex" "$(grep '^  4 = ' "$tmp/l.log")"

# Search results: a match deleted (with its warning and a title cut to 14
# characters), a search without matches, in the order they run.
mx find.hex "-FIND=1234@0-FFwtA#very#long#title,DELETE" -FIND=9999@0-FF,REPLACE=1111 -LOGFILE=l.log
want="### Mergix logfile and output summary ###
### OP Code find / replace / delete results ###
 Search results for OPCode (9999h & FFFFFFFFh):
  No occurances found.
 Search results for A very long ti (1234h & FFFFFFFFh):
  found (1234h) at address 0h and deleted

### Memory Usage ###"
check "search results" "$want" "$(sed -n '1,/^### Memory/p' "$tmp/l.log")"
check "search warning" "(1212) found A very long ti (1234h) at address 0h (warning)" "$(cat "$tmp/err")"
mx find.hex -FIND=7856@0-FF/2,REPLACE=ABCDM00FF -LOGFILE=l.log
check "replace log" "  found (7856h) at address 2h, replaced with (78CDh)" "$(grep found "$tmp/l.log")"
check "replace records" ":040000003412CD7871 :00000001FF" "$recs"

# The output may name its input: the file is rewritten.
cp "$tmp/four.hex" "$tmp/t.hex"
mx t.hex -Ot.hex -FILL=w1:0xFF@4:7
check "rewritten input" ":0800000001020304FFFFFFFFF2 :00000001FF" "$(tr '\n' ' ' <"$tmp/t.hex" | sed 's/ $//')"

# Failed runs: the target as it was, no temporary, no log they created;
# an error that is not fatal keeps the log.
cp "$tmp/four.hex" "$tmp/t.hex"
mx t.hex -Ot.hex -SERIAL=AA@0 -LOGFILE=f.log
check "failed run status" "1" "$st"
cmp -s "$tmp/t.hex" "$tmp/four.hex" || fail "a failed run changed its -O target"
[ -e "$tmp/f.log" ] && fail "a fatal run left the log it created"
mx four.hex -CK=0-3@10w2g6 -LOGFILE=e.log -O
[ "$st" = 1 ] && [ -s "$tmp/e.log" ] || fail "an error run lost its log (status $st)"
ls "$tmp" | grep -q '^zel' && fail "a temporary was left: $(ls "$tmp")"

# Write failures are fatal 413 with the name; a device target is written
# in place, not replaced.
( cd "$tmp" && "$mergix" four.hex >/dev/full 2>err ); st=$?
check "stdout full" '1:(413) write error on "stdout"' "$st:$(cat "$tmp/err")"
mx four.hex -LOGFILE=/dev/full
check "log full" '1:(413) write error on "/dev/full"' "$st:$(cat "$tmp/err")"
[ -c /dev/full ] || fail "/dev/full was replaced"
mx four.hex -O/dev/full
check "device output full" '1:(413) write error on "/dev/full"' "$st:$(cat "$tmp/err")"
mx four.hex -O/dev/null
check "device output" "0:" "$st:$(cat "$tmp/err")"
[ -c /dev/null ] || fail "/dev/null was replaced"
mx four.hex -Ono/such/dir/o.hex
check "output in a missing directory" "378" "$(msgnums <"$tmp/err")"

e2e_summary mergix_files "mergix files"
