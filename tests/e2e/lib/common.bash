# Shared by the end-to-end scripts (sourced, so not a test of its own): a
# scratch directory removed at exit, a failure counter, the want/got checks,
# the message numbers of a program's stderr and the closing summary.
# Sourcing changes no shell options.

fails=0
e2e_cleanup=()  # further paths removed at exit together with the scratch directory

# e2e_scratch: make the scratch directory $tmp and remove it at exit.
e2e_scratch() {
  tmp=$(mktemp -d) || exit 1
  trap 'rm -rf "$tmp" "${e2e_cleanup[@]}"' EXIT
}

# fail TEXT: report one failed case.
fail() {
  echo "FAIL $*"
  fails=$((fails + 1))
}

# check NAME WANT GOT: the case fails when GOT differs from WANT; the
# status is 1 then, so that a caller can show more of what went wrong.
check() {
  if [ "$2" != "$3" ]; then
    echo "FAIL $1"; echo "--- want"; printf '%s\n' "$2"; echo "--- got"; printf '%s\n' "$3"
    fails=$((fails + 1))
    return 1
  fi
}

# check_file NAME WANT-FILE GOT-FILE: the case fails when the files differ
# in any byte (a trailing newline too); the difference is shown.
check_file() {
  cmp -s "$2" "$3" && return 0
  echo "FAIL $1"; diff "$2" "$3"
  fails=$((fails + 1))
  return 1
}

# msgnums [FILE...]: the message numbers in the stderr of a pass (FILE, or
# stdin) in order, blank-separated.  A message line holds its number as its
# first parenthesised text, "(N) " before the message text, in every layout
# (template, or caret under the shown source line); a count closing a line,
# as in "too many errors (3)", is none.  The shown source lines
# ("   N:<tab>text", also those of a -L listing) are left out, since source
# text may hold "(1) " itself.
msgnums() {
  grep -v $'^ *[0-9]*:\t' "$@" | sed -En 's/^[^(]*\(([0-9]+)\) .*/\1/p' | tr '\n' ' ' | sed 's/ $//'
}

# e2e_summary SCRIPT WHAT: the closing line; exits 1 when any case failed.
e2e_summary() {
  [ "$fails" -eq 0 ] || { echo "$fails $2 case(s) failed"; exit 1; }
  echo "$1: all cases passed"
}
