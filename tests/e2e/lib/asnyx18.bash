# Shared by the asnyx18 end-to-end scripts (sourced): the programs and
# helpers that assemble a text and read its records back with the
# test-only record printer.  Every case runs in $tmp.
asnyx18="$ORVIK_STAGE/nyx/bin/asnyx18"
records="$ORVIK_STAGE/nyx/bin/objrecords"

# asm18 DEVICE TEXT [OPTIONS...]: assembles TEXT in a code psect into
# t.obj at warning level -9; the status in $st, the messages in err.
asm18() {
  local dev=$1 text=$2
  shift 2
  printf 'psect text,class=CODE,reloc=2\n%s\n' "$text" >t.as
  rm -f t.obj
  "$asnyx18" -mcpu="$dev" --cfgdata=disabled -W-9 "$@" -Ot.obj t.as >/dev/null 2>err
  st=$?
}

# words18 [FILE]: the data of every TEXT record of psect text as 16-bit
# words, high byte first, separated by spaces.
words18() {
  "$records" "${1:-t.obj}" | awk '$1 == "TEXT" && substr($3, 9, 10) == "7465787400" { printf "%s", substr($3, 19) }' |
    sed 's/\(..\)\(..\)/\2\1 /g; s/ $//' | tr a-f A-F
}

# msgnums18: the message numbers in err, in order.
msgnums18() { grep -o '([0-9]*)' err | tr -d '()' | tr '\n' ' ' | sed 's/ $//'; }
