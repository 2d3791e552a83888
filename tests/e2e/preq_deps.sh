#!/usr/bin/env bash
# preq's dependency mode, byte for byte: the gcc-style rule with its head
# (also for a source without includes and without an output name), the
# list style, the order of the included-files table, the escapes make
# needs, paths refused for holding a newline, --dep_nosys by whole path
# components, and the messages and exit of that mode.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/preq.bash"
e2e_scratch
cp -r "$fix/inc" "$tmp/"

# bucket PATH: the included-files table's bucket of a path (h = c + 4h over
# the characters, the final ".h" left out; 237 buckets).
bucket() {
  local p=$1 h=0 i c
  for ((i = 0; i < ${#p}; i++)); do
    [ "${p:i}" = ".h" ] && break
    printf -v c '%d' "'${p:i:1}"
    h=$(((c + 4 * h) & 0xFFFFFFFF))
  done
  echo $((h % 237))
}

# in_table_order PATH...: the paths as the table walks them (buckets in order, insertion order within one).
in_table_order() {
  local i=0 p
  for p in "$@"; do printf '%05d %05d %s\n' "$(bucket "$p")" $((i++)) "$p"; done | sort | cut -d' ' -f3-
}

# rule NAME WANT STATUS ARGS...: the rule must be WANT, written to the second
# file argument when there is one ending in ".d", ".pre" or ".i" or to stdout.
rule() {
  local name=$1 want=$2 want_rc=$3 got rc a file=
  shift 3
  for a in "$@"; do case $a in *.d | *.pre | *.i | out) file=$a ;; esac; done
  [ -n "$file" ] && rm -f "$tmp/$file"
  got=$(cd "$tmp" && "$preq" "$@" 2>"$tmp/err"; echo "~$?")
  rc=${got##*~}
  got=${got%~*}
  if [ -n "$file" ]; then
    got=$(cat "$tmp/$file" 2>/dev/null; echo x)
    got=${got%x}
  fi
  check "$name" "$want" "$got"
  [ "$rc" -eq "$want_rc" ] || fail "$name: status $rc (want $want_rc): $(cat "$tmp/err")"
}

mkdir -p "$tmp/sp ace" "$tmp/d\$x"
printf 'b\n' >"$tmp/sp ace/b.h"
printf 'c\n' >"$tmp/d\$x/a#b.h"
printf '#include "inc/h1.h"\n#include "sp ace/b.h"\n#include "inc/h1.h"\n#include "d$x/a#b.h"\n' >"$tmp/d.c"
body= list=
while IFS= read -r p; do
  p=${p// /\\ }
  p=${p//\$/\$\$}
  body+=" ${p//#/\\#}"
  list+=" ${p//#/\\#}"$'\n'
done < <(in_table_order "inc/h1.h" "sp ace/b.h" 'd$x/a#b.h')
rule "gcc style" " out.pre  out.parn:  d.c$body" 0 -Lgcc d.c out.pre
rule "list style" "$list" 0 -Llist d.c

printf 'int x;\n' >"$tmp/nod.c"
rule "no includes still name the source" " x.i  x.parn:  nod.c" 0 -Lgcc nod.c x.i
rule "stem from the input's name" " nod.i  nod.parn:  nod.c" 0 -Lgcc nod.c
mkdir -p "$tmp/src"
cp "$tmp/nod.c" "$tmp/src/m.c"
rule "stem keeps the directory" " src/m.i  src/m.parn:  src/m.c" 0 -Lgcc src/m.c
rule "other dialects make objects" " m.i  m.o:  src/m.c" 0 -Lgcc --cmode=vorne src/m.c m.i
rule "QCL makes parser files" " m.i  m.parn:  src/m.c" 0 -Lgcc --cmode=qcl src/m.c m.i
cp "$tmp/nod.c" "$tmp/src/a.as"
rule "other extensions make obj files" " a.i  a.obj:  src/a.as" 0 -Lgcc src/a.as a.i
cp "$tmp/nod.c" "$tmp/src/plain"
rule "a stem and an input without extension" " out  out.obj:  src/plain" 0 -Lgcc src/plain out

# Standard input: the rule always has a target, from the output name or the
# fixed stem "stdin.i"; make takes the rule, also with a ":" in a path.
mkdir -p "$tmp/a:b"
printf 'h\n' >"$tmp/a:b/h.h"
printf '#include "a:b/h.h"\n' >"$tmp/colon.c"
rule "stdin without -F" " stdin.i  stdin.obj:  a\\:b/h.h" 0 -Lgcc - <"$tmp/colon.c"
rule "stdin to -" " stdin.i  stdin.obj:  a\\:b/h.h" 0 -Lgcc - - <"$tmp/colon.c"
rule "stdin with an output name" " o.i  o.obj:  a\\:b/h.h" 0 -Lgcc - o.i <"$tmp/colon.c"
rule "output - takes the input's stem" " colon.i  colon.parn:  colon.c a\\:b/h.h" 0 -Lgcc colon.c -
for args in "colon.c" "-"; do
  (cd "$tmp" && "$preq" -Lgcc $args <colon.c >rule.d && printf 'include rule.d\nall: ;\n' >Makefile &&
    make -s -f Makefile all >make.out 2>&1) || fail "make reads the rule of $args: $(cat "$tmp/make.out")"
done

# Backslashes become slashes.
printf 'w\n' >"$tmp/w\\x.h"
printf '#include "w\\x.h"\n' >"$tmp/bs.c"
rule "backslash in a path" " bs.i  bs.parn:  bs.c w/x.h" 0 -Lgcc bs.c

# A path holding a newline would break the rule: it is left out with a warning.
mkdir -p "$tmp/n"$'\n'"l"
printf 'x\n' >"$tmp/n"$'\n'"l/h.h"
printf '#include "inc/h1.h"\n#include <h.h>\n' >"$tmp/nl.c"
rule "newline in a path" " nl.i  nl.parn:  nl.c inc/h1.h" 0 -Lgcc "-In"$'\n'"l" nl.c
grep -q 'holds a newline' "$tmp/err" || fail "newline path warning: $(cat "$tmp/err")"

# Each file is read once, so a header that includes itself ends.
printf '#include "self.h"\n' >"$tmp/self.h"
printf '#include "self.h"\n' >"$tmp/self.c"
rule "self-including header" " self.i  self.parn:  self.c self.h" 0 -Lgcc self.c

# A missing include is fatal; the rule gathered so far is still written.
printf '#include "inc/h1.h"\n#include "missing.h"\n#include "sp ace/b.h"\n' >"$tmp/m.c"
rule "missing include" " m.i  m.parn:  m.c inc/h1.h" 1 -Lgcc m.c
check "missing include message" '141' "$(msgnums <"$tmp/err")"

# Only the option and file messages show in this mode; one error ends it.
printf '#warning w\n#info i\nx\n' >"$tmp/w.c"
rule "warnings hidden" " w.i  w.parn:  w.c" 0 -Lgcc w.c
check "warnings hidden: stderr" '' "$(cat "$tmp/err")"
rule "extra -L" " w.i  w.parn:  w.c" 0 -Lgcc -Llist w.c
check "extra -L: stderr" '(1447) extra -L option (-Llist) ignored (warning)' "$(cat "$tmp/err")"
printf '#error one\n#error two\n#error three\n' >"$tmp/e.c"
rule "error limit 1" " e.i  e.parn:  e.c" 1 -Lgcc e.c
check "error limit 1: messages" '103' "$(msgnums <"$tmp/err")"
grep -q 'too many errors (2)' "$tmp/err" || fail "error limit 1: $(cat "$tmp/err")"
rule "empty -L" "" 1 -L w.c
check "empty -L message" '(1448) no dependency file type specified with -L option' "$(cat "$tmp/err")"
rule "unknown -L" "" 1 -Lmake w.c
check "unknown -L message" '(1449) unknown dependency file type (make)' "$(cat "$tmp/err")"

# --dep_nosys leaves out files below the installation, compared by whole
# path components: a sibling directory whose name only starts the same stays.
nyx=$(cd "$ORVIK_STAGE/nyx" && pwd)
sysdir="$nyx/include/preq_e2e.$$"
sibling="${nyx}x_preq_e2e.$$"
e2e_cleanup+=("$sysdir" "$sibling")
mkdir -p "$sysdir" "$sibling"
printf 's\n' >"$sysdir/s.h"
printf 't\n' >"$sibling/t.h"
printf '#include <s.h>\n#include <t.h>\n#include "inc/h1.h"\n' >"$tmp/ns.c"
all=$(in_table_order "$sysdir/s.h" "$sibling/t.h" "inc/h1.h" | sed 's/^/ /' | tr -d '\n')
rule "all files" " ns.i  ns.parn:  ns.c$all" 0 -Lgcc "-I$sysdir" "-I$sibling" ns.c
rule "dep_nosys" " ns.i  ns.parn:  ns.c${all/ $sysdir\/s.h/}" 0 -Lgcc --dep_nosys "-I$sysdir" "-I$sibling" ns.c

e2e_summary preq_deps "preq dependency"
