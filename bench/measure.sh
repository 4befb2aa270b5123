# Shared by the benchmark scripts (sourced, not run, after `here` is set to this folder).
# bin: the folder of the built programs, the script's first argument (default build/bin).
bin=$(cd "${1:-$here/../build/bin}" && pwd)

# fresh NAME: sets out to an emptied scratch folder bench/out/NAME.
fresh() {
  out=$here/out/$1
  rm -rf "$out"
  mkdir -p "$out"
}

# measure DIR ANSWERS EXE: runs EXE in DIR with ANSWERS piped in, under /usr/bin/time -v,
# console to DIR/console.txt; sets wall (seconds), peak (MB) and cpu (user + system seconds).
measure() {
  (cd "$1" && printf "$2" | /usr/bin/time -v "$3" >console.txt 2>time.txt) || {
    cat "$1/time.txt"
    exit 1
  }
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$1/time.txt" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }')
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$1/time.txt" |
    awk '{ printf "%.0f", $1 / 1024 }')
  cpu=$(sed -n -e 's/.*User time (seconds): //p' -e 's/.*System time (seconds): //p' \
    "$1/time.txt" | awk '{ s += $1 } END { printf "%.2f", s }')
}

# timed DIR COMMAND...: runs COMMAND in DIR under /usr/bin/time -v, console to
# DIR/console.txt; sets wall, peak and cpu as measure does.
timed() {
  dir=$1
  shift
  (cd "$dir" && /usr/bin/time -v "$@" >console.txt 2>time.txt) || {
    cat "$dir/time.txt"
    exit 1
  }
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$dir/time.txt" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }')
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/time.txt" |
    awk '{ printf "%.0f", $1 / 1024 }')
  cpu=$(sed -n -e 's/.*User time (seconds): //p' -e 's/.*System time (seconds): //p' \
    "$dir/time.txt" | awk '{ s += $1 } END { printf "%.2f", s }')
}
