#!/usr/bin/env bash
# romgen's memory image: the checksum list, the store rule and its
# overwrite warning, 200 pages (past the 150 resident buffers, so through
# the swap file) and the 4000-page limit, and raw binary output; images are
# compared side by side with srec_cat of the same bytes.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/romgen.bash"
rg_scratch

all_bytes=$(for ((i = 0; i < 256; i++)); do printf ' %02X' $i; done)
obj ff.obj IDENT "TEXT 0 text $all_bytes" END

# Checksum lists: status|list|the count of checksum messages, or the error
# number|the records after the data (the checksum's own record first).
cases=(
  "0|0-FF 100|1|:01010000807E"
  "0|0-FF 100-101|1|:02010000807FFE"
  "0|0-FF 100-103|1|:04010000807F0000FC"
  "0|/* a comment */ 0-FF 100-100 +1|1|:01010000817D"
  "0|0-3 100 0-100 101|2|:02010000068671"
  "1|0-FF 100-102|430|"
  "1|0-FF|427|"
  "1|0-FF 1x0|427|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r want list msgs after <<<"$c"
  printf '%s\n' "$list" >"$w/ck.txt"
  rm -f "$w/o"
  rg -Cck.txt ff.obj o
  check "-C '$list': status" "$want" "$st"
  got=$(rg_msgs)
  [ "$want" = 0 ] && got=$(grep -c 'checksum .* placed at' "$tmp/err")
  check "-C '$list': messages" "$msgs" "$got" || cat "$tmp/err"
  [ "$want" = 0 ] && check "-C '$list': records" "$after :00000001FF" "$(sed -n '9,$p' "$w/o" | tr '\n' ' ' | sed 's/ $//')"
done
# The message text, and the list read from stdin.
(cd "$w" && printf '0-FF 100\n' | "$romgen" -C ff.obj o 2>"$tmp/err")
check "checksum message" "8-bit checksum 80 placed at 0100" "$(sed 's/^[^:]*: //' "$tmp/err")"
check "checksum from stdin" ":01010000807E" "$(sed -n 9p "$w/o")"
# 256 entries are taken, the 257th is 427.
for n in 256 257; do
  for ((i = 0; i < n; i++)); do echo "0-0 200"; done >"$w/many.txt"
  rg -Cmany.txt -W-9 ff.obj o
  check "$n checksum entries" "$([ $n = 256 ] && echo 0 || echo 1)" "$st"
done

# The store rule: equal values are quiet, a different one warns once for
# the run and wins.
obj twice.obj IDENT "TEXT 0x10 text 01 05" "TEXT 0x10 text 01" "TEXT 0x10 text 02 06" END
rg twice.obj o
check "overwrite: message" "1343 hexfile data at address 0x10 (0x01) overwritten with 0x02 (warning)" \
  "$(rg_msgs) $(sed 's/^.*(1343) //' "$tmp/err")"
check "overwrite: records" ":020010000206E6 :00001001EF" "$(recs "$w/o")"

# One byte in each of 200 pages: 200 records, every byte back as written.
lines=(IDENT)
for ((p = 0; p < 200; p++)); do lines+=("TEXT $((p * 2048 + 7)) text $(printf %02X $((p & 255)))"); done
obj pages.obj "${lines[@]}" END
rg -I pages.obj o
check "200 pages: status" 0 "$st"
check "200 pages: data records" 200 "$(grep -c '^:01' "$w/o")"
for ((p = 0; p < 200; p++)); do printf '%s\n' "$((p * 2048 + 7)) $((p & 255))"; done >"$tmp/want"
# Decode the records back to address and value.
hi=0
while read -r r; do
  case $r in
  :02000004*) hi=$((16#${r:9:4} * 65536)) ;;
  :01*) echo "$((hi + 16#${r:3:4})) $((16#${r:9:2}))" ;;
  esac
done <"$w/o" >"$tmp/got"
check_file "200 pages: bytes" "$tmp/want" "$tmp/got"
only pages.obj o ff.obj ck.txt many.txt twice.obj
lines=(IDENT)
for ((p = 0; p < 4001; p++)); do lines+=("TEXT $((p * 1024)) text 00"); done
obj many.obj "${lines[@]}" END
rg many.obj o2
check "4001 pages" "1 418" "$st $(rg_msgs)"
[ -e "$w/o2" ] && fail "4001 pages: output left"

# The temporaries this run made (the swap file among them) are gone after a
# normal and after a fatal end; strace names them, where it can run.
temps_gone() {  # temps_gone CASE ARGS...
  local name=$1; shift
  (cd "$w" && strace -f -qq -e trace=openat -o "$tmp/trace" "$romgen" "$@" >/dev/null 2>&1)
  grep -o '"/tmp/zelX[^"]*"' "$tmp/trace" | tr -d '"' | sort -u >"$tmp/made"
  [ -s "$tmp/made" ] || fail "$name: no temporary seen"
  while read -r f; do [ ! -e "$f" ] || fail "$name: $f left"; done <"$tmp/made"
}
if strace -qq -o /dev/null true 2>/dev/null; then
  temps_gone "200 pages" -I pages.obj o
  temps_gone "4001 pages" many.obj o2
fi

# Beside srec_cat: 3000 bytes at 0xFC00 with the byte at 0x10000 unwritten.
python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 7 + 3) & 255 for i in range(3000)))' >"$w/data.bin"
obj side.obj IDENT "BIN 0xFC00 data.bin 0 1024" "BIN 0x10001 data.bin 1025" END
rg -I -16,1 side.obj side.hex
srec_cat "$w/data.bin" -binary -offset 0xFC00 -exclude 0x10000 0x10001 -o "$tmp/ref.hex" -intel 2>"$tmp/srec" || { fail "srec_cat"; cat "$tmp/srec"; }
srec_cmp "$w/side.hex" -intel "$tmp/ref.hex" -intel 2>"$tmp/srec" || { fail "side by side: srec_cmp"; cat "$tmp/srec"; }
while read -r r; do
  [ "${r:7:2}" = 00 ] || continue
  n=$((16#${r:1:2})) a=$((16#${r:3:4}))
  [ $n -le 16 ] && [ $((a + n)) -le 65536 ] || echo "bad record $r"
done <"$w/side.hex" >"$tmp/bad"
check "side by side: records of at most 16 bytes inside 64 KB" "" "$(cat "$tmp/bad")"
rg -B -F0FFFFh side.obj side.bin
srec_cat "$w/data.bin" -binary -offset 0xFC00 -exclude 0x10000 0x10001 -fill 0xFF 0xFC00 $((0xFC00 + 3000)) \
  -offset -0xFC00 -o "$tmp/ref.bin" -binary
cmp "$w/side.bin" "$tmp/ref.bin" || fail "side by side: -B -F0FFFFh"

# Raw binary: gaps inside a page hold the page's content, bases and -F padding.
obj two.obj IDENT "TEXT 0x10 text $(printf ' %02X' {1..16})" "TEXT 0x30 text $(printf ' %02X' {1..16})" END
obj at100.obj IDENT "TEXT 0x100 text AA BB" END
obj apart.obj IDENT "TEXT 0 text AA" "TEXT 0x800 text BB" END
# Each case: arguments|size|the bytes at offsets a,b,c... as od shows them (offset:byte ...)
bcases=(
  "-B two.obj|48|0:01 16:00 31:00 32:01 47:10"
  "-B -F0FFFFh two.obj|48|16:ff 31:ff 32:01"
  "-D two.obj|48|0:01"
  "-B100h at100.obj|2|0:aa 1:bb"
  "-B100 at100.obj|158|156:aa 157:bb"
  "-B -F0FFh,0x120 at100.obj|32|0:aa 2:ff 31:ff"
  "-B -F1234h apart.obj|2049|1:12 2:34 1023:12 1024:34 2048:bb"
)
for c in "${bcases[@]}"; do
  IFS='|' read -r args size bytes <<<"$c"
  rm -f "$w/o"
  # shellcheck disable=SC2086
  rg $args o
  check "romgen $args: status" 0 "$st" || cat "$tmp/err"
  check "romgen $args: size" "$size" "$(stat -c %s "$w/o")"
  for ob in $bytes; do
    got=$(od -An -tx1 -j "${ob%%:*}" -N1 "$w/o" | tr -d ' ')
    check "romgen $args: byte ${ob%%:*}" "${ob#*:}" "$got"
  done
done
rg -B two.obj
check "-B names l.com" "0 48" "$st $(stat -c %s "$w/l.com" 2>/dev/null)"

e2e_summary romgen_image "romgen image"
