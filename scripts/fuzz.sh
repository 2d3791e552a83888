#!/usr/bin/env bash
# fuzz.sh TARGET SECONDS: build the fuzz targets of tests/fuzz with clang's
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, then run TARGET
# (one of the names below, or "all" for each in turn) for SECONDS each and
# print its executions and findings.
#
# Everything lives in BUILD (default build-fuzz beside this script's tree;
# set FUZZ_BUILD to move it): corpus/TARGET is the corpus kept from run to
# run, seeds/TARGET is made afresh from the test fixtures and examples/,
# findings/TARGET gets the crash-, leak-, timeout- and oom- files, and
# logs/TARGET.log the fuzzer's own output, then the full report of each new
# finding run on its own, and dicts/TARGET.dict the dictionary of a target
# whose format has keywords (scripts/fuzzdict.sh builds it from the row's
# DICT column).  A finding does not end the run.
#
# Missing packages are installed with apt-get (only when something is
# missing): the build's own, clang, and the fuzzing runtime of that clang.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$top/build-fuzz}

# The targets, their leak setting, timeout, dictionary and seeds:
# tests/fuzz/targets.txt.
table=()
while read -r line; do
  case "$line" in [a-z]*) table+=("$line") ;; esac
done <"$top/tests/fuzz/targets.txt"

usage() {
  echo "usage: fuzz.sh TARGET SECONDS   (TARGET: all$(for row in "${table[@]}"; do set -- $row; printf ', %s' "$1"; done))" >&2
  exit 2
}
[ $# -eq 2 ] || usage
want=$1 secs=$2
[[ $secs =~ ^[1-9][0-9]*$ ]] || usage
names=()
for row in "${table[@]}"; do
  set -- $row
  if [ "$want" = all ] || [ "$want" = "$1" ]; then names+=("$1"); fi
done
[ ${#names[@]} -gt 0 ] || usage

# ---- packages ----
apt_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

bash "$top/scripts/install-deps.sh"
command -v clang++ >/dev/null 2>&1 || apt_install clang
mkdir -p "$build/tmp"
probe() {
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *d, unsigned long n) { return 0; }\n' |
    clang++ -fsanitize=fuzzer,address,undefined -x c++ - -o "$build/tmp/probe" >/dev/null 2>&1
}
if ! probe; then
  # The runtime comes with clang's own major version; Debian splits it off
  # into libclang-rt-N-dev.
  major=$(clang++ -dumpversion | cut -d. -f1)
  apt_install "libclang-rt-$major-dev"
  probe || { echo "fuzz.sh: clang++ cannot link a libFuzzer target" >&2; exit 1; }
fi
rm -f "$build/tmp/probe"

# ---- build ----
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_FUZZ=ON -DORVIK_TESTS=OFF >/dev/null
mkdir -p "$build/logs"
cmake --build "$build" -j "${FUZZ_JOBS:-8}" --target $(printf 'fuzz_%s ' "${names[@]}") >"$build/logs/build.log" 2>&1 ||
  { cat "$build/logs/build.log"; exit 1; }

# ---- seeds ----
seed() {
  local name=$1 dir=$build/seeds/$1 spec d pat f
  shift
  rm -rf "$dir"
  mkdir -p "$dir"
  for spec in "$@"; do
    d=${spec%%:*} pat=${spec#*:}
    [ -d "$top/$d" ] || continue
    while IFS= read -r -d '' f; do
      cp "$f" "$dir/$(sha1sum "$f" | cut -c1-16)"
    # The findings' own fixtures stay out: a known finding would end every run at once.
    done < <(find "$top/$d" -type f -name "$pat" -size -64k -not -path "$top/tests/fixtures/fuzz/*" -print0)
  done
}

# ---- runs ----
# The fuzzer works in a child process (fork mode) and carries on after a
# finding; a child keeps only a subset of a large corpus and its memory goes
# with it.  The child's report of a finding is not kept, so each new finding
# is run again on its own afterwards and its report added to the log.
status=0
for row in "${table[@]}"; do
  set -- $row
  name=$1 leaks=$2 timeout=$3 dict=$4
  shift 4
  case " ${names[*]} " in *" $name "*) ;; *) continue ;; esac
  seed "$name" "$@"
  corpus=$build/corpus/$name findings=$build/findings/$name log=$build/logs/$name.log
  mkdir -p "$corpus" "$findings" "$build/logs"
  before=$(ls "$findings" | wc -l)
  echo "== $name: $secs s, $(ls "$build/seeds/$name" | wc -l) seeds, $(ls "$corpus" | wc -l) inputs in the corpus"
  # The targets' temporary files stay in the build directory, in a folder
  # of each target's own, so that campaigns of several targets may run at
  # once (a child that crashed leaves its files behind: they go before each
  # campaign).
  work=$build/tmp/$name
  rm -rf "$work"
  mkdir -p "$work"
  dictArg=()
  if [ "$dict" != - ]; then
    mkdir -p "$build/dicts"
    bash "$top/scripts/fuzzdict.sh" "$dict" "$build/dicts/$name.dict"
    dictArg=(-dict="$build/dicts/$name.dict")
  fi
  # In the campaign an allocation keeps a short stack (recording the full
  # one took a tenth of an input's time); each finding's own run reports
  # with the full stacks.
  run() {
    (cd "$work" && TMPDIR="$work" ASAN_OPTIONS="detect_leaks=$leaks${stacks:-}" UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/tests/fuzz/fuzz_$name" -timeout="$timeout" -rss_limit_mb=2048 -detect_leaks="$leaks" "$@" </dev/null)
  }
  stacks=:malloc_context_size=4 run -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$secs" \
      -artifact_prefix="$findings/" "${dictArg[@]}" "$corpus" "$build/seeds/$name" >"$log" 2>&1 || status=1
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  runs=${last%%:*}
  runs=${runs#\#}
  runs=${runs%% *}
  [[ $runs =~ ^[0-9]+$ ]] || runs=0
  # The rate over the time the fuzzer itself reports (its seeds' first run
  # and the children's starts make it longer than SECONDS).
  took=$(grep -oE 'time: [0-9]+s' <<<"$last" | grep -oE '[0-9]+' || true)
  [[ ${took:-} =~ ^[1-9][0-9]*$ ]] || took=$secs
  # Coverage (edges) when the run began and when it ended.
  cov0=$(grep -oE 'cov: [0-9]+' "$log" | head -n 1 | cut -d' ' -f2 || true)
  cov1=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | cut -d' ' -f2 || true)
  echo "executions: $runs in $took s, $(( runs / took )) per second"
  echo "coverage: ${cov0:-?} edges at the start, ${cov1:-?} at the end ($(( ${cov1:-0} - ${cov0:-0} )) new)"
  echo "last status: ${last:-none (see $log)}"
  new=$(( $(ls "$findings" | wc -l) - before ))
  if [ "$new" -gt 0 ]; then
    status=1
    echo "findings: $new new in $findings (reports in $log), newest first:"
    ls -t "$findings" | head -n $(( new < 20 ? new : 20 )) | sed 's/^/  /'
    for f in $(ls -t "$findings" | head -n $(( new < 5 ? new : 5 ))); do
      echo "==== $f on its own" >>"$log"
      run -runs=1 "$findings/$f" >>"$log" 2>&1 || true
    done
    grep -E '^(==[0-9]+== ?ERROR|SUMMARY|fuzz: |.*(deadly signal|Timeout|out-of-memory))' "$log" |
      sed 's/^==[0-9]*== *//; s/ on address 0x[0-9a-f]*.*//' | sort | uniq -c | sort -rn | head -n 10 || true
  else
    echo "findings: none new"
  fi
done
exit $status
