# Shared by the asnyx end-to-end scripts (sourced): the programs, the
# fixtures, and helpers that assemble a text and read records back with the
# test-only record printer.  Every case runs in $tmp.
asnyx="$ORVIK_STAGE/nyx/bin/asnyx"
records="$ORVIK_STAGE/nyx/bin/objrecords"
fx="$ORVIK_FIXTURES/asnyx"

# asm DEVICE TEXT [OPTIONS...]: assembles TEXT in psect text0 (delta 2)
# into t.obj; the status in $st, the messages in err.
asm() {
  local dev=$1 text=$2
  shift 2
  printf 'psect text0,class=CODE,delta=2\n%s\n' "$text" >t.as
  "$asnyx" -mcpu="$dev" --cfgdata=disabled "$@" -Ot.obj t.as >/dev/null 2>err
  st=$?
}

# text [FILE]: the data bytes of the first TEXT record of psect text0, in
# hexadecimal (offset and name cut off).
text() { "$records" "${1:-t.obj}" | awk '$1 == "TEXT" { print substr($3, 21); exit }'; }

# record TYPE: the body of the first record of that type in t.obj.
record() { "$records" t.obj | awk -v t="$1" '$1 == t { print $3; exit }'; }
