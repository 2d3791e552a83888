#!/usr/bin/env bash
# Times the whole tamb-pa -s run on compiled-style TAMB objects of 10^4, 10^5
# and 10^6 instructions: functions with a frame, calls to other functions
# and LDIs of data addresses (each with its relocation), and conditional
# branches that cut the functions into several blocks.  Beside each size, the
# same layout with every instruction word drawn at random, which gives the
# outliner nearly nothing to take: the rewrite should cost at most 3 times
# that run at 10^6 and grow at most 12 times per 10 times the input.  With
# a second tamb-pa (REF) the objects both write are compared byte for byte.
# Run by hand:
#
#   bench/tamb_pa_rewrite.sh [path/to/stage/orvik/v2.31 [REF-tamb-pa]]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
stage=${1:-}
ref=${2:-}
if [ -z "$stage" ]; then
  for s in "$here"/build/stage/orvik/v*; do [ -x "$s/bin/tamb-pa" ] && { stage=$s; break; }; done
fi
pa=$stage/bin/tamb-pa
mkobj=$stage/nyx/bin/tamb-mkobj
[ -x "$pa" ] && [ -x "$mkobj" ] || { echo "no staged tamb-pa/tamb-mkobj found; give the stage directory" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# gen N KIND: a description of about N instructions; KIND compiled or random.
# Compiled functions are made of 40 idioms of 2 to 5 instructions, some of
# which call f0 or load the address of a data object (the same one in every
# copy of the idiom) or branch over the next instruction; random ones draw
# every word of the same layout at random.
gen() {
  awk -v n="$1" -v kind="$2" '
  function ldi() { return sprintf("e%x%x%x", int(rand() * 16), int(rand() * 16), int(rand() * 16)) }
  function plain(   k) {
    k = int(rand() * 4)
    if (k == 0) return sprintf("e%x%x%x", int(rand() * 16), 8 + int(rand() * 8), int(rand() * 16))
    if (k == 1) return sprintf("0%x%x%x", 12 + int(rand() * 4), int(rand() * 16), int(rand() * 16))
    if (k == 2) return sprintf("2%x%x%x", 4 + int(rand() * 4), int(rand() * 16), int(rand() * 16))
    return sprintf("2%x%x%x", 12 + int(rand() * 4), int(rand() * 16), int(rand() * 16))
  }
  # emit W: one idiom entry ("call", "ldi:K", "brne" or a word) at off.
  function emit(w,   k) {
    if (w == "call") {
      printf "words 940e 0000\n"; rel[nr++] = sprintf("rela .text %d 18 f0 0", off); off += 4
    } else if (w ~ /^ldi:/) {
      k = substr(w, 5) + 0
      printf "words e%x8%x\n", k % 16, (k * 7) % 16; rel[nr++] = sprintf("rela .text %d 6 d%d %d", off, k % 64, 2 * (k % 4)); off += 2
    } else if (w == "brne") {
      printf "words f409\n"; off += 2
    } else {
      printf "words %s\n", kind == "random" ? ldi() : w; off += 2
    }
    done++
  }
  BEGIN {
    srand(11)
    for (i = 0; i < 40; i++) {
      len = 2 + int(rand() * 4)
      for (j = 0; j < len; j++) {
        r = rand()
        idiom[i, j] = r < 0.08 ? "call" : r < 0.16 ? "ldi:" int(rand() * 256) : r < 0.22 ? "brne" : plain()
      }
      ilen[i] = len
    }
    print "section .text progbits ax 2"
    off = 0; done = 0
    for (f = 0; done < n; f++) {
      start = off
      printf "words 93cf 93df\n"; off += 4; done += 2
      target = done + 15 + int(rand() * 30)
      while (done < target) {
        i = int(rand() * 40)
        for (j = 0; j < ilen[i]; j++) emit(kind == "random" && idiom[i, j] !~ /^(call|ldi:|brne)/ ? "x" : idiom[i, j])
      }
      printf "words 91df 91cf 9508\n"; off += 6; done += 3
      sym[ns++] = sprintf("symbol f%d .text %d %d global func", f, start, off - start)
    }
    print "section .data progbits wa 1"
    for (d = 0; d < 64; d++) { printf "bytes 00 00 00 00 00 00 00 00\n"; sym[ns++] = sprintf("symbol d%d .data %d 8 global object", d, 8 * d) }
    for (i = 0; i < ns; i++) print sym[i]
    for (i = 0; i < nr; i++) print rel[i]
  }'
}

declare -A secs
for size in 10000 100000 1000000; do
  for kind in compiled random; do
    d=$work/${size}_$kind
    mkdir -p "$d"
    gen "$size" "$kind" >"$d/in.txt"
    "$mkobj" "$d/in.txt" "$d/in.o"
    (cd "$d" && /usr/bin/time -f '%e %M %U %S' -o time "$pa" -s -k -v -n 1 in.o >out 2>err) ||
      { cat "$d/err" "$d/out" | tail -5; exit 1; }
    read -r t m u y <"$d/time"
    # The ratios go by processor time, which other work on the machine
    # disturbs less than the wall-clock time.  The smaller inputs run a
    # few times over, as one run of 10^4 lies near the clock's resolution
    # of 10 ms: the time is each run's share of the whole.
    reps=$((size >= 1000000 ? 1 : size >= 100000 ? 5 : 50))
    if [ "$reps" -gt 1 ]; then
      (cd "$d" && /usr/bin/time -f '%U %S' -o time sh -c \
        'i=0; while [ $i -lt "$1" ]; do rm -rf __pa_temp_*; "$2" -s -k -n 1 in.o >/dev/null 2>&1; i=$((i + 1)); done' \
        sh "$reps" "$pa") || exit 1
      read -r u y <"$d/time"
    fi
    secs[${size}_$kind]=$(awk -v u="$u" -v y="$y" -v r="$reps" 'BEGIN { printf "%.3f", (u + y) / r }')
    gain=$(sed -En 's/.*gain: ([0-9]+ of [0-9]+).*/\1/p' "$d/out" | tail -1)
    same=
    if [ -n "$ref" ]; then
      mkdir -p "$d/ref" && cp "$d/in.o" "$d/ref/"
      (cd "$d/ref" && "$ref" -s -k -n 1 in.o >/dev/null 2>&1) || { echo "the reference tamb-pa failed" >&2; exit 1; }
      same="bytes identical"
      for f in "$d"/__pa_temp_0_*_out/in.o; do
        cmp -s "$f" "$d"/ref/__pa_temp_0_*_out/in.o || same="BYTES DIFFER"
      done
    fi
    printf '%-8s %-9s %7ss (cpu %7ss) %9s KB  gain %-22s %s\n' "$size" "$kind" "$t" "${secs[${size}_$kind]}" "$m" \
      "$gain" "$same"
  done
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }'; }
echo "compiled/random at 10^6: $(ratio "${secs[1000000_compiled]}" "${secs[1000000_random]}") (goal: at most 3)"
echo "growth 10^5/10^4: $(ratio "${secs[100000_compiled]}" "${secs[10000_compiled]}"), 10^6/10^5: $(ratio "${secs[1000000_compiled]}" "${secs[100000_compiled]}") (goal: at most 12)"
