# Shared by the romgen end-to-end scripts (sourced): the programs, objects
# made from text descriptions, a run helper and the message numbers.
romgen="$ORVIK_STAGE/nyx/bin/romgen"
objwrite="$ORVIK_STAGE/nyx/bin/objwrite"
fix="$ORVIK_FIXTURES/romgen"

# rg_scratch: the scratch directory $tmp (see e2e_scratch) and in it the
# working directory $w where objects are written and romgen runs.
rg_scratch() {
  e2e_scratch
  w=$tmp/w
  mkdir "$w"
}

# obj NAME [DESC-LINES...]: writes $w/NAME from the lines (one argument a
# line), or from the fixture NAME.txt when no line is given; objwrite runs
# in $w, so BIN names are relative to it.
obj() {
  local name=$1; shift
  if [ $# -eq 0 ]; then
    (cd "$w" && "$objwrite" "$fix/${name%.obj}.txt" "$name")
  else
    printf '%s\n' "$@" | (cd "$w" && "$objwrite" - "$name")
  fi || { echo "objwrite failed for $name"; exit 1; }
}

# rg ARGS...: runs romgen in $w; stdout in $tmp/out, stderr in $tmp/err,
# the status in $st.
rg() {
  (cd "$w" && "$romgen" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null)
  st=$?
}

# recs FILE: the lines of the file blank-separated.
recs() { tr '\n' ' ' <"$1" | sed 's/ $//'; }

# msgnums: the message numbers of $tmp/err in order, blank-separated.
rg_msgs() { sed -n 's/^[^(]*(\([0-9]*\)) .*/\1/p' "$tmp/err" | tr '\n' ' ' | sed 's/ $//'; }

# only FILES...: the working directory holds exactly these names (no
# output left by a failed run, no temporary beside the target).
only() {
  local want got
  want=$([ $# -eq 0 ] || printf "%s\n" "$@" | sort | tr "\n" " ")
  got=$(ls -A "$w" | sort | tr '\n' ' ')
  [ "$want" = "$got" ] || fail "scratch holds: $got, want: $want"
}
