#!/usr/bin/env bash
# Times linkra beside the host's ld on objects of the same shape: 250, 500
# and 1,000 objects of 40 global symbols each, every object referring to
# 40 symbols of other objects (20,000 symbols at 500), and a badly ordered
# library of 500 modules in which each module needs the one before it (one
# library round per module).  NYX objects for linkra, x86-64 objects (and
# an ar archive) for ld.  Prints the times, the ratio and the peak memory.
# Then linkra alone: the call-graph ladder (levels of two functions that
# both call both functions of the next level) at 30 and 60 levels, and
# 2,000 and 4,000 module parts of one psect allocated in a ranged class;
# each should grow in step with its size.
# Run by hand:
#
#   bench/linkra_bench.sh [path/to/stage/nyx/bin]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
  for p in "$here"/build*/stage/orvik/v*/nyx/bin; do
    [ -x "$p/linkra" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/linkra" ] || { echo "no linkra found; give its directory" >&2; exit 2; }
for t in ld as ar perl; do command -v $t >/dev/null || { echo "$t not found" >&2; exit 2; }; done
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/lib/timing.bash"

# nyxgen DIR N MODE: N objects o<i>.obj (MODE objs: object i refers to
# symbols of objects (i*7+k) mod N; MODE chain: object i refers to object
# i-1 only, for the library), and lib.lib of them in MODE chain.
nyxgen() {
  perl -e '
    my ($dir, $n, $mode) = @ARGV;
    sub rec { my ($t, $b) = @_; return pack("vC", length($b), $t) . $b; }
    sub recs {  # entries packed into records of at most 509 bytes
      my ($t, @e) = @_; my ($out, $b) = ("", "");
      for my $x (@e) { if (length($b) + length($x) > 509) { $out .= rec($t, $b); $b = ""; } $b .= $x; }
      return $out . ($b ne "" ? rec($t, $b) : "");
    }
    my @mods;
    for my $i (0 .. $n - 1) {
      my @syms = map { pack("Vv", 2 * $_, 0x10) . "text\0" . "_s${i}_$_\0" } 0 .. 39;
      my @refs = $mode eq "chain"
        ? ($i > 0 ? ("_s" . ($i - 1) . "_0") : ())
        : map { "_s" . (($i * 7 + $_ + 1) % $n) . "_$_" } 0 .. 39;
      push @syms, map { pack("Vv", 0, 0x16) . "\0$_\0" } @refs;
      my @rel = map { pack("vC", 4 * $_, 0x24) . "$refs[$_]\0" } 0 .. $#refs;
      my $o = rec(7, "\0\1\2\3\0\1X\0\3\13") . rec(2, pack("v", 0x10) . "text\0") . recs(4, @syms)
        . rec(1, pack("V", 0) . "text\0" . ("\0" x 160)) . recs(3, @rel) . ($i == 0 && $mode eq "objs" ? rec(5, pack("V", 0) . "text\0") : "")
        . rec(6, "\0\0");
      if ($mode eq "objs") { open(my $f, ">", "$dir/o$i.obj") or die; binmode $f; print $f $o; close $f; }
      my $list = join("", map { "\0_s${i}_$_\0" } 0 .. 39) . join("", map { "\6$_\0" } @refs);
      push @mods, [pack("vvVV", length($list), 40 + @refs, length($o), 0) . "m$i.obj\0" . $list, $o];
    }
    if ($mode eq "chain") {
      my $dir_ = join("", map { $_->[0] } @mods);
      open(my $f, ">", "$dir/lib.lib") or die; binmode $f;
      print $f pack("vv", length($dir_) & 0xFFFF, scalar @mods), $dir_, map { $_->[1] } @mods;
      close $f;
      open($f, ">", "$dir/main.obj") or die; binmode $f;
      print $f rec(7, "\0\1\2\3\0\1X\0\3\13") . rec(2, pack("v", 0x10) . "text\0")
        . rec(4, pack("Vv", 0, 0x16) . "\0_s" . ($n - 1) . "_0\0") . rec(1, pack("V", 0) . "text\0\0\0")
        . rec(5, pack("V", 0) . "text\0") . rec(6, "\0\0");
      close $f;
    }
  ' "$@"
}

# x86gen DIR N MODE: the same shapes as x86-64 assembly, assembled.
x86gen() {
  local dir=$1 n=$2 mode=$3 i
  perl -e '
    my ($dir, $n, $mode) = @ARGV;
    for my $i (0 .. $n - 1) {
      open(my $f, ">", "$dir/x$i.s") or die;
      print $f "\t.text\n";
      print $f "\t.globl _s${i}_$_\n_s${i}_$_:\n\t.short 0\n" for 0 .. 39;
      my @refs = $mode eq "chain" ? ($i > 0 ? ("_s" . ($i - 1) . "_0") : ())
        : map { "_s" . (($i * 7 + $_ + 1) % $n) . "_$_" } 0 .. 39;
      print $f "\t.long $_\n" for @refs;
      close $f;
    }
    if ($mode eq "chain") { open(my $f, ">", "$dir/xmain.s"); print $f "\t.text\n\t.globl _start\n_start:\n\t.long _s" . ($n - 1) . "_0\n"; }
  ' "$dir" "$n" "$mode"
  for ((i = 0; i < n; i++)); do as -o "$dir/x$i.o" "$dir/x$i.s"; done
  if [ "$mode" = chain ]; then
    as -o "$dir/xmain.o" "$dir/xmain.s"
    # The archive in the badly ordered order: each member needs an earlier one.
    ar rcs "$dir/lib.a" $(for ((i = 0; i < n; i++)); do echo "$dir/x$i.o"; done)
  fi
}

report() {
  printf '%s:\n  linkra: %6.2f s  %8d KiB peak\n  ld:     %6.2f s  %8d KiB peak\n' "$1" "$2" "$3" "$4" "$5"
  awk -v a="$2" -v g="$4" 'BEGIN { if (g > 0) printf "  ratio:  %.2f (linkra / ld)\n", a / g }'
}

for n in 250 500 1000; do
  d="$work/n$n"
  mkdir -p "$d"
  nyxgen "$d" "$n" objs
  x86gen "$d" "$n" objs
  objs=$(for ((i = 0; i < n; i++)); do echo "$d/o$i.obj"; done)
  xobjs=$(for ((i = 0; i < n; i++)); do echo "$d/x$i.o"; done)
  # shellcheck disable=SC2086
  read -r lt lm < <(run "$bin/linkra" -Ptext=0 "-O$d/l.obj" $objs)
  # shellcheck disable=SC2086
  read -r gt gm < <(run ld -o "$d/a.out" -e _s0_0 $xobjs)
  report "$n objects, $((n * 40)) symbols" "$lt" "$lm" "$gt" "$gm"
done

d="$work/lib"
mkdir -p "$d"
nyxgen "$d" 500 chain
x86gen "$d" 500 chain
read -r lt lm < <(run "$bin/linkra" -W1 -Ptext=0 "-O$d/l.obj" "$d/main.obj" "$d/lib.lib")
read -r gt gm < <(run ld -o "$d/a.out" "$d/xmain.o" "$d/lib.a")
report "badly ordered library of 500 modules" "$lt" "$lm" "$gt" "$gm"

# The map (with its symbol table), the detailed symbol file and the QDB file
# of 20,000 and 40,000 symbols, beside the same link without them: the
# outputs should cost time in proportion to the symbols.
for n in 500 1000; do
  d="$work/n$n"
  objs=$(for ((i = 0; i < n; i++)); do echo "$d/o$i.obj"; done)
  # shellcheck disable=SC2086
  read -r bt bm < <(run "$bin/linkra" -Ptext=0 "-O$d/l.obj" $objs)
  # shellcheck disable=SC2086
  read -r mt mm < <(run "$bin/linkra" -Ptext=0 "-M$d/l.map" "-H+$d/l.sym" "--qdb=$d/l.qdb" "-O$d/l.obj" $objs)
  printf '%s:\n  plain link:             %6.2f s  %8d KiB peak\n  with map, sym and QDB:  %6.2f s  %8d KiB peak\n' \
    "map of $((n * 40)) symbols" "$bt" "$bm" "$mt" "$mm"
done

# ladder FILE LEVELS: the call-graph ladder with a root calling level 0.
ladder() {
  perl -e '
    my ($path, $levels) = @ARGV;
    sub rec { my ($t, $b) = @_; return pack("vC", length($b), $t) . $b; }
    sub size { return "\5$_[0]\0" . pack("VV", 2, 1); }
    sub call { return "\1$_[0]\0$_[1]\0"; }
    my $o = rec(7, "\0\1\2\3\0\1X\0\3\13") . rec(2, pack("v", 0x10) . "text\0") . rec(13, "rbss\0L_\0A_\0");
    $o .= rec(4, pack("Vv", 0, 0x10) . "text\0$_\0") for ("_lm", map { "_l$_" } 0 .. 2 * $levels - 1);
    $o .= rec(12, "\6_lm\0" . call("_lm", "_l0") . call("_lm", "_l1"));
    for my $l (0 .. $levels - 1) {
      my $e = size("_l" . 2 * $l) . size("_l" . (2 * $l + 1));
      if ($l < $levels - 1) { for my $a (0, 1) { for my $b (0, 1) { $e .= call("_l" . (2 * $l + $a), "_l" . (2 * $l + 2 + $b)); } } }
      $o .= rec(12, $e);
    }
    $o .= rec(1, pack("V", 0) . "text\0\0\0") . rec(5, pack("V", 0) . "text\0") . rec(6, "\0\0");
    open(my $f, ">", $path) or die; binmode $f; print $f $o; close $f;
  ' "$1" "$2"
}

# parts DIR N: N objects, each with a 16-byte part of the global psect
# "text" of class CODE.
parts() {
  perl -e '
    my ($dir, $n) = @ARGV;
    sub rec { my ($t, $b) = @_; return pack("vC", length($b), $t) . $b; }
    for my $i (0 .. $n - 1) {
      my $o = rec(7, "\0\1\2\3\0\1X\0\3\13") . rec(2, pack("v", 0x10) . "text\0")
        . rec(8, pack("VvvCCCC", 0, 0, 0, 0, 1, 0, 0) . "text\0CODE\0\0")
        . rec(1, pack("V", 0) . "text\0" . ("\0" x 16)) . ($i == 0 ? rec(5, pack("V", 0) . "text\0") : "") . rec(6, "\0\0");
      open(my $f, ">", "$dir/p$i.obj") or die; binmode $f; print $f $o; close $f;
    }
  ' "$1" "$2"
}

alone() { printf '%s:\n  linkra: %6.2f s  %8d KiB peak\n' "$1" "$2" "$3"; }

for levels in 30 60; do
  ladder "$work/lad$levels.obj" "$levels"
  read -r lt lm < <(run "$bin/linkra" -C0 "-M$work/lad.map" -Ptext=0,rbss=100h "-O$work/lad.bin" "$work/lad$levels.obj")
  alone "call-graph ladder of $levels levels (short form in the map)" "$lt" "$lm"
done

for n in 2000 4000; do
  d="$work/parts$n"
  mkdir -p "$d"
  parts "$d" "$n"
  objs=$(for ((i = 0; i < n; i++)); do echo "$d/p$i.obj"; done)
  # shellcheck disable=SC2086
  read -r lt lm < <(run "$bin/linkra" -ACODE=0-FFFFFh "-O$d/l.obj" $objs)
  alone "$n module parts allocated in one ranged class" "$lt" "$lm"
done
