# Shared by the end-to-end scripts (sourced, so not a test of its own): a
# scratch directory removed at exit, a failure counter, the want/got check
# and the closing summary.  Sourcing changes no shell options.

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

# check NAME WANT GOT: the case fails when GOT differs from WANT.
check() {
  if [ "$2" != "$3" ]; then
    echo "FAIL $1"; echo "--- want"; printf '%s\n' "$2"; echo "--- got"; printf '%s\n' "$3"
    fails=$((fails + 1))
  fi
}

# e2e_summary SCRIPT WHAT: the closing line; exits 1 when any case failed.
e2e_summary() {
  [ "$fails" -eq 0 ] || { echo "$fails $2 case(s) failed"; exit 1; }
  echo "$1: all cases passed"
}
