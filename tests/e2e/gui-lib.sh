# Shell functions that run Tavorin.exe under Wine in a session of its own and
# work it through tavorin-driver.exe, as a user would: for gui-convert,
# make-screenshots and the refresh benchmark. Source it from bash.
#
#   gui_start WORK       session, program and driver; WORK is a fresh folder
#   gui_load FILE        Load image through the open dialog
#   gui_mode MODE        click Monochrome or Colour
#   gui_save FILE        Create code through the save dialog (FILE is new)
#   gui_box_text         sets GUI_BOX to the text of an open message box of the
#                        program (UTF-8) and closes the box; empty if none
#   gui_window_png FILE  screenshot of the window once the display settles
#   gui_stop             close the window, stop everything; returns its exit code
#
# drv COMMAND sends one driver command; the answer is in DRV (without "ok ")
# and the first word of it in DRV1. It fails on an "err" answer.

GUI_E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
GUI_ROOT=$(cd "$GUI_E2E_DIR/../.." && pwd)
GUI_WINDOWS_BUILD=${TAVORIN_WINDOWS_BUILD:-$GUI_ROOT/build/windows}
GUI_PROGRAM=$GUI_WINDOWS_BUILD/ui/Tavorin.exe
GUI_DRIVER=$GUI_WINDOWS_BUILD/tests/e2e/driver/tavorin-driver.exe

# Windows-1252 titles, in hex for the driver.
GUI_OPEN_TITLE=hex:$(printf 'Charger une image Bitmap' | od -An -tx1 | tr -d ' \n')
GUI_SAVE_TITLE=hex:$(printf 'Cr\351er un fichier texte contenant le code' | od -An -tx1 | tr -d ' \n')
GUI_BOX_TITLE=hex:$(printf 'Tavorin Version 1.0' | od -An -tx1 | tr -d ' \n')

GUI_WORK=
GUI_PROGRAM_PID=
GUI_MAIN=

gui_fail() { echo "${0##*/}: $*" >&2; return 1; }

drv() {
  [ -n "${GUI_DRV[1]:-}" ] || { gui_fail "the driver is not running"; return 1; }
  echo "$*" >&"${GUI_DRV[1]}"
  local answer=
  if ! IFS= read -r -t 180 answer <&"${GUI_DRV[0]}"; then
    gui_fail "no answer from the driver to: $*"; return 1
  fi
  answer=${answer%$'\r'}
  case "$answer" in
    ok) DRV= ;;
    ok\ *) DRV=${answer#ok } ;;
    *) DRV=$answer; gui_fail "driver: $*: $answer"; return 1 ;;
  esac
  DRV1=${DRV%% *}
}

# "Z:\..." for a path of this machine.
gui_windows_path() {
  local p
  p=$(realpath -m -- "$1")
  printf 'Z:%s' "${p//\//\\}"
}

gui_start() {
  GUI_WORK=$1
  [ -f "$GUI_PROGRAM" ] || { gui_fail "no $GUI_PROGRAM: run make windows first"; return 1; }
  [ -f "$GUI_DRIVER" ] || { gui_fail "no $GUI_DRIVER: run make windows first"; return 1; }
  mkdir -p "$GUI_WORK"
  "$GUI_E2E_DIR/wine-session" start "$GUI_WORK/session" || return 1
  set -a
  # shellcheck disable=SC1091
  . "$GUI_WORK/session/session.env"
  set +a
  unset XVFB_PID WINESERVER_PID WINEPREFIX_DIR
  # On the session's CPU, as wine-session explains.
  local wine=(wine)
  [ -z "${TAVORIN_SESSION_CPU:-}" ] || wine=(taskset -c "$TAVORIN_SESSION_CPU" wine)
  coproc GUI_DRV { cd "$GUI_WORK" && exec "${wine[@]}" "$GUI_DRIVER" 2>>"$GUI_WORK/driver.log"; }
  (cd "$GUI_WORK" && exec "${wine[@]}" "$GUI_PROGRAM" </dev/null >>"$GUI_WORK/program.log" 2>&1) &
  GUI_PROGRAM_PID=$!
  drv find TAVORIN '*' 60000 || { gui_fail "Tavorin.exe opened no window"; return 1; }
  GUI_MAIN=$DRV1
  drv sync "$GUI_MAIN" 170000
}

gui_control() { drv item "$GUI_MAIN" "$1" && GUI_CONTROL=$DRV1; }

gui_click() {
  gui_control "$1" && drv clicksync "$GUI_CONTROL" "$GUI_MAIN" 170000
}

# Clicks a button of a modal window and waits until the window has gone and
# the program takes messages again.
gui_click_to_close() {
  local window=$1 id=$2
  drv item "$window" "$id" && drv clicksync "$DRV1" "$GUI_MAIN" 170000 &&
    drv gone "$window" 30000 && drv sync "$GUI_MAIN" 170000
}

gui_dialog() {
  local button=$1 title=$2
  gui_click "$button" || return 1
  drv find '#32770' "$GUI_MAIN" 20000 "$title" || { gui_fail "no dialog opened"; return 1; }
  GUI_DIALOG=$DRV1
  drv filename "$GUI_DIALOG" && drv settext "$DRV1" "$3" && gui_click_to_close "$GUI_DIALOG" 1
}

gui_load() { local p; p=$(gui_windows_path "$1") && gui_dialog 200 "$GUI_OPEN_TITLE" "$p"; }
gui_save() { local p; p=$(gui_windows_path "$1") && gui_dialog 201 "$GUI_SAVE_TITLE" "$p"; }

gui_mode() {
  case "$1" in
    monochrome) gui_click 204 ;;
    colour | color) gui_click 205 ;;
    *) gui_fail "unknown mode $1"; return 1 ;;
  esac
}

# The driver's fds are not open in command substitutions, so answers are
# handed back in variables.
gui_box_text() {
  GUI_BOX=
  drv list '#32770' '*' "$GUI_BOX_TITLE" || return 1
  [ -n "$DRV" ] || return 0
  local box=$DRV1
  drv item "$box" 65535 && drv info "$DRV1" || return 1
  local hex=${DRV#*text=}
  hex=${hex%% *}
  [ "$hex" = - ] || GUI_BOX=$(printf '%b' "$(printf '%s' "$hex" | sed 's/../\\x&/g')" | iconv -f WINDOWS-1252 -t UTF-8)
  [ -n "$GUI_BOX" ] || GUI_BOX='(a message box with no text)'
  gui_click_to_close "$box" 1
}

gui_screenshot_sum() { xwd -root -silent -display "$DISPLAY" | md5sum; }

gui_window_png() {
  local out=$1 last next tries=40
  last=$(gui_screenshot_sum)
  while [ $tries -gt 0 ]; do
    sleep 0.3
    next=$(gui_screenshot_sum)
    [ "$next" = "$last" ] && break
    last=$next; tries=$((tries - 1))
  done
  drv info "$GUI_MAIN" || return 1
  local rect=${DRV#*window=}
  rect=${rect%% *}
  local x y w h
  IFS=, read -r x y w h <<< "$rect"
  xwd -root -silent -display "$DISPLAY" | gm convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage "png:$out"
}

gui_stop() {
  local code=0
  if [ -n "$GUI_PROGRAM_PID" ] && kill -0 "$GUI_PROGRAM_PID" 2>/dev/null; then
    [ -n "$GUI_MAIN" ] && drv close "$GUI_MAIN" >/dev/null 2>&1
    local tenths=300
    while [ $tenths -gt 0 ] && kill -0 "$GUI_PROGRAM_PID" 2>/dev/null; do sleep 0.1; tenths=$((tenths - 1)); done
    kill -0 "$GUI_PROGRAM_PID" 2>/dev/null && kill -KILL "$GUI_PROGRAM_PID" 2>/dev/null
  fi
  if [ -n "$GUI_PROGRAM_PID" ]; then
    wait "$GUI_PROGRAM_PID" 2>/dev/null
    code=$?
    GUI_PROGRAM_PID=
  fi
  if [ -n "${GUI_DRV_PID:-}" ]; then
    echo quit >&"${GUI_DRV[1]}" 2>/dev/null
    wait "$GUI_DRV_PID" 2>/dev/null
  fi
  [ -n "$GUI_WORK" ] && "$GUI_E2E_DIR/wine-session" stop "$GUI_WORK/session"
  return $code
}
