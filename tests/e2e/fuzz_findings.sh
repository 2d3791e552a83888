#!/usr/bin/env bash
# Inputs the fuzz campaign (scripts/fuzz.sh) found, run through the staged
# programs: each run ends in time with the status and the last message of
# its case, and a run that fails leaves no output file.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
bin="$ORVIK_STAGE/nyx/bin"
fix="$ORVIK_FIXTURES/fuzz"

# A case that needs more memory than a test may take runs with the address
# space limited to 1 GB, where running out of memory must still be the
# orderly fatal end; a sanitizer build cannot run under that limit, so it
# leaves such a case out.
sanitized=0
grep -q __asan_init "$bin/preq" && sanitized=1

# Each case: program, fixture, options, memory (small, or limited to 1 GB),
# exit status, end of the last line of stderr.
cases=(
  # Recursive macros whose arguments run past the end of the file: the
  # text of each unfinished call goes back unexpanded, so the run ends
  # quickly with the ordinary error, keeping its output.
  'preq|preq_runaway.c||small|1|(116) end of file within preprocessor macro argument from line 13'
  # Nested expansions of f(f(...)) with few errors: the token list of one
  # substitution doubles without bound (over 6 GB), to fatal 296.
  'preq|preq_runaway_default.c||limited|1|(296) out of memory'
)
for c in "${cases[@]}"; do
  IFS='|' read -r prog file opts memory want text <<<"$c"
  if [ "$memory" = limited ] && [ "$sanitized" -eq 1 ]; then
    echo "SKIP $file: needs the address-space limit a sanitizer build cannot run under"
    continue
  fi
  rm -f "$tmp/out"
  # shellcheck disable=SC2086
  (
    [ "$memory" = limited ] && ulimit -v 1048576
    exec timeout 60 "$bin/$prog" $opts "$fix/$file" "$tmp/out" 2>"$tmp/err"
  )
  st=$?
  check "$file: status" "$want" "$st"
  last=$(tail -n 1 "$tmp/err")
  case "$last" in *"$text") ;; *) fail "$file: last message: $last" ;; esac
  # A fatal end leaves no output; plain errors keep it, as in any run.
  case "$text" in
    *'(116)'*) [ -s "$tmp/out" ] || fail "$file: no output after plain errors" ;;
    *) [ "$want" -eq 0 ] || [ ! -e "$tmp/out" ] || fail "$file: output left after a failed run" ;;
  esac
done

# The parser's findings: each ends in time with status 1 and the error of
# its case, as an erroneous unit does.
parncases=(
  # Structures that embed themselves (error 198): the initialiser and the
  # zero fill of one went round the ring until the stack ran out.
  'initialiser_ring.i|(198) undefined struct/union "outer"'
)
for c in "${parncases[@]}"; do
  IFS='|' read -r file text <<<"$c"
  timeout 60 "$bin/parn" "$fix/parn/$file" "$tmp/out" 2>"$tmp/err"
  st=$?
  check "$file: status" 1 "$st"
  grep -qF "$text" "$tmp/err" || fail "$file: no \"$text\" in: $(tail -n 1 "$tmp/err")"
done

# The code generator's findings: intermediate files no front end writes.
# Each is a numbered error with status 1 and no assembly left behind.  The
# runs have no error limit, as the fuzz target's: a fault found after the
# tenth error is reached.
cgcases=(
  # A call whose callee is a variable of integer type, in a declaration's
  # count: fatal 714 where an assertion failed in the frame code.
  'call_of_a_variable.parn|(714) bad intermediate code'
  # Records cut and spliced into each other: errors, no crash.
  'garbled_declarations.parn|(714) bad intermediate code'
  # A member number on a type that has no members, in a declaration's count
  # and in an initialiser: error 714 where an assertion failed.
  'member_of_a_plain_type_count.parn|(714) bad intermediate code'
  'member_of_a_plain_type_init.parn|(714) bad intermediate code'
  # A declaration's count that is a call cut short after its operator: the
  # call had no callee, and lowering it read through a null node.
  'call_without_callee.parn|(714) bad intermediate code'
  # A union record whose tag is a function already declared: the members
  # went to a type that has none, and the layout assertion failed.
  'union_tag_of_a_function.parn|(714) bad intermediate code'
  # An assignment of a conversion whose type operand is missing: the
  # optimiser freed the missing type node.
  'conversion_without_type.parn|(714) bad intermediate code'
  # A section record cut short after its opening: the section's name was
  # read past the end of the empty key.
  'section_record_cut_short.parn|(714) bad intermediate code'
  # Parameter records of a definition that name one parameter twice: the
  # second took the declaration's stand-in, was merged into the first and
  # freed while the symbol table still held it.
  'parameter_named_twice.parn|(714) bad intermediate code'
  # An automatic variable of a function whose symbol never got a function's
  # lists: the assertion on the missing list ended the run.
  'auto_of_a_function_without_lists.parn|(714) bad intermediate code'
  # Garbled declarations that meet a declaration again below one that
  # shadows it: the chain of shadowed declarations became a ring, and
  # leaving the function's level walked it for ever (a hang).
  'shadow_ring.parn|(714) bad intermediate code'
  # A jump to a label no block of the function defines, in a file that
  # otherwise reads without an error: an assertion of the block linking
  # ended the run.
  'jump_to_an_undefined_label.parn|(714) bad intermediate code'
  # An initialiser record for a parameter: the parameter's position was read
  # as the pointer to an earlier initialiser's tree.
  'initialiser_of_a_parameter.parn|(714) bad intermediate code'
)
for c in "${cgcases[@]}"; do
  IFS='|' read -r file text <<<"$c"
  rm -f "$tmp/out.as"
  timeout 60 "$bin/cgnyx18" --emax=4294967295 -C"$ORVIK_STAGE/nyx/dat/nyxc-18.ini" -PNYX18ZQ01 -A"$tmp/out.as" \
    "$fix/cgnyx18/$file" 2>"$tmp/err"
  st=$?
  check "$file: status" 1 "$st"
  grep -qF "$text" "$tmp/err" || fail "$file: no \"$text\" in: $(tail -n 1 "$tmp/err")"
  [ ! -e "$tmp/out.as" ] || fail "$file: output left after a failed run"
done

# quillon's dump findings: each is dumped with status 0 and the warning
# or error text of its case on stderr, and reads nothing past its sections
# (the sanitizer build reports any byte read).
qlcases=(
  # A .debug_line whose last unit leaves fewer than four bytes: its length
  # was read past the section before the header check.
  'line_header_at_the_end.elf|  Error occurred while reading prolog of .debug_line section, could not proceed.'
)
for c in "${qlcases[@]}"; do
  IFS='|' read -r file text <<<"$c"
  timeout 60 "$bin/quillon" -d "$fix/quillon/$file" >/dev/null 2>"$tmp/err"
  st=$?
  check "$file: status" 0 "$st"
  grep -qxF -- "$text" "$tmp/err" || fail "$file: no \"$text\" in: $(tail -n 1 "$tmp/err")"
done

e2e_summary fuzz_findings "fuzz finding"
