#!/usr/bin/env bash
# Inputs the fuzz campaign (scripts/fuzz.sh) found, run through the staged
# programs: each run ends in time with the status and the last message of
# its case, and a run that fails leaves no output file.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
bin="$ORVIK_STAGE/nyx/bin"
fix="$ORVIK_FIXTURES/fuzz"

# Each case: program, fixture, options, exit status, end of the last line of stderr.
cases=(
  # Recursive macros whose arguments run past the end of the file: the
  # default error limit ends the run before the expansion grows.
  'preq|preq_runaway.c||1|too many errors (11)'
)
for c in "${cases[@]}"; do
  IFS='|' read -r prog file opts want text <<<"$c"
  rm -f "$tmp/out"
  # shellcheck disable=SC2086
  timeout 60 "$bin/$prog" $opts "$fix/$file" "$tmp/out" 2>"$tmp/err"
  st=$?
  check "$file: status" "$want" "$st"
  last=$(tail -n 1 "$tmp/err")
  case "$last" in *"$text") ;; *) fail "$file: last message: $last" ;; esac
  [ "$want" -eq 0 ] || [ ! -e "$tmp/out" ] || fail "$file: output left after a failed run"
done

e2e_summary fuzz_findings "fuzz finding"
