# Sourced by the simulators' end-to-end helpers: a writer of hand-made
# Intel HEX images of program words.

# hex_words FILE UNIT [@ADDR] WORD...: an Intel HEX image of 16-bit words (in
# hexadecimal, stored low byte first) from byte address 0, or from byte
# address UNIT x the hexadecimal address of each @ADDR word on (UNIT 1 where
# addresses count bytes, 2 where they count program words); records of at
# most 16 bytes, an extended linear address record wherever the upper
# address changes.
hex_words() {
  local f=$1 unit=$2 w addr=0 upper=-1 bytes=() a
  shift 2
  : >"$f"
  hex_flush() {
    [ ${#bytes[@]} -eq 0 ] && return
    local n=${#bytes[@]} start=$((addr - ${#bytes[@]})) sum line b
    if [ $((start >> 16)) -ne "$upper" ]; then
      upper=$((start >> 16))
      sum=$(((2 + 4 + (upper >> 8) + (upper & 255)) & 255))
      printf ':02000004%04X%02X\n' "$upper" $(((256 - sum) & 255)) >>"$f"
    fi
    sum=$((n + ((start >> 8) & 255) + (start & 255)))
    line=$(printf ':%02X%04X00' "$n" $((start & 0xFFFF)))
    for b in "${bytes[@]}"; do line+=$(printf '%02X' "$b"); sum=$((sum + b)); done
    printf '%s%02X\n' "$line" $(((256 - (sum & 255)) & 255)) >>"$f"
    bytes=()
  }
  for w in "$@"; do
    if [ "${w:0:1}" = @ ]; then
      hex_flush
      addr=$((unit * 16#${w:1}))
      continue
    fi
    a=$((16#$w))
    bytes+=($((a & 255)) $((a >> 8)))
    addr=$((addr + 2))
    [ ${#bytes[@]} -ge 16 ] && hex_flush
  done
  hex_flush
  echo ':00000001FF' >>"$f"
}
