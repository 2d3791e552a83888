#!/usr/bin/env bash
# quillon -d on UBROF files made byte by byte: the check-sum record, data
# records after an origin, the date checks, an unknown tag, a file cut
# inside a record, and identification of a file too short to be one.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
quillon="$ORVIK_STAGE/nyx/bin/quillon"

# crc HEX: the check sum of the bytes and a following "?" tag (CRC-16 0x8005,
# bits from the least significant, register 0), as 4 hex digits.
crc() {
  python3 - "$1" <<'PY'
import sys
c = 0
for b in bytes.fromhex(sys.argv[1]) + b"?":
    for i in range(8):
        out, bit = (c >> 15) & 1, (b >> i) & 1
        c = (c << 1) & 0xFFFF
        if out != bit:
            c ^= 0x8005
print("%04X" % c)
PY
}
# mk NAME HEX: the file NAME.d43 of the hex bytes (blanks ignored).
mk() { tr -d ' ' <<<"$2" | xxd -r -p >"$tmp/$1.d43"; }
# d NAME ARGS...: quillon -d on NAME.d43; stdout in $tmp/out, stderr in $tmp/err, status in $st.
d() {
  local n=$1
  shift
  (cd "$tmp" && "$quillon" -d "$@" "$n.d43" >out 2>err </dev/null)
  st=$?
}

head="a5 1e 2d 0c 0f 07 7a"  # 2022/7/15 12:45:30
body="$head 51 01 00001000 39 03 aabbcc 39 02 ddee"
mk ok "$body 3f $(crc "$body") ff"
d ok -v
check "matching check sum: status and messages" "0|" "$st|$(msgnums "$tmp/err")"
grep -qx 'CRC matched at 16' "$tmp/out" || fail "no CRC matched line: $(cat "$tmp/out")"
check "two data records after one origin" "Data: 3 bytes in seg 1 at 0x1000
Data: 2 bytes in seg 1 at 0x1003" "$(grep '^Data:' "$tmp/out")"
check "the data under -v" "1000: AA BB CC                                        ..." "$(grep '^1000:' "$tmp/out")"
grep -q '^UBROF file: 2022/7/15 12:45:30 ' "$tmp/out" || fail "no file line: $(cat "$tmp/out")"

mk bad "$body 3f 1234 ff"
d bad -v
check "wrong check sum: status and messages" "1|1049 634" "$st|$(msgnums "$tmp/err")"
grep -q "(1049) wrong CRC on 0x17 bytes; should be $(crc "$body")" "$tmp/err" || fail "1049 text: $(cat "$tmp/err")"
grep -q '^0000: A5 1E 2D 0C 0F 07 7A 51 01 00 00 10 00 39 03 AA ' "$tmp/out" || fail "no log dump: $(cat "$tmp/out")"

# The log keeps the last 4096 bytes: a wrong check sum after more names that many.
big="$head 51 01 00000000"
for _ in $(seq 20); do big="$big 39 ff $(head -c 255 /dev/zero | xxd -p | tr -d '\n')"; done
mk big "$big 3f 0000 ff"
d big
grep -q "(1049) wrong CRC on 0x1000 bytes" "$tmp/err" || fail "a long log: $(cat "$tmp/err")"

# name | hex | status | messages
cases=(
  "unknown tag|$head 77 ff|1|1052 634"
  "cut inside a record|$head 51 01 0000|1|1044 634"
  "bad date in a 0x01 record|$head 01 05 00 10 20 01 7a 01 41 ff|1|1051 634"
  "bad date in a 0x52 record|$head 52 00 b9 00 00 00 01 41 00 00 00 20 01 7a ff|1|1050 634"
  "a block cut short|$head c0 01 02|1|1045 634"
  "a program record|$head 01 05 03 10 0f 07 7a 02 41 42 ff|0|"
  "a segment record|$head 01 00 00 00 00 01 53 05 01 00000010 00000020 ff|0|"
  "a symbol record|$head 4c 02 0001 00000123 01 73 000000 ff|0|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name hex wst wmsg <<<"$c"
  mk x "$hex"
  d x
  check "$name" "$wst|$wmsg" "$st|$(msgnums "$tmp/err")"
done
mk x "$head 01 05 03 10 0f 07 7a 02 41 42 ff"
d x
grep -qF 'Program: "AB" 2022/7/15  version 5, language 0x10, (C) 16 bit normal bit order' "$tmp/out" ||
  fail "program record text: $(cat "$tmp/out")"
mk x "$head 01 00 00 00 00 01 53 05 01 00000010 00000020 ff"
d x
check "segment record text" 'UBROF file: 2022/7/15 12:45:30 Segment: "S" flags 0x5
Start	Length
0x0010	0x0020' "$(sed -n '1,3p' "$tmp/out")"
mk x "$head 4c 02 0001 00000123 01 73 000000 ff"
d x
check "symbol record text" 'UBROF file: 2022/7/15 12:45:30 Symbol; public/reloc CODE addr = 0x123  "s"' "$(sed -n 1p "$tmp/out")"

mk x "a5 1e 2d 0c 0f 0d 7a ff"
d x -iubrof
check "month 13 (identify refuses it, so taken as UBROF)" "1|1048 634" "$st|$(msgnums "$tmp/err")"
d x
check "month 13 is not identified" "1|605" "$st|$(msgnums "$tmp/err")"

mk one "a5"
d one
check "a lone 0xA5 is refused at identify" "1|1044 605" "$st|$(msgnums "$tmp/err")"

e2e_summary quillon_ubrof "quillon UBROF dump"
