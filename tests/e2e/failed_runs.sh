#!/usr/bin/env bash
# What a failed run of the assemblers, linkra and mergix leaves: nothing of
# its own in the working, output and temporary directories (an output that
# was there before stays as it was), for a missing input, an input or an
# include that is a directory, an include cycle and the link errors that
# come after a complete output was made.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
bin="$ORVIK_STAGE/nyx/bin"
mkdir -p "$tmp/w/out" "$tmp/tmpdir" "$tmp/d.as"
cd "$tmp/w" || exit 1
export TMPDIR=$tmp/tmpdir

printf 'psect text,class=CODE,reloc=2\nglobal _f\n_f: movlw 1\n' >f.as
printf 'psect text,class=CODE,reloc=2\nglobal _g,_none\n_g: call _none\n' >u.as
printf 'psect data,class=CODE,reloc=2\nglobal _d\n_d: movlw 2\n' >d.as
printf 'psect text0,class=CODE,delta=2\ninclude "../d.as"\n' >incdir14.as
printf 'psect text,class=CODE,reloc=2\ninclude "../d.as"\n' >incdir18.as
printf 'nop\ninclude "cyc.as"\n' >cyc.as
for s in f u d; do "$bin/asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled -O"$s.obj" "$s.as" || exit 1; done
printf ':02000000050EEB\n:00000001FF\n' >in.hex
echo before >out/kept

a14=("$bin/asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled)
a18=("$bin/asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled)
# Each case: messages (numbers) | what stderr holds | the command, with the
# programs as $a14, $a18, $linkra and $mergix.
linkra=$bin/linkra mergix=$bin/mergix
cases=(
  '140|can'"'"'t open  file "nosuch.as": No such file or directory|"${a14[@]}" nosuch.as'
  '140|can'"'"'t open  file "../d.as": Is a directory|"${a14[@]}" ../d.as'
  '140|can'"'"'t open  file "../d.as": Is a directory|"${a18[@]}" ../d.as'
  '140|incdir14.as: 2: (140) can'"'"'t open include file "../d.as": Is a directory|"${a14[@]}" -Oout/kept incdir14.as'
  '140|incdir18.as: 2: (140) can'"'"'t open include file "../d.as": Is a directory|"${a18[@]}" -Oout/kept incdir18.as'
  '2250|cyc.as: 2: (2250) include files nested deeper than 32 levels: "cyc.as" is not opened|"${a14[@]}" cyc.as'
  '2250|cyc.as: 2: (2250) include files nested deeper than 32 levels: "cyc.as" is not opened|"${a18[@]}" -Lout/c.lst cyc.as'
  '141|(141) can'"'"'t open input file "../d.as": Is a directory|"$mergix" ../d.as in.hex -Oout/kept'
  '482 528|(482) symbol "_f" is defined more than once|"$linkra" -Ptext=0 -Mout/l.map -Dout/l.sym -Oout/kept f.obj f.obj'
  '499 528|(499) undefined symbol:|"$linkra" -Ptext=0 -Mout/l.map -Dout/l.sym -Oout/l.obj u.obj'
  '596 528|(596) segment|"$linkra" -Ptext=0,data=0 -Mout/l.map -Hout/l.sym -Oout/l.obj f.obj d.obj'
)
before=$(ls -a . out "$tmp/tmpdir")
for c in "${cases[@]}"; do
  IFS='|' read -r want text cmd <<<"$c"
  eval "$cmd" >stdout 2>err
  st=$?
  check "[$cmd] status" 1 "$st"
  check "[$cmd] messages" "$want" "$(msgnums err)"
  grep -qF -- "$text" err || fail "[$cmd] stderr: $(head -3 err)"
  rm -f stdout err
  check "[$cmd] nothing left" "$before" "$(ls -a . out "$tmp/tmpdir")"
  check "[$cmd] the old output kept" before "$(cat out/kept)"
done

# An interrupt while linkra waits for its input (a FIFO nobody writes)
# removes the temporary its output was being written to.
mkfifo in.obj
before=$(ls -a . out "$tmp/tmpdir")
set -m
"$linkra" -Ptext=0 -Oout/l.obj in.obj >/dev/null 2>err &
pid=$!
set +m
for _ in $(seq 200); do [ -n "$(ls out | grep -v kept)" ] && break; sleep 0.05; done
[ -n "$(ls out | grep -v kept)" ] || fail "interrupted link: no temporary seen"
kill -INT "$pid"
wait "$pid"
check "interrupted link: status" 2 "$?"
rm -f err
check "interrupted link: nothing left" "$before" "$(ls -a . out "$tmp/tmpdir")"

e2e_summary failed_runs "failed run"
