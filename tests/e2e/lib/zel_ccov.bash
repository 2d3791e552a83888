# Shared by the zel-ccov scripts (sourced): the staged planner, a request
# written from a one-line graph, and the paths of an answer.

ccov=$ORVIK_STAGE/bin/zel-ccov
fixtures=$ORVIK_FIXTURES/zel-ccov

# mkreq FILE GRAPH [NAME]: one function NAME (default f).  GRAPH is a list of
# blocks "IDX>S1,S2"; the first block is the entry and the last the exit, and
# a leading "*" makes that end fake.
mkreq() {
  local toks=($2) n k=0 t fake attr idx succs out
  n=${#toks[@]}
  out="<zelcov><fn name=\"${3:-f}\">"
  for t in "${toks[@]}"; do
    fake= attr=
    [[ $t == \** ]] && { fake=' fake="true"'; t=${t#\*}; }
    idx=${t%%>*} succs=
    [[ $t == *'>'* ]] && succs=${t#*>}
    [ $k -eq 0 ] && attr=" type=\"entry\"$fake"
    [ $k -eq $((n - 1)) ] && attr=" type=\"exit\"$fake"
    out+="<bb$attr><idx>$idx</idx>"
    [ -n "$succs" ] && out+="<succs>${succs//,/ }</succs>"
    out+="</bb>"
    k=$((k + 1))
  done
  printf '%s</fn></zelcov>\n' "$out" >"$1"
}

# paths ANSWER [NAME]: the paths of function NAME (default f), joined by ";".
paths() {
  local fn=${2-f} count i out=
  count=$(xmllint --xpath "count(/zelcov/fn[@name=\"$fn\"]/path)" "$1")
  for ((i = 1; i <= count; i++)); do
    [ $i -gt 1 ] && out+=";"
    out+=$(xmllint --xpath "string(/zelcov/fn[@name=\"$fn\"]/path[$i])" "$1")
  done
  printf '%s' "$out"
}

# edges DOTFILE: the edges of a Graphviz file as "tail head" lines, sorted;
# reads the planner's own files and what tred writes.
edges() {
  awk '/->/ { gsub(/[{};]/, " "); split($0, p, "->"); n = split(p[2], h, " ")
              for (i = 1; i <= n; i++) print p[1] + 0, h[i] }' "$1" | sort
}
