#!/bin/sh
# Fuzzing of the toolkit routines that read outside text: getd, getnum, the Fw.d reader
# (with its renderer), the free-format integer answer and the (A20) file-name read; and of
# the three programs whole (quendira, toribald, velmoran), each run in-process on small
# fuzzer-made files and answers with its fast routines and with their literal twins, which
# must give the same bytes (fuzz/program.h).
#
#   make fuzz                               every target, FUZZ_SECONDS (default 120) each
#   FUZZ_SECONDS=20 sh fuzz/run.sh getd coni  some targets, briefly
#
# Needs clang++ with libFuzzer (Debian: apt-get install clang libclang-rt-14-dev). The
# targets are built with AddressSanitizer and UndefinedBehaviorSanitizer from the toolkit
# sources into build-fuzz/, and each fuzzes a working copy of its seed corpus
# (fuzz/corpus/<target>/, kept small; the copy in build-fuzz/corpus/ grows between runs).
# Inputs that once showed a fault live in fuzz/regress/<target>/ and are replayed first;
# fuzz/regress/*.cpp are small programs that show a fault of the interface and must pass.
# Findings (crashes, broken properties, leaks, timeouts, out of memory) are kept in
# build-fuzz/findings/<target>/ with the log in build-fuzz/logs/; any finding makes the
# run fail. Replay one with: build-fuzz/bin/<target> <file>.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-fuzz"
seconds=${FUZZ_SECONDS:-120}
cxx=${FUZZ_CXX:-clang++}
targets=${*:-getd getnum readf coni fname quendira toribald velmoran}

need_install() {
  echo "fuzz: $1" >&2
  echo "fuzz: install clang with libFuzzer, on Debian: apt-get install clang libclang-rt-14-dev" >&2
  echo "fuzz: (another clang can be named with FUZZ_CXX=clang++-NN)" >&2
  exit 2
}

command -v "$cxx" >/dev/null 2>&1 || need_install "$cxx not found"
mkdir -p "$out/obj" "$out/bin" "$out/logs" "$out/tmp" || exit 2
TMPDIR="$out/tmp"
export TMPDIR

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all"
echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' \
  >"$out/obj/probe.cpp"
if ! "$cxx" $sanitize -fsanitize=fuzzer "$out/obj/probe.cpp" -o "$out/obj/probe" \
  >"$out/logs/probe.log" 2>&1; then
  cat "$out/logs/probe.log" >&2
  need_install "$cxx cannot link a libFuzzer target"
fi

# The program folder of a whole-program target ("" for a toolkit target).
progdir() {
  case $1 in quendira) echo distances ;; toribald) echo weights ;; velmoran) echo trend ;; *) echo "" ;; esac
}

# Build: the toolkit's library sources and the programs' engine sources once, then one
# executable per target. Every object takes the literal twins or not as a run chooses.
flags="-std=c++20 -O1 -g -fno-omit-frame-pointer -ffp-contract=off -Wall -Wextra $sanitize"
flags="$flags -DCHAIN_LITERAL_SWITCH -I$root"
# FUZZ_CAPS: capacities of the programs as -D flags (make fuzz gives the small ones of make
# exact, so that fuzzer-made inputs reach the limits and a run allocates little).
flags="$flags ${FUZZ_CAPS:-}"
echo "fuzz: building with $("$cxx" --version | head -n 1)"
pids=""
objs=""
for src in "$root"/toolkit/*.cpp; do
  case $(basename "$src") in testrun.cpp | *_test.cpp) continue ;; esac
  obj="$out/obj/$(basename "$src" .cpp).o"
  objs="$objs $obj"
  "$cxx" $flags -fsanitize=fuzzer-no-link -c "$src" -o "$obj" 2>"$obj.log" &
  pids="$pids $!"
done
for d in distances weights trend; do
  for src in "$root/$d"/*.cpp; do
    case $(basename "$src") in main.cpp | *_test.cpp) continue ;; esac
    obj="$out/obj/$d-$(basename "$src" .cpp).o"
    "$cxx" $flags -fsanitize=fuzzer-no-link -c "$src" -o "$obj" 2>"$obj.log" &
    pids="$pids $!"
  done
done
for t in $targets; do
  [ -f "$root/fuzz/$t.cpp" ] || { echo "fuzz: no target $t" >&2; exit 2; }
  "$cxx" $flags -fsanitize=fuzzer-no-link -c "$root/fuzz/$t.cpp" -o "$out/obj/fz_$t.o" \
    2>"$out/obj/fz_$t.o.log" &
  pids="$pids $!"
done
failed=0
for p in $pids; do wait "$p" || failed=1; done
cat "$out"/obj/*.o.log
[ $failed = 0 ] || { echo "fuzz: the build failed" >&2; exit 2; }
for t in $targets; do
  d=$(progdir "$t")
  pobjs=""
  [ -z "$d" ] || pobjs=$(ls "$out/obj/$d"-*.o)
  "$cxx" $sanitize -fsanitize=fuzzer -pthread "$out/obj/fz_$t.o" $pobjs $objs -o "$out/bin/$t" ||
    { echo "fuzz: linking $t failed" >&2; exit 2; }
done

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

total=0
faulty=""

# Faults shown by a small program rather than by an input: each must now exit 0.
for src in "$root"/fuzz/regress/*.cpp; do
  [ -f "$src" ] || continue
  r=$(basename "$src" .cpp)
  log="$out/logs/regress-$r.log"
  if "$cxx" $flags "$src" $objs -o "$out/bin/regress-$r" >"$log" 2>&1 &&
    "$out/bin/regress-$r" >>"$log" 2>&1; then
    echo "fuzz: regress/$r.cpp passes"
  else
    echo "fuzz: regress/$r.cpp fails, see $log"
    total=$((total + 1))
    faulty="$faulty $log"
  fi
done
echo "fuzz: $seconds s per target"
printf '%-8s %14s %10s  %s\n' target executions findings details
for t in $targets; do
  corpus="$out/corpus/$t"
  found="$out/findings/$t"
  log="$out/logs/$t.log"
  mkdir -p "$corpus"
  rm -rf "$found"
  mkdir -p "$found"
  cp "$root/fuzz/corpus/$t"/* "$corpus/" 2>/dev/null
  : >"$log"
  details=""

  # Earlier findings first: each must pass now.
  if [ -d "$root/fuzz/regress/$t" ]; then
    for r in "$root/fuzz/regress/$t"/*; do
      [ -f "$r" ] || continue
      if ! "$out/bin/$t" -artifact_prefix="$out/tmp/" "$r" >>"$log" 2>&1; then
        cp "$r" "$found/regress-$(basename "$r")"
      fi
    done
  fi

  # Whole programs get small inputs, so that thousands of runs fit in a second or two.
  len=""
  [ -z "$(progdir "$t")" ] || len="-max_len=3000"
  # They run on two processors, so that their threaded stages have two workers.
  pin=""
  [ -z "$(progdir "$t")" ] || pin="taskset -c $(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')"
  $pin "$out/bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 $len \
    -print_final_stats=1 -artifact_prefix="$found/" "$corpus" >>"$log" 2>&1
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  n=0
  for f in "$found"/*; do
    [ -f "$f" ] || continue
    n=$((n + 1))
    details="$details $(basename "$f")"
  done
  if [ -z "$execs" ] || { [ $rc != 0 ] && [ $n = 0 ]; }; then
    n=$((n + 1))
    details="$details the fuzzer ended with status $rc, see $log"
  fi
  printf '%-8s %14s %10s  %s\n' "$t" "${execs:-?}" "$n" "${details# }"
  total=$((total + n))
  [ $n = 0 ] || faulty="$faulty $log"
done

if [ $total != 0 ]; then
  echo "fuzz: $total finding(s); the fuzzer logs are in $out/logs" >&2
  pattern='property broken\|ERROR: \(AddressSanitizer\|LeakSanitizer\|libFuzzer\)\|runtime error'
  grep -a -h -A3 "$pattern" $faulty | cut -c1-300 | head -n 40 >&2
  exit 1
fi
echo "fuzz: no findings"
