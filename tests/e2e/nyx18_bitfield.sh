#!/usr/bin/env bash
# Bit-fields in whole programs on the simulator: for every width 1 to 7, a
# field at every bit offset of a byte and one that would cross a byte
# (it starts the next byte), between neighbours holding all ones (the
# padding of 8 bits before the one-bit field in the second byte holds
# 0xA5).  Each
# field takes a byte variable (set in another function, so the value is
# not known at the store), a constant, a sum, an exclusive or, an and and
# an or; then the neighbours are written and the field is read back into
# a byte; the object bytes and the reads are
# compared with the same steps done here.  Compiled and reentrant stack
# models, each image also after the assembler's optimizer (c_run).
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# The steps a field goes through: x, then = k, += a, ^= e, &= m, |= o.
x=0x5A k=0x33 a=0x2D e=0x16 m=0x3B o=0x05
for w in 1 2 3 4 5 6 7; do
  mask=$(((1 << w) - 1))
  # Constants within the width (a wider one is warned about by parn).
  kk=$((k & mask)) aa=$((a & mask)) ee=$((e & mask)) mm=$((m & mask)) oo=$((o & mask))
  decl="" body="" dumps=() want=()
  # Offsets 0 to 8-w lie in the first byte; 9-w of padding pushes the
  # field into the second byte.
  for ((off = 0; off <= 9 - w; off++)); do
    fields="" pad=0 top=$((8 - off - w))
    [ $off -gt 0 ] && fields+="unsigned p:$off; " && pad=$(((1 << off) - 1))
    # A padding of 8 is a field that is its whole byte: written at the
    # width of its declared type it would clear the next byte's field.
    [ $off -eq 8 ] && pad=$((0xA5))
    fields+="unsigned f:$w; "
    byte=0
    if [ $top -gt 0 ]; then fields+="unsigned q:$top; "; fi
    if [ $off -eq $((9 - w)) ]; then byte=1; fi
    decl+="struct { ${fields}} s$off;\nunsigned char r$off, t$off;\n"
    body+="s$off.f = x; t$off = s$off.f; s$off.f = $kk; s$off.f += $aa; s$off.f ^= $ee; s$off.f &= $mm; s$off.f |= $oo; "
    [ $off -gt 0 ] && body+="s$off.p = $pad; "
    [ $top -gt 0 ] && body+="s$off.q = $(((1 << top) - 1)); "
    body+="r$off = s$off.f;\n"
    v=$((((((kk + aa) & mask) ^ ee) & mm | oo) & mask))
    if [ $byte -eq 0 ]; then
      b0=$((pad | (v << off) | (top > 0 ? ((1 << top) - 1) << (off + w) : 0)))
      dumps+=("--dump=_s$off:1"); want+=("$(printf '_s%d = %02x' $off $b0)")
    else
      dumps+=("--dump=_s$off:2"); want+=("$(printf '_s%d = %02x %02x' $off $pad $v)")
    fi
    dumps+=("--dump=_r$off:1" "--dump=_t$off:1")
    want+=("$(printf '_r%d = %02x' $off $v)" "$(printf '_t%d = %02x' $off $((x & mask)))")
  done
  text="${decl}unsigned char x;\nvoid set(void) { x = $x; }\nvoid main(void) {\nset();\n${body}}"
  for model in compiled reentrant; do
    c_run NYX18ZQT1 "bf$w-$model" "$text" "--stack=$model" --- "${dumps[@]}"
    got=$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')
    check "width $w ($model)" "0|$(printf '%s\n' "${want[@]}" | paste -sd '|')" "$st|$got"
  done
done

# A field as a condition, between neighbours of all ones: for every width
# at the lowest and the highest offset of its byte, the field takes 0, a
# constant k and another value (from variables set in another function);
# each test sets one bit of a result byte: s.f, !s.f, s.f == k, s.f != k,
# s.f == 0.
for w in 1 2 3 4 5 6 7; do
  mask=$(((1 << w) - 1)) kk=$(((0x5 & mask) | 1))
  decl="unsigned char x0, x1, x2;\nvoid set(void) { x0 = 0; x1 = $kk; x2 = $((mask ^ kk | (mask > 1 ? 2 : 0))); }\n"
  body="" dumps=() want=()
  for off in 0 $((8 - w)); do
    fields="" top=$((8 - off - w))
    [ $off -gt 0 ] && fields+="unsigned p:$off; "
    fields+="unsigned f:$w; "
    [ $top -gt 0 ] && fields+="unsigned q:$top; "
    decl+="struct { ${fields}} c$off;\nunsigned char e${off}_0, e${off}_1, e${off}_2;\n"
    [ $off -gt 0 ] && body+="c$off.p = $(((1 << off) - 1)); "
    [ $top -gt 0 ] && body+="c$off.q = $(((1 << top) - 1)); "
    for j in 0 1 2; do
      r="e${off}_$j"
      body+="c$off.f = x$j; $r = 0; if (c$off.f) $r |= 1; if (!c$off.f) $r |= 2; if (c$off.f == $kk) $r |= 4; "
      body+="if (c$off.f != $kk) $r |= 8; if (c$off.f == 0) $r |= 16;\n"
      v=$(( j == 0 ? 0 : j == 1 ? kk : (mask ^ kk | (mask > 1 ? 2 : 0)) ))
      e=$(( (v != 0 ? 1 : 2) | (v == kk ? 4 : 8) | (v == 0 ? 16 : 0) ))
      dumps+=("--dump=_$r:1"); want+=("$(printf '_%s = %02x' "$r" $e)")
    done
  done
  for model in compiled reentrant; do
    c_run NYX18ZQT1 "bc$w-$model" "${decl}void main(void) {\nset();\n${body}}" "--stack=$model" --- "${dumps[@]}"
    got=$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')
    check "conditions, width $w ($model)" "0|$(printf '%s\n' "${want[@]}" | paste -sd '|')" "$st|$got"
  done
done

e2e_summary nyx18_bitfield "bit-fields on the simulator"
