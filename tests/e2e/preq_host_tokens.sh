#!/usr/bin/env bash
# preq's output read back token by token (tests/tools/ctokens) against the
# host's "gcc -E -std=c89 -undef" on the preq fixtures and on generated
# sources where tokens from arguments, pastes, expansions and the file
# meet without a blank: wherever a pair written side by side would read as
# one token (or open a comment), preq must keep the two apart.  Skipped
# when gcc is missing.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/preq.bash"
e2e_scratch
command -v gcc >/dev/null || { echo "preq_host_tokens: gcc not found, skipped"; exit 0; }
ctokens="$ORVIK_STAGE/nyx/bin/ctokens"
[ -x "$ctokens" ] || { echo "FAIL no $ctokens"; exit 1; }

# same NAME FILE SED [OPTIONS...]: preq and gcc give the same tokens for
# FILE, once SED has turned gcc's tokens into those of preq's known
# departures (an empty SED changes nothing).
same() {
  local name=$1 file=$2 departs=$3
  shift 3
  (cd "$(dirname "$file")" && "$preq" "$@" "$(basename "$file")" 2>/dev/null) | "$ctokens" >"$tmp/preq.tok"
  (cd "$(dirname "$file")" && gcc -E -std=c89 -undef -P "$@" "$(basename "$file")" 2>/dev/null) | "$ctokens" | sed -e "$departs" >"$tmp/gcc.tok"
  [ -s "$tmp/gcc.tok" ] || fail "$name: gcc gave no tokens"
  diff "$tmp/gcc.tok" "$tmp/preq.tok" >"$tmp/diff" || fail "$name: tokens differ (< gcc, > preq):
$(head -20 "$tmp/diff")"
}

# Stringizing puts a backslash before every backslash, also one outside a literal.
same "fixture std_stringize.c" "$fix/std_stringize.c" 's/^": @\\n"$/": @\\\\n"/'
same "fixture std_rescan.c" "$fix/std_rescan.c" ''
same "fixture std_hashhash.c" "$fix/std_hashhash.c" ''
for f in "$fix"/inc/*.h "$fix"/sys/*.h "$fix"/*.h; do same "fixture ${f#"$fix"/}" "$f" '' -I"$fix/inc" -I"$fix/sys"; done

# Tokens whose pairs matter: each is put on both sides of every boundary.
toks=(+ - '&' '|' '<' '>' '=' '!' '*' / % ^ . '#' L x 1 1e 0x1e '"s"' "'c'" '<<' '>>' '-' '..')
src=$'#define ID(x) x\n#define CAT(a, b) a ## b\n#define EF()\n'
# wordy TOKEN: the token ends with a letter or digit (a parameter name
# written straight after it would join it in the body itself).
# "#" is left out of function-like bodies, where it would be an operator.
wordy() { [[ "$1" =~ [A-Za-z0-9#]$ ]]; }
n=0
for a in "${toks[@]}"; do
  wordy "$a" || src+="#define LEFT$n(x) $a""x"$'\n'
  [[ "$a" =~ ^[A-Za-z0-9#] ]] || src+="#define RIGHT$n(x) x$a"$'\n'
  src+="#define OBJ$n $a"$'\n'
  n=$((n + 1))
done
j=0
for b in "${toks[@]}"; do
  i=0
  for a in "${toks[@]}"; do
    # argument then argument, argument then file, file then argument,
    # body then argument, argument then body, expansion then expansion,
    # an empty expansion between two, paste result then file, an empty
    # paste between two.
    src+="ID($a)ID($b) ; ID($a)$b ; "
    wordy "$a" || src+="$a""ID($b) ; LEFT$i($b) ; "
    [[ "$b" =~ ^[A-Za-z0-9#] ]] || src+="RIGHT$j($a) ; "
    src+="ID(OBJ$i)OBJ$j ; ID(OBJ$i)EF()OBJ$j ; ID($a)EF()$b ; ID($a)CAT(,)$b ; CAT($a,)$b"$'\n'
    i=$((i + 1))
  done
  j=$((j + 1))
done
printf '%s' "$src" >"$tmp/pairs.c"
same "generated boundaries" "$tmp/pairs.c" ''

# Nested calls: an argument that is itself an expansion, and a paste of
# two arguments that are used again unpasted.
cat >"$tmp/nested.c" <<'EOF'
#define ID(x) x
#define NEG(x) -x
#define MINUS -
#define H(a, b) a b
#define TWICE(x) x x
#define CAT(a, b) a##b
#define USE(a, b) a b CAT(a, b) a##b##a
ID(NEG(-1)) ID(-MINUS) ID(MINUS)-  NEG(NEG(1)) ID(ID(-)ID(-))
H(/,*) x-ID(-)y TWICE(-) USE(-, -) USE(<, <) USE(., .)
ID(L)"a" ID(L)'c' ID(x)ID(1) ID(1)ID(.2) ID(1e)+2 ID(0x1e)-1
#define OPEN ID(-
OPEN-) OPEN/)*x
EOF
same "nested expansions" "$tmp/nested.c" ''

e2e_summary preq_host_tokens "host token"
