#!/usr/bin/env bash
# The terminal back end on a real terminal, through the keyview program: code-page glyphs and
# PC colours, key decoding, Ctrl+C arriving as a key, the running clock under fake time, the
# printer file, the command shell, the terminal given back on every way out, and the message
# for a terminal that is too small.
#
# Usage: keyview_test.sh PATH-TO-KEYVIEW
set -u
. "$(dirname "$0")/harness.sh"

KEYVIEW=$(term_program "$1") || exit 1

# Runs keyview and says afterwards whether the terminal modes are as they were before it and
# with which status it ended.
cat >"$TERM_TMP/wrap.sh" <<'EOF'
before=$(stty -g)
"$@"
status=$?
after=$(stty -g)
if [ "$before" = "$after" ]; then echo "MODES RESTORED, STATUS $status"; else echo "MODES CHANGED, STATUS $status"; fi
EOF
# What the shell started from keyview sees: its terminal in the usual modes.
cat >"$TERM_TMP/modes.sh" <<'EOF'
raw=$(stty -a | tr ' ;' '\n\n' | grep -cx -e -isig -e -icanon -e -echo)
echo "SHELL MODES RAW FLAGS $raw"
EOF

start_keyview() {  # NAME [term_start options...]
  local name=$1
  shift
  mkdir -p "$TERM_TMP/$name"
  term_start "$name" "$TERM_TMP/$name" "$@" -- sh "$TERM_TMP/wrap.sh" "$KEYVIEW"
}

# --- Glyphs, colours and the clock under fake time.
start_keyview main -t '2026-12-21 10:00:00' -e PS1='SHELL PROMPT> '
term_wait main "KEYVIEW - press keys"
term_expect main 2 "╔╗╚╝"
term_expect main 3 "☼"
# code 0: a blank one column wide (U+2007 FIGURE SPACE) between the brackets
term_expect main 4 $'[\xe2\x80\x87]'
term_wait main "12-21-2026 10:00:0"
colours=$(term_capture main -e)
# Yellow on blue for the box corners, bright yellow on black for the sun, light red on red.
grep -qF $'\e[93m\e[44m╔╗╚╝' <<<"$colours" || term_fail "box corners not yellow on blue"
grep -qF $'\e[93m\e[40m☼' <<<"$colours" || term_fail "sun not yellow on black"
grep -qF $'\e[91m\e[41mRED' <<<"$colours" || term_fail "RED not light red on red"
grep -qF $'\e[30m\e[47mKEYVIEW' <<<"$colours" || term_fail "title not black on light grey"

# --- Keys: each one shows up decoded as the two-character extended code or its byte.
n=0
expect_key() {  # tmux-key-name expected-hex
  n=$((n + 1))
  term_keys main "$1"
  term_wait main "#$n KEY $2"
}
expect_key F1 "00 3B"
expect_key F5 "00 3F"
expect_key F10 "00 44"
expect_key Up "00 48"
expect_key Left "00 4B"
expect_key Home "00 47"
expect_key End "00 4F"
expect_key PPage "00 49"
expect_key NPage "00 51"
expect_key IC "00 52"
expect_key DC "00 53"
expect_key Enter "0D"
expect_key BSpace "08"
expect_key Escape "1B"
expect_key C-a "01"
# Ctrl+C is a key like any other: the program gets code 3 and goes on.
expect_key C-c "03"
expect_key F2 "00 3C"
n=$((n + 1))
term_type main "é"
term_wait main "#$n KEY 82"
# Ctrl+Alt+Del gives no key at all: the next line shown is the next key's.
term_keys main C-M-DC
expect_key k "6B"
term_row main 24 | grep -q "#$((n + 1))" && term_fail "Ctrl+Alt+Del gave a key"

# --- The printer goes to LPT1 in the current folder.
expect_key p "70"
sleep 0.2
[ "$(cat "$TERM_TMP/main/LPT1")" = $'PRINTED\r' ] || term_fail "LPT1 holds: $(od -c "$TERM_TMP/main/LPT1")"

# --- The command shell gets the terminal in its usual modes; keyview redraws after it.
n=$((n + 1))  # its line is not shown before the shell takes over
term_keys main s
term_wait main "SHELL PROMPT>"
term_type main "sh $TERM_TMP/modes.sh"
term_keys main Enter
term_wait main "SHELL MODES RAW FLAGS 0"
term_type main "exit"
term_keys main Enter
term_wait_gone main "SHELL PROMPT>"
term_wait main "KEYVIEW - press keys"
term_expect main 2 "╔╗╚╝"
expect_key F3 "00 3D"

# --- A resize too small shows the message; back at 80 x 25 the screen is there again.
term_resize main 70x25
term_wait main "this one is 70 x 25."
term_wait main "Enlarge it."
term_resize main 80x25
term_wait main "KEYVIEW - press keys"
term_wait main "#$n KEY 00 3D"
expect_key F4 "00 3E"

# --- "q" ends it: status 0, terminal modes as before, the program's screen gone.
term_keys main q
term_wait main "MODES RESTORED, STATUS 0"
status=$(term_exit_status main) || exit 1
[ "$status" = 0 ] || term_fail "the wrapper ended with status $status"
term_wait_gone main "KEYVIEW - press keys"

# --- A failure inside the program: the report comes after the terminal is restored.
start_keyview failing
term_wait failing "KEYVIEW - press keys"
term_keys failing e
term_wait failing "MODES RESTORED, STATUS 1"
term_wait failing "keyview: a failure for the test"
term_wait_gone failing "KEYVIEW - press keys"

# --- An orderly end with a status of the program's choice.
start_keyview ending
term_wait ending "KEYVIEW - press keys"
term_keys ending z
term_wait ending "MODES RESTORED, STATUS 3"

# --- SIGTERM and SIGHUP end the program with the terminal restored.
for signal in TERM HUP; do
  name=sig$signal
  start_keyview "$name"
  term_wait "$name" "KEYVIEW - press keys"
  pid=$(term_pid "$name" "$(basename "$KEYVIEW")") || exit 1
  kill -s "$signal" "$pid"
  code=$((128 + $(kill -l "$signal")))
  term_wait "$name" "MODES RESTORED, STATUS $code"
done

# --- Too small from the start: the message, and the program waits until it is enlarged.
start_keyview small -s 60x20
term_wait small "SHELFWARD needs a terminal of at least 80 x 25;"
term_wait small "60 x 20. Enlarge it."  # the message wraps at the width of 60
term_keys small F1
term_resize small 80x25
term_wait small "KEYVIEW - press keys"
term_wait small "#1 KEY 00 3B"  # the key typed meanwhile was kept
term_keys small q
term_wait small "MODES RESTORED, STATUS 0"

echo "keyview terminal test passed"
