# Shared by the tamb-pa end-to-end scripts (sourced): the staged programs and
# readers of the objects tamb-pa writes (through the host's readelf, which
# only lists ELF structures).
pa="$ORVIK_STAGE/bin/tamb-pa"
mkobj="$ORVIK_STAGE/nyx/bin/tamb-mkobj"
ldstub="$ORVIK_STAGE/nyx/bin/tamb-ld-stub"
pafix="$ORVIK_FIXTURES/tamb-pa"

# obj NAME [OUT]: make OUT (NAME.o) from the fixture NAME.txt.
obj() { "$mkobj" "$pafix/$1.txt" "${2:-$1.o}" || fail "tamb-mkobj $1"; }

# sechdr FILE NAME: "type offset size flags" of section NAME.
sechdr() {
  readelf -SW "$1" | sed -En 's/^ *\[ *[0-9]+\] //p' |
    awk -v n="$2" '$1 == n { f = ($7 ~ /^[0-9]+$/) ? "" : $7; print $2, $4, $5, f }'
}
# secbytes FILE NAME: the section's bytes as blank-separated hex pairs.
secbytes() {
  local h; h=$(sechdr "$1" "$2")
  set -- "$1" $h
  od -An -tx1 -v -j $((16#$3)) -N $((16#$4)) "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}
# syms FILE: "name value size type bind ndx" of each symbol but the null one.
syms() { readelf -sW "$1" | awk '$1 ~ /^[0-9]+:$/ && $1 != "0:" { print $8, $2, $3, $4, $5, $7 }'; }
# relocs FILE SECTION: "offset type symbol-index addend" of each entry of
# the relocation section SECTION, offset in hex.
relocs() {
  local on=0 off info a line f
  while read -r line; do
    case $line in
      "Relocation section '$2'"*) on=1; continue ;;
      "Relocation section"*) on=0; continue ;;
    esac
    [ $on = 1 ] || continue
    read -r -a f <<<"$line"
    [[ ${f[0]:-} =~ ^[0-9a-f]{8}$ ]] || continue
    off=$((16#${f[0]})); info=$((16#${f[1]})); a=${f[-1]}
    [ "${f[-2]}" = "-" ] && a=-$a
    printf '%x %d %d %s\n' "$off" $((info & 255)) $((info >> 8)) "$a"
  done < <(readelf -rW "$1")
}
