#!/usr/bin/env bash
# zel-ccov's command line and its errors: each exact text on stderr, the
# status, and whether the output file is left absent or empty (no answer is
# ever written after an error); what the request reader accepts quietly.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/zel_ccov.bash"
e2e_scratch
cd "$tmp" || exit 1

# run ARGS...: zel-ccov with stdout to out, stderr to err; $rc its status.
run() { "$ccov" "$@" >out 2>err; rc=$?; }
# expect NAME STATUS STDERR: STDERR exactly, trailing newlines included.
expect() {
  check "$1: status" "$2" "$rc"
  check "$1: stderr" "$3." "$(cat err; printf .)"
}

ok='<zelcov><fn name="f"><bb type="entry"><idx>0</idx><succs>1</succs></bb><bb type="exit"><idx>1</idx></bb></fn></zelcov>'
# Each case: name, what is left of out.xml (none or empty), the stderr
# text, the request.
errcase() {
  rm -f out.xml
  printf '%s' "$4" >in.xml
  run -o out.xml in.xml
  expect "$1" 1 "$3"
  case $2 in
    none) [ ! -e out.xml ] || fail "$1: output file created" ;;
    empty) [ -f out.xml ] && [ ! -s out.xml ] || fail "$1: output file not left empty" ;;
  esac
}
bb_fn() { printf '<zelcov><fn name="f">%s</fn></zelcov>' "$1"; }
entry='<bb type="entry"><idx>0</idx><succs>1</succs></bb>'
exit_='<bb type="exit"><idx>1</idx></bb>'

errcase 'undefined successor' empty $'Error: Invalid CFG for function "f": undefined successor (7) for BB #1\n\n' \
  "$(bb_fn '<bb type="entry"><idx>0</idx><succs>1</succs></bb><bb><idx>1</idx><succs>2 7</succs></bb><bb type="exit"><idx>2</idx></bb>')"
errcase 'no functions' none $'Error: Input file doesn\'t contain any functions.\n' '<zelcov><other/></zelcov>'
errcase 'root not zelcov' none $'Error: Input file doesn\'t contain any functions.\n' '<zelcovx><fn name="f"/></zelcovx>'
errcase 'parse error' none $'Parse error: \'Start-end tags mismatch\' at offset 11\n' '<zelcov><fn>'
errcase 'empty input' none $'Parse error: \'No document element found\' at offset 0\n' ''
errcase 'bad type' empty $'Error: "type" attr must be either "entry" or "exit"\n\n' \
  "$(bb_fn "$entry"'<bb type="middle"><idx>1</idx></bb>')"
errcase 'bad fake' empty $'Error: "fake" attr must be either "true" or "false"\n\n' \
  "$(bb_fn '<bb type="entry" fake="yes"><idx>0</idx></bb>'"$exit_")"
errcase 'two entries' empty $'Error: Only one "entry" node allowed per function\n' \
  "$(bb_fn "$entry"'<bb type="entry"><idx>2</idx></bb>'"$exit_")"
errcase 'two exits' empty $'Error: Only one "exit" node allowed per function\n' \
  "$(bb_fn "$entry$exit_"'<bb type="exit"><idx>2</idx></bb>')"
errcase 'missing exit' empty $'Error: "entry" and/or "exit" nodes not specified\n\n' "$(bb_fn "$entry")"
errcase 'missing entry' empty $'Error: "entry" and/or "exit" nodes not specified\n\n' "$(bb_fn "$exit_")"
errcase 'mixed fake flags' empty $'Error: "entry" and "exit" should be either both fake or both real\n\n' \
  "$(bb_fn '<bb type="entry" fake="true"><idx>0</idx><succs>1</succs></bb><bb type="exit" fake="false"><idx>1</idx></bb>')"
errcase 'missing idx' empty $'Error processing \'f\'\n' "$(bb_fn "$entry"'<bb><succs>1</succs></bb>'"$exit_")"
errcase 'idx not a number' empty $'Error processing \'f\'\n' "$(bb_fn "$entry"'<bb><idx>x1</idx></bb>'"$exit_")"
errcase 'idx out of 32 bits' empty $'Error processing \'f\'\n' "$(bb_fn "$entry"'<bb><idx>4294967296</idx></bb>'"$exit_")"
# The error in the second function: the first one's paths are not written.
errcase 'error in a later function' empty $'Error processing \'g\'\n' \
  "<zelcov><fn name=\"f\">$entry$exit_</fn><fn name=\"g\"><bb/></fn></zelcov>"

printf '%s' "$ok" >in.xml
rm -f out.xml
run in.xml -o
expect '-o last' 1 $'Error: \'-o\' is not followed by an output filename\n'
run -o out.xml missing.xml
expect 'unreadable input' 1 $'Error: Couldn\'t open \'missing.xml\' for reading.\n'
[ ! -e out.xml ] || fail "unreadable input: output file created"
run -o no/such/dir.xml in.xml
expect 'unwritable output' 1 $'Error: Couldn\'t open \'no/such/dir.xml\' for writing.\n'
if [ -w /dev/full ]; then
  run -o /dev/full in.xml
  expect 'write error' 1 $'Error writing to the output file: \'No space left on device\'\n'
fi

# Version and help count only as the first argument.
for v in -V -version --version; do
  run "$v" missing.xml
  expect "$v" 0 ''
  check "$v: first line" 'Corvane Zel Code Coverage Tool: zel-ccov (v1.00)' "$(head -n 1 out)"
  check "$v: four lines" 4 "$(wc -l <out)"
  grep -qE '^Build revision: [0-9a-z]+$' out || fail "$v: revision line: $(sed -n 2p out)"
  grep -qE '^Build Date: [A-Z][a-z]{2} [0-9]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}$' out ||
    fail "$v: date line: $(sed -n 3p out)"
done
usage='Usage: zel-ccov [options] [in-file]
CRVN ZEL-CCOV tool
If an input file is not specified, the input is read from stdin.
Options:
  -o <out-file>            specifies the output file; if missing, stdout is used
  -sb                      use alternate algorithm
  -dots                    produce .dot files
  -h, -help, --help        display this help message and exit
  -V, -version, --version  output version information and exit
.'
for h in -h -help --help; do
  run "$h" -sb missing.xml
  expect "$h" 0 ''
  check "$h: usage" "$usage" "$(cat out; printf .)"
done
run in.xml -V
expect 'late -V' 0 $'Warning: Unknown option (-V) ignored.\n'
check 'late -V: processed' '1 0' "$(paths out)"
run -x in.xml -help -ofoo
expect 'unknown options' 0 $'Warning: Unknown option (-x) ignored.\nWarning: Unknown option (-help) ignored.\nWarning: Unknown option (-ofoo) ignored.\n'

# A second input or output name replaces the first, and says so.
mkreq b.xml '0>1 1>2 2'
run missing.xml b.xml -o a.out -o b.out
expect 'superseded' 0 $'\'missing.xml\' superseded by \'b.xml\' as the input filename\n\'a.out\' superseded by \'b.out\' as the output filename\n'
[ ! -e a.out ] || fail "superseded output created"
check 'superseded: b read' '2 1 0' "$(paths b.out)"
# The word after -o is the name, whatever it is.
run -o -sb in.xml
expect '-o takes the next word' 0 ''
check '-o -sb: written' '1 0' "$(paths ./-sb)"

# What the reader accepts quietly, seen in the control-flow graph written
# with -dots: a successor listed twice is one edge, "succs" stops at the
# first item that is not a number, "fake" without "type" is ignored, and a
# repeated idx sends successors to the later block.
cfgcase() {
  rm -f q-*.dot
  bb_fn "$2" >q.xml
  run -dots -o q.xml q.xml
  check "$1: status" 0 "$rc"
  check "$1: CFG" "$3" "$(cat q-0-0-CFG.dot)"
}
cfgcase 'twice-listed successor' '<bb type="entry"><idx>0</idx><succs>1 1 2</succs></bb><bb><idx>1</idx><succs>2</succs></bb><bb type="exit"><idx>2</idx></bb>' \
  $'strict digraph {\n\t0 -> { 1 2 }\n\t1 -> 2\n}'
cfgcase 'succs stop at x' '<bb type="entry"><idx>0</idx><succs> 3 x 4</succs></bb><bb type="exit"><idx>3</idx></bb><bb><idx>4</idx></bb>' \
  $'strict digraph {\n\t0 -> 1\n}'
cfgcase 'succs stop at a number past 32 bits' '<bb type="entry"><idx>0</idx><succs>3 2147483648 4</succs></bb><bb type="exit"><idx>3</idx></bb><bb><idx>4</idx></bb>' \
  $'strict digraph {\n\t0 -> 1\n}'
cfgcase 'fake without type' '<bb type="entry"><idx>0</idx><succs>1</succs></bb><bb fake="maybe"><idx>1</idx><succs>2</succs></bb><bb type="exit"><idx>2</idx></bb>' \
  $'strict digraph {\n\t0 -> 1\n\t1 -> 2\n}'
cfgcase 'repeated idx' '<bb type="entry"><idx>0</idx><succs>1</succs></bb><bb><idx>1</idx><succs>2</succs></bb><bb type="exit"><idx>2</idx></bb><bb><idx>1</idx><succs>2</succs></bb>' \
  $'strict digraph {\n\t0 -> 3\n\t1 -> 2\n\t3 -> 2\n}'
cfgcase 'signed and padded idx' '<bb type="entry"><idx> -1</idx><succs>+5</succs></bb><bb type="exit"><idx>5junk</idx></bb>' \
  $'strict digraph {\n\t0 -> 1\n}'

e2e_summary zel_ccov_errors "zel-ccov errors"
