# harness.sh: drive full-screen programs in a real terminal (tmux) from a bash test script.
#
# Use:  . "$(dirname "$0")/harness.sh"   then the functions below; `set -u` is fine.
#
# Each session runs in a tmux server of its own (tmux -L <socket unique to the script and the
# session>), so test scripts can run in parallel. Every server a script started is killed when
# the script exits, passed or failed. A failed step prints what it waited for and the screen of
# every session, and ends the script with status 1. When tmux is missing the script ends at once
# with status 77 (CTest counts that as skipped).
#
#   term_start NAME DIR [-s WxH] [-t 'YYYY-MM-DD hh:mm:ss'] [-e VAR=value]... -- CMD [ARG...]
#       Starts CMD in the folder DIR in a new session NAME: a terminal of exactly 80 x 25 (or
#       W x H), no status line, TERM=tmux-256color (16 colours), SHELL=/bin/sh. With -t the
#       programs' clock starts at that local date and time (SHELFWARD_CLOCK) and keeps running.
#       -e sets a variable in the command's environment. The terminal stays open when the
#       command ends, so its last screen and its exit status can still be read.
#   term_keys NAME KEY...          sends tmux key names: Enter Escape BSpace Tab F1 Up Home DC
#                                  (Delete) IC (Insert) PPage NPage C-c C-M-DC ... or plain text
#   term_type NAME TEXT            types TEXT literally (UTF-8 characters become their bytes)
#   term_wait NAME TEXT [SECS]     waits until TEXT (a fixed string) is on the screen; fails the
#                                  test after SECS seconds (default 10)
#   term_wait_gone NAME TEXT [SECS]  waits until TEXT is no longer on the screen
#   term_capture NAME [-e]         prints the screen, one line per row (-e: with the colour
#                                  escape sequences)
#   term_row NAME ROW              prints screen row ROW (1 = top)
#   term_expect NAME ROW TEXT      fails unless row ROW starts with TEXT (after tmux strips the
#                                  trailing blanks of the row)
#   term_exit_status NAME [SECS]   waits until the command has ended; prints its exit status
#   term_pid NAME [PROGRAM]        prints the pid of the process named PROGRAM in the session
#                                  (found under the harness's wrapper, env, sh ...);
#                                  without PROGRAM the pid of the wrapper
#       These two print a value: call them as  s=$(term_exit_status NAME) || exit 1  (a failure
#       inside $(...) has already been reported).
#   term_resize NAME WxH           resizes the terminal (the program gets SIGWINCH)
#   term_stop NAME                 ends the session and its server
#   term_fail MESSAGE              reports MESSAGE and the screens, stops everything, exits 1
#   TERM_TMP                       a temporary folder of the script, removed at its end
#
# The preamble most scripts share:
#   term_program PATH              prints the full path of a built program; fails the test when
#                                  it is not there:  KEEPBOOK=$(term_program "$1") || exit 1
#   term_shop [SETUP [TIME]]       makes the data folder $TERM_TMP/shop and prints its path:
#                                  installed by SETUP when given, with its clock at TIME
#                                  (default 2026-12-21 09:00:00, so the shop holds Y2026.DAT and
#                                  SALES.INI 2026 whatever the machine's date), else empty:
#                                  shop=$(term_shop "$SETUP") || exit 1
#   term_lines NAME TEXT...        types each TEXT and ends it with Enter (an empty TEXT: Enter
#                                  alone), with a short pause after each line
#   term_main_menu NAME [SECS]     waits for keepbook's title page, cuts it short with a key and
#                                  waits for the main menu (SECS: for the title page, default 10)
#   term_phone_customer NAME DIGITS SHOWN TEXT...
#                                  in keepbook's customer menu: adds a customer by telephone
#                                  (DIGITS typed, SHOWN as the entry screen prints it), TEXT...
#                                  the lines of its data as term_lines types them; waits for the
#                                  customer menu again
#   term_at 'YYYY-MM-DD hh:mm:ss' CMD [ARG...]
#                                  runs CMD outside tmux with the clock starting at that time, as
#                                  term_start -t does
#
# Example:
#   term_start shop "$TERM_TMP/shop" -t '2026-12-21 10:00:00' -- "$BIN/keepbook"
#   term_wait shop "MAIN MENU"
#   term_keys shop 5
#   [ "$(term_exit_status shop)" = 0 ] || term_fail "keepbook did not end with status 0"

if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: real-terminal test skipped"
  exit 77
fi

# tmux and the programs draw UTF-8.
case "$(locale charmap 2>/dev/null)" in
  UTF-8) ;;
  *)
    unset LC_ALL
    export LANG=C.UTF-8 LC_CTYPE=C.UTF-8
    ;;
esac

TERM_TMP=$(mktemp -d "${TMPDIR:-/tmp}/shelfward-term.XXXXXX")
_term_prefix="sw$$-$(basename "${0%.sh}")"
_term_sessions=()
printf '%s\n' 'set -g remain-on-exit on' 'set -g status off' \
  'set -g default-terminal tmux-256color' 'set -g history-limit 0' \
  'set -g escape-time 0' 'set -g default-shell /bin/sh' >"$TERM_TMP/tmux.conf"

_term_tmux() {  # NAME tmux-args...
  local name=$1
  shift
  tmux -L "$_term_prefix-$name" -f "$TERM_TMP/tmux.conf" "$@"
}

_term_cleanup() {
  local name
  for name in "${_term_sessions[@]}"; do
    _term_tmux "$name" kill-server >/dev/null 2>&1
  done
  rm -rf "$TERM_TMP"
}
trap _term_cleanup EXIT

term_fail() {
  local name
  echo "FAILED: $*" >&2
  for name in "${_term_sessions[@]}"; do
    if _term_tmux "$name" has-session 2>/dev/null; then
      echo "--- screen of session $name:" >&2
      _term_tmux "$name" capture-pane -p -t "$name" >&2
    fi
  done
  exit 1
}

# The clock a command starts with: the programs' clock setting, SHELFWARD_CLOCK, a local date and
# time from which their clock runs on. (Nothing is preloaded: no shim between the programs and
# the sanitizers, and file times stay the machine's.)
_term_clock() {  # TIME: the words that start a command with that clock, into _term_clock_words
  _term_clock_words=(env "SHELFWARD_CLOCK=$1")
}

term_at() {
  _term_clock "$1"
  shift
  "${_term_clock_words[@]}" "$@"
}

term_start() {
  local name=$1 dir=$2 size=80x25 faketime_at=""
  local -a env_args=()
  shift 2
  while [ $# -gt 0 ]; do
    case $1 in
      -s) size=$2; shift 2 ;;
      -t) faketime_at=$2; shift 2 ;;
      -e) env_args+=("$2"); shift 2 ;;
      --) shift; break ;;
      *) term_fail "term_start: unknown option $1" ;;
    esac
  done
  [ $# -gt 0 ] || term_fail "term_start: no command given"
  local -a cmd=("$@")
  # Through env rather than tmux's own -e: tmux sets SHELL for the pane itself.
  [ ${#env_args[@]} -gt 0 ] && cmd=(env "${env_args[@]}" "${cmd[@]}")
  if [ -n "$faketime_at" ]; then
    _term_clock "$faketime_at"
    cmd=("${_term_clock_words[@]}" "${cmd[@]}")
  fi
  # The pane outlives the command (tmux loses the last output of a pane whose process has
  # just died), and the command's exit status is kept in a file.
  rm -f "$TERM_TMP/$name.status"
  cmd=(sh -c '"$@"; echo $? >"$0.part"; mv "$0.part" "$0"; exec sleep 86400'
    "$TERM_TMP/$name.status" "${cmd[@]}")
  _term_sessions+=("$name")
  _term_tmux "$name" new-session -d -s "$name" -x "${size%x*}" -y "${size#*x}" -c "$dir" \
    -- "${cmd[@]}" || term_fail "could not start session $name"
}

term_keys() {
  local name=$1
  shift
  _term_tmux "$name" send-keys -t "$name" "$@" || term_fail "could not send keys to $name"
}

term_type() {
  _term_tmux "$1" send-keys -t "$1" -l -- "$2" || term_fail "could not type into $1"
}

term_capture() {
  if [ "${2:-}" = -e ]; then
    _term_tmux "$1" capture-pane -p -e -t "$1"
  else
    _term_tmux "$1" capture-pane -p -t "$1"
  fi
}

term_row() {
  term_capture "$1" | sed -n "${2}p"
}

term_wait() {
  local name=$1 text=$2 secs=${3:-10} waited=0
  while ! term_capture "$name" | grep -qF -- "$text"; do
    if [ "$waited" -ge $((secs * 10)) ]; then
      term_fail "waited ${secs}s in $name for: $text"
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

term_wait_gone() {
  local name=$1 text=$2 secs=${3:-10} waited=0
  while term_capture "$name" | grep -qF -- "$text"; do
    if [ "$waited" -ge $((secs * 10)) ]; then
      term_fail "waited ${secs}s in $name for this to go: $text"
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

term_expect() {
  local row
  row=$(term_row "$1" "$2")
  case $row in
    "$3"*) ;;
    *) term_fail "row $2 of $1 is '$row', expected it to start with '$3'" ;;
  esac
}

term_exit_status() {
  local name=$1 secs=${2:-10} waited=0
  while [ ! -f "$TERM_TMP/$name.status" ]; do
    if [ "$waited" -ge $((secs * 10)) ]; then
      term_fail "the command in $name did not end within ${secs}s"
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  cat "$TERM_TMP/$name.status"
}

term_pid() {
  local name=$1 program=${2:-} pid
  pid=$(_term_tmux "$name" display -p -t "$name" '#{pane_pid}')
  [ -n "$pid" ] || term_fail "no process in $name"
  if [ -z "$program" ]; then
    echo "$pid"
    return
  fi
  # Breadth first through the children, for the first process of that name.
  local -a queue=("$pid")
  local p comm
  while [ ${#queue[@]} -gt 0 ]; do
    p=${queue[0]}
    queue=("${queue[@]:1}")
    comm=$(cat "/proc/$p/comm" 2>/dev/null)
    if [ "$comm" = "${program:0:15}" ]; then
      echo "$p"
      return
    fi
    queue+=($(cat /proc/"$p"/task/*/children 2>/dev/null))
  done
  term_fail "no process named $program in $name"
}

term_program() {
  local path
  path=$(realpath "$1" 2>/dev/null) && [ -x "$path" ] || term_fail "no program at $1"
  echo "$path"
}

term_shop() {
  local shop=$TERM_TMP/shop
  mkdir -p "$shop"
  if [ $# -gt 0 ]; then
    term_at "${2:-2026-12-21 09:00:00}" "$1" "$shop" >/dev/null || term_fail "setup failed"
  fi
  echo "$shop"
}

# Whether the shop's journal holds no operation: there is none, or it is a till's own, made as
# it started (its header, then nothing but zeros).
term_journal_holds_nothing() {
  local journal=$1/SHELFWARD.JNL
  [ -e "$journal" ] || return 0
  [ "$(head -c 8 "$journal")" = SWJOURNL ] || return 1
  [ -z "$(tail -c +17 "$journal" | tr -d '\0' | head -c 1)" ]
}

term_lines() {
  local name=$1 text
  shift
  for text in "$@"; do
    [ -n "$text" ] && term_type "$name" "$text"
    term_keys "$name" Enter
    sleep 0.1
  done
}

term_main_menu() {
  term_wait "$1" "Inventory Control Program" "${2:-10}"
  term_type "$1" x
  term_wait "$1" "ENTER A NUMBER 1 THROUGH 5"
}

term_phone_customer() {
  local name=$1 digits=$2 shown=$3
  shift 3
  term_type "$name" 1
  term_wait "$name" "SELECT 1 OR 2 ABOVE"
  term_type "$name" 1
  term_wait "$name" "ENTER TELEPHONE NUMBER"
  term_type "$name" "$digits"
  term_keys "$name" Enter
  term_wait "$name" "ENTER CUSTOMER DATA FOR  TELEPHONE NUMBER $shown"
  term_lines "$name" "$@"
  term_wait "$name" "CUSTOMER MENU"
}

term_resize() {
  _term_tmux "$1" resize-window -t "$1" -x "${2%x*}" -y "${2#*x}" ||
    term_fail "could not resize $1"
}

term_stop() {
  _term_tmux "$1" kill-server >/dev/null 2>&1
}
