# Host processes that hold the module loaded while a setup or a package
# replaces it, sourced by the setup's and the packages' case scripts. They
# need $work, $run and fail() from the script that sources them.
start_holder() {  # BITS BIN: sets holder_in_BITS, holder_out_BITS, holder_pid_BITS
  local fifo_in fifo_out
  fifo_in=$work/holder-$1.in fifo_out=$work/holder-$1.out
  rm -f "$fifo_in" "$fifo_out" && mkfifo "$fifo_in" "$fifo_out"
  $run "$2/installed-host.exe" --hold <"$fifo_in" >"$fifo_out" 2>&1 &
  eval "holder_pid_$1=$!"
  exec {fd_in}>"$fifo_in" {fd_out}<"$fifo_out"
  eval "holder_in_$1=$fd_in holder_out_$1=$fd_out"
}
holder_round() {  # BITS [ask]: the next round's lines
  local in out line lines=
  eval "in=\$holder_in_$1 out=\$holder_out_$1"
  [ "${2:-}" = ask ] && echo ask >&"$in"
  while IFS= read -r line <&"$out"; do
    lines+="${line%$'\r'}"$'\n'
    [[ $line == round* ]] && break
  done
  printf '%s' "$lines"
}
stop_holder() {
  local in out pid
  eval "in=\$holder_in_$1 out=\$holder_out_$1 pid=\$holder_pid_$1"
  echo quit >&"$in"
  exec {in}>&- {out}<&-
  wait "$pid" || fail "$1-bit holder exited $?"
}
