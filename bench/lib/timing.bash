# Sourced by the benchmark scripts; needs $work (a scratch directory).
# run COMMAND...: best of three runs; prints "seconds kilobytes" (peak memory).
run() {
  local best= mem= t m
  for _ in 1 2 3; do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    read -r t m <"$work/time"
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; mem=$m; fi
  done
  echo "$best $mem"
}

# run_median COMMAND...: seven runs; prints "seconds kilobytes", the median
# user CPU time and the peak memory of the median run.  User CPU does not
# count the time spent waiting for the disk or for other programs.
run_median() {
  local i
  : >"$work/times"
  for i in 1 2 3 4 5 6 7; do
    /usr/bin/time -f '%U %M' -o "$work/time" "$@" >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    cat "$work/time" >>"$work/times"
  done
  sort -n "$work/times" | sed -n 4p
}
