# Shared by the parser's end-to-end scripts (sourced, after common.bash and
# e2e_scratch): the programs, a source in the scratch directory written
# from text or preprocessed by preq, one parser run on it, and the views of
# its outputs.  Every file of a run NAME is $tmp/NAME.<ending>: .i the
# source, .parn the output, .err stderr, .chk the reader check's messages.
parn="$ORVIK_STAGE/nyx/bin/parn"
preq="$ORVIK_STAGE/nyx/bin/preq"
parncheck="$ORVIK_STAGE/nyx/bin/parncheck"
header='Version 3.2 Mirabel Software Intermediate Code'

# src NAME [TEXT]: the source $tmp/NAME.i from TEXT (printf %b: "\n" is a
# line end) or else from stdin, its first line a marker naming NAME.c.
src() {
  { printf '# 1 "%s.c"\n' "$1"; if [ $# -gt 1 ]; then printf '%b\n' "$2"; else cat; fi; } >"$tmp/$1.i"
}

# pre NAME DIR SOURCE [PREQ-OPTION...]: preq on DIR/SOURCE into $tmp/NAME.i,
# run in DIR so that the markers carry the name as given; a failure is a
# failed case (status 1).
pre() {
  local name=$1 dir=$2 source=$3
  shift 3
  (cd "$dir" && "$preq" "$@" "$source" "$tmp/$name.i") || { fail "preq $source"; return 1; }
}

# run NAME OPTION...: parn on $tmp/NAME.i into $tmp/NAME.parn, stderr in
# $tmp/NAME.err, the exit status in $st (and as the status).  A run ends
# after 20 seconds with status 124: a source that once never finished
# fails its case instead of holding up the suite.
run() {
  local name=$1
  shift
  timeout 20 "$parn" "$@" "$tmp/$name.i" "$tmp/$name.parn" 2>"$tmp/$name.err"
  st=$?
  return $st
}

# body NAME: the output after its header line.
body() { tail -n +2 "$tmp/$1.parn"; }

# records NAME: the pragma records of the output, one a line.
records() { grep '^\[p ' "$tmp/$1.parn"; }

# msgs NAME: the message numbers of stderr in order, blank-separated.
msgs() { msgnums "$tmp/$1.err"; }

# lines NAME: the line numbers of the source lines stderr shows, blank-separated.
lines() { grep -o '^ *[0-9]*:' "$tmp/$1.err" | tr -d ' :' | tr '\n' ' ' | sed 's/ $//'; }

# has NAME TEXT: stderr holds TEXT exactly once.
has() { [ "$(grep -cF -- "$2" "$tmp/$1.err")" -eq 1 ]; }

# readable NAME: the code generator's reader (parncheck) takes
# $tmp/NAME.parn whole; otherwise a failed case with the reader's message.
readable() {
  "$parncheck" "$tmp/$1.parn" 2>"$tmp/$1.chk" || fail "$1: reader check: $(cat "$tmp/$1.chk")"
}

# msg_cases FILE: the cases of a table on stdin, "messages|options|source"
# a line.  The source (printf %b: "\n" is a line end), after a marker
# naming FILE unless FILE is empty, goes through parn -E1 with the options
# (split into words); the case is its message numbers in order, and a
# failed one shows the start of stderr.  $n counts the cases.
msg_cases() {
  local want opts text
  n=0
  while IFS='|' read -r want opts text; do
    n=$((n + 1))
    if [ -n "$1" ]; then printf '\n# 1 "%s"\n%b\n' "$1" "$text"; else printf '%b\n' "$text"; fi >"$tmp/case.i"
    # shellcheck disable=SC2086
    run case --cfgdata=disabled -E1 $opts
    check "case $n [$opts] ${text:0:100}" "$want" "$(msgs case)" || head -5 "$tmp/case.err"
  done
}
