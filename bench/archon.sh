#!/usr/bin/env bash
# Times archon beside the host's ar: a 1,000-module library built with
# archon r and then reversed in order with archon o, and the same with
# ar rcs and ar m on 1,000 ELF objects of about the same sizes (each about
# 1 KiB, one defined and one used global symbol).  archon takes at most 255
# module names per command, so both operations are four commands of 250
# names for it; ar builds with one command and moves in the same four
# groups.  Each time is the best elapsed time of three runs (the work is
# mostly file input and output, which user CPU time leaves out); printed are
# the times and the ratios (goal: at most 2 for each).  Run by hand, on a
# plain (not sanitizer) build:
#
#   bench/archon.sh [path/to/stage/nyx/bin]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
  for p in "$here"/build*/stage/orvik/v*/nyx/bin; do
    [ -x "$p/archon" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/archon" ] && [ -x "$bin/objwrite" ] || { echo "no archon and objwrite found; give their directory" >&2; exit 2; }
bin=$(cd "$bin" && pwd)
for p in ar as; do command -v "$p" >/dev/null || { echo "$p not found" >&2; exit 2; }; done
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/lib/timing.bash"
n=1000
mkdir -p "$work/nyx" "$work/elf"
fill=$(printf 'a5%.0s' $(seq 480))
for ((i = 0; i < n; i++)); do
  printf '%s\n' IDENT "PSECT 0x10 text" "SYM 0 0x10 text _f$i" "SYM 0 0x16 - _f$(((i + 1) % n))" \
    "TEXT 0 text $fill" "TEXT 480 text $fill" END | "$bin/objwrite" - "$work/nyx/m$i.obj"
  printf '.globl f%d\n.text\nf%d: call f%d\n.fill 300,1,0xa5\n' "$i" "$i" $(((i + 1) % n)) | as -o "$work/elf/m$i.o" -
done
nsize=$(cat "$work"/nyx/*.obj | wc -c) esize=$(cat "$work"/elf/*.o | wc -c)

# The four groups of 250 names: for r in order; for o the reversal,
# built from the first group up, so that the last command leaves the whole
# library reversed.  ar m moves the named members to the end, so its
# groups go in the opposite order for the same result.
: >"$work/r.sh" && : >"$work/o.sh" && : >"$work/m.sh"
echo "rm -f lib.lib" >>"$work/r.sh"
for ((g = 0; g < 4; g++)); do
  fwd="" back="" mback=""
  for ((i = g * 250; i < g * 250 + 250; i++)); do fwd+=" m$i.obj"; back="m$i.obj $back"; done
  for ((i = 1000 - g * 250 - 1; i >= 750 - g * 250; i--)); do mback+=" m$i.o"; done
  echo "$bin/archon r lib.lib$fwd" >>"$work/r.sh"
  echo "$bin/archon o lib.lib $back" >>"$work/o.sh"
  echo "ar m lib.a$mback" >>"$work/m.sh"
done
{ echo "rm -f lib.a"; printf 'ar rcs lib.a'; for ((i = 0; i < n; i++)); do printf ' m%d.o' "$i"; done; echo; } >"$work/a.sh"

cd "$work/nyx"
read -r tr _ < <(run bash "$work/r.sh")
read -r to _ < <(run bash "$work/o.sh")
first=$("$bin/archon" s lib.lib | head -n1)
cd "$work/elf"
read -r ta _ < <(run bash "$work/a.sh")
read -r tm _ < <(run bash "$work/m.sh")
printf 'modules: %d; NYX objects %d bytes, ELF objects %d bytes in all\n' "$n" "$nsize" "$esize"
printf 'archon r: %6.3f s   ar rcs: %6.3f s   ratio %.2f (goal <= 2)\n' "$tr" "$ta" "$(echo "$tr / ($ta + 0.001)" | bc -l)"
printf 'archon o: %6.3f s   ar m:   %6.3f s   ratio %.2f (goal <= 2)\n' "$to" "$tm" "$(echo "$to / ($tm + 0.001)" | bc -l)"
printf 'first module after the reversal: %s\n' "$first"
