# Shared by the parn4_* end-to-end scripts (sourced): the programs, the
# fixtures, one parser run on a source in the scratch directory, and the
# views of its outputs.
parn="$ORVIK_STAGE/nyx/bin/parn"
preq="$ORVIK_STAGE/nyx/bin/preq"
fix="$ORVIK_FIXTURES/parn4"
header='Version 3.2 Mirabel Software Intermediate Code'

# src NAME: the source $tmp/NAME.i from stdin, its first line a marker naming NAME.c.
src() { { printf '# 1 "%s.c"\n' "$1"; cat; } >"$tmp/$1.i"; }

# run NAME OPTION...: parn on $tmp/NAME.i into $tmp/NAME.parn, stderr in
# $tmp/NAME.err, the exit status in $st.
run() {
  local name=$1
  shift
  "$parn" "$@" "$tmp/$name.i" "$tmp/$name.parn" 2>"$tmp/$name.err"
  st=$?
}

# body NAME: the output after its header line.
body() { tail -n +2 "$tmp/$1.parn"; }

# records NAME: the pragma records of the output, one a line.
records() { grep '^\[p ' "$tmp/$1.parn"; }

# msgs NAME: the message numbers of stderr in order, blank-separated.
msgs() { msgnums "$tmp/$1.err"; }

# has NAME TEXT: stderr holds TEXT exactly once.
has() { [ "$(grep -cF -- "$2" "$tmp/$1.err")" -eq 1 ]; }
