# Sourced by the quillon benchmarks: the inputs of a large link made up.
# At PARTS = 4, 200 modules with 100,000 symbols, 1,000,000 line entries and
# 2,000 segments in the QDB file, one SDB file per module (a function and a
# variable for every 50 symbols), a HEX image of the code and the line table
# as text (lines.txt).
# gen DIR PARTS [full]: the inputs at PARTS quarters of the whole size; with
# "full" the line table names its sources by absolute path, as the SDB files'
# line records are resolved, the image covers all the code and each module's
# functions share out its lines, so that a debug writer finds every line.
gen() {
  mkdir -p "$1"
  local full=${3:-}
  awk -v dir="$1" -v parts="$2" -v full="$full" 'BEGIN {
    src = full != "" ? dir "/" : ""
    mods = 50 * parts; syms = 25000 * parts; lines = 250000 * parts; segs = 500 * parts
    per = lines / mods; size = per * 2          # two address units per line entry
    q = dir "/p.qdb"
    print "%QDB\n%PSECTS" > q
    for (m = 0; m < mods; m++) printf "$m%d.obj\ntext%d CODE 0 %X %X %X 1\n", m, m, m * size, m * size, size > q
    print "%UNUSED\n%LINETAB" > q
    for (m = 0; m < mods; m++) {
      printf "$m%d.obj\n", m > q
      for (i = per - 1; i >= 0; i--) printf "%X text%d CODE >%d:%sm%d.c\n", m * size + 2 * i, m, i + 1, src, m > (q)
    }
    print "%SYMTAB" > q
    for (s = 0; s < syms; s++) {
      m = int(s / (syms / mods)); printf "_s%d %X 0 CODE 0 text%d m%d.obj\n", s, m * size + (s % per) * 2, m, m > q
    }
    print "%SPLITSTAB\n%DABS\n%SEGMENTS" > q
    total = mods * size; step = total / segs
    for (g = 0; g < segs; g++) printf "seg%d 0 %X %X %X 1\n", g, g * step, g * step, step > q
    print "%NOTES" > q
    for (m = 0; m < mods; m++) {
      f = dir "/m" m ".sdb"
      print "[p SMALL_MODEL ]\n\"1 m" m ".c" > f
      spm = syms / mods; span = per * 50 / spm  # under full, the functions share out the lines of the module
      for (s = m * spm; s < (m + 1) * spm; s += 50) {
        if (full == "") {
          printf "\"%d\n[v _s%d s%d `(v 1 e 0 _s%d ]\n{\n[v a a `i 1 a 2 0 ]\n}\n", (s % per) + 1, s, s, s > f
        } else {
          first = (s - m * spm) / 50 * span + 1
          printf "\"%d\n[v _s%d s%d `(v 1 e 0 _s%d ]\n{\n[v a a `i 1 a 2 0 ]\n\"%d\n}\n", first, s, s, s, first + span - 1 > f
        }
        printf "[v _s%d s%d `uc 1 e 1 _s%d ]\n", s + 1, s + 1, s + 1 > f
      }
      close(f)
    }
    printf "%d\n", total > (dir "/size")
  }'
  # The line table once more as text, in an order the reader must undo.
  awk '/^%LINETAB/ { t = 1; next } /^%/ { t = 0 } t && !/^\$/' "$1/p.qdb" | tac >"$1/lines.txt"
  local size
  size=$(cat "$1/size")
  [ -n "$full" ] || size=$((size < 65536 ? size : 65536))
  head -c "$size" /dev/zero >"$1/code.bin"
  srec_cat "$1/code.bin" -binary -o "$1/in.hex" -Intel
}

