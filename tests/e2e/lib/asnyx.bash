# Shared by the asnyx end-to-end scripts (sourced): the programs, the
# fixtures, and helpers that assemble a text and read records back with the
# test-only record printer.  Every case runs in $tmp.
asnyx="$ORVIK_STAGE/nyx/bin/asnyx"
records="$ORVIK_STAGE/nyx/bin/objrecords"
fx="$ORVIK_FIXTURES/asnyx"

# asm DEVICE TEXT [OPTIONS...]: assembles TEXT in psect text0 (delta 2)
# into t.obj (none after an error); the status in $st, the messages in err.
asm() {
  local dev=$1 text=$2
  shift 2
  printf 'psect text0,class=CODE,delta=2\n%s\n' "$text" >t.as
  rm -f t.obj
  "$asnyx" -mcpu="$dev" --cfgdata=disabled "$@" -Ot.obj t.as >/dev/null 2>err
  st=$?
}

# text [FILE]: the data bytes of the first TEXT record of psect text0, in
# hexadecimal (offset and name cut off).
text() { "$records" "${1:-t.obj}" | awk '$1 == "TEXT" { print substr($3, 21); exit }'; }

# record TYPE: the body of the first record of that type in t.obj.
record() { "$records" t.obj | awk -v t="$1" '$1 == t { print $3; exit }'; }

# status_cases RUNNER: runs each element of the array cases, "ARGUMENTS|
# STATUS|TEXT", as RUNNER ARGUMENTS (split at blanks), which leaves the
# status in $st and the output in out and err.  The status must match, and
# err must hold TEXT or, where TEXT is empty, out and err must both be empty.
status_cases() {
  local c args rest want
  for c in "${cases[@]}"; do
    args=${c%%|*}
    rest=${c#*|}
    # shellcheck disable=SC2086
    "$1" $args
    check "$args: status" "${rest%%|*}" "$st"
    want=${rest#*|}
    if [ -z "$want" ]; then
      check "$args: silent" "" "$(cat out err)"
    else
      grep -qF "$want" err || fail "$args: message: $(cat err)"
    fi
  done
}
