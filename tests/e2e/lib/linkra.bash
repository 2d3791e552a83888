# Shared by the linkra end-to-end scripts (sourced): the program and hex
# helpers that spell object records, so that each fixture is written out
# byte for byte in its script and turned into a file with xxd.
linkra="$ORVIK_STAGE/nyx/bin/linkra"
objwrite="$ORVIK_STAGE/nyx/bin/objwrite"

# desc FILE LINES...: an object from the shared writer's record lines
# (fixtures whose records it can spell; the hex helpers below build the
# rest: complex expressions, other versions, damaged records).
desc() {
  local f=$1
  shift
  printf '%s\n' "$@" | "$objwrite" - "$f"
}

# Hex of a NUL-ended string, of 16- and 32-bit little-endian numbers.
s() { printf '%s' "$1" | xxd -p | tr -d '\n'; printf '00'; }
w16() { printf '%02x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }
w32() { printf '%02x%02x%02x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }

# rec TYPE HEX...: one record (length, type, body).
rec() {
  local t=$1 body
  shift
  body=$(printf '%s' "$*" | tr -d ' ')
  w16 $((${#body} / 2)); printf '%02x%s' "$t" "$body"
}

# The records the fixtures use.  IDENT "X" 3.11; END.
ident() { rec 7 "00010203 0001 $(s "${1:-X}") ${2:-03} ${3:-0b}"; }
end_() { rec 6 0000; }
psect() { rec 2 "$(w16 "$1") $(s "$2")"; }                 # FLAGS NAME
sym() { rec 4 "$(w32 "$1") $(w16 "$2") $(s "$3") $(s "$4")"; }  # VALUE FLAGS PSECT NAME
text() { rec 1 "$(w32 "$1") $(s "$2") $3"; }              # OFFSET PSECT DATAHEX
reloc() { rec 3 "$(w16 "$1") $(printf '%02x' "$2") $3"; }  # OFFSET TYPE PAYLOADHEX
start() { rec 5 "$(w32 "$1") $(s "$2")"; }                # OFFSET PSECT

# obj FILE RECORDHEX...: writes the records to FILE.
obj() {
  local f=$1
  shift
  printf '%s' "$*" | tr -d ' \n' | xxd -r -p >"$f"
}

# link ARGS...: runs linkra in the current directory; status in $st, the
# message numbers in $msgs, the whole stderr in err.
link() {
  "$linkra" "$@" >out 2>err
  st=$?
  msgs=$(msgnums err)
}

# hexof FILE: the file's bytes as one hex string.
hexof() { xxd -p "$1" | tr -d '\n'; }
