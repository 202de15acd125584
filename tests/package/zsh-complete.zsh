# What zsh's own completion offers, in a real interactive zsh on a
# pseudo-terminal (zsh/zpty): compinit loads the completion from its folder,
# and each line of standard input, "FOLDER<Tab>TEXT", is typed in FOLDER
# followed by Tab. The words that the completion adds are written to
# OUT-DIR/N for the Nth line, one a line.
# Run with zsh -f; the inner zsh starts with -f and an empty ZDOTDIR, so no
# start-up file of the machine or the user takes part.
#   zsh -f zsh-complete.zsh COMPLETION-FILE OUT-DIR < LINES
emulate -L zsh
zmodload zsh/zpty || exit 1
completion=${1:A} out=${2:A}
home=$(mktemp -d) || exit 1
trap 'zpty -d shell 2>/dev/null; rm -rf $home' EXIT

zpty shell TERM=vt100 ZDOTDIR=${(q)home} zsh -f -i || exit 1
# Tab only completes: no listing, menu or bell that would wait for a key.
zpty -w shell "PS1='' RPS1='' PS2=''; unsetopt AUTO_LIST AUTO_MENU BEEP"
# Lines are cleared with Ctrl-X: unlike Ctrl-U, no key of the terminal's own
# line editing, which would act on what is typed before the shell reads it.
zpty -w shell "bindkey '^X' kill-whole-line"
zpty -w shell "fpath=(${(q)completion:h} \$fpath); autoload -Uz compinit && compinit -u -D"
# Every word added is also written down; the calls that only filter words
# (-O, -A, -D) add none.
zpty -w shell 'compadd() {
  if [[ " $* " == *" -"[OAD]" "* ]]; then builtin compadd "$@"; return; fi
  local -a added; builtin compadd -A added "$@"; print -rl -- $added >> $caught; builtin compadd "$@"; }'
# A mark that only running the line prints ($((...)) is not in its echo):
# the shell has then done all that was typed before it.
mark() {
  zpty -w shell "print MARK-\$(( $1 + 1000 ))"
  zpty -r shell _ "*MARK-$(( $1 + 1000 ))*" || exit 1
}
mark 0
local -i n=0
local folder line
while IFS=$'\t' read -r folder line; do
  n+=1
  zpty -w shell "cd ${(q)folder:A}; caught=${(q)out}/$n; : > \$caught"
  mark $(( 2 * n - 1 ))
  zpty -w -n shell "$line"$'\t\C-x'  # typed, completed, then cleared
  mark $(( 2 * n ))
done
