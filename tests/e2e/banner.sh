#!/usr/bin/env bash
# The version banner, with the program's tool name as the component.
set -u
out=$("$ORVIK_STAGE/nyx/bin/zelprobe" banner)
want=$(printf '\nProduct:\tOrvik\nComponent:\tzelprobe\nVersion:\t2.31 \nBuild date:\tOct 12 2020\nRelease:\t\nBuild number:\t20201012212115')
head=$(head -n 7 <<<"$out")
tail=$(tail -n +8 <<<"$out")
if [ "$head" != "$want" ] || [ "$(wc -l <<<"$tail")" -ne 1 ] || ! grep -q 2020 <<<"$tail"; then
  echo "FAIL banner"; printf '%s\n' "$out" | cat -A
  exit 1
fi
echo "banner: passed"
