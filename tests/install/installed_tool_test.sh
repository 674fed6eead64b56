#!/usr/bin/env bash
# installed_tool_test.sh BUILD_DIR SIMMAC: installs BUILD_DIR into a temporary
# prefix and checks the installed command line as a user meets it. Exit 77: a
# shell it needs is missing (scripts/install-deps installs them).
set -uo pipefail
build=$1
simmac=$2
for shell in bash zsh fish; do
    command -v "$shell" >/dev/null || { echo "SKIPPED: $shell is not installed"; exit 77; }
done
[ -f /usr/share/bash-completion/bash_completion ] ||
    { echo "SKIPPED: bash-completion is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
expect_line() {  # expect_line WHAT EXPECTED OUTPUT
    grep -qxF -- "$2" <<<"$3" || fail "$1: expected '$2' in:"$'\n'"$3"
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; echo "FAILED: cmake --install"; exit 1; }

window=""
[ -x "$build/src/app/tarnwick" ] && window=bin/tarnwick
for file in bin/tarnwick-cli $window share/man/man1/tarnwick-cli.1 \
    share/bash-completion/completions/tarnwick-cli share/zsh/site-functions/_tarnwick-cli \
    share/fish/vendor_completions.d/tarnwick-cli.fish; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done

export PATH="$prefix/bin:$PATH"
hash -r
[ "$(command -v tarnwick-cli)" = "$prefix/bin/tarnwick-cli" ] || fail "the installed program is not the one found"
tarnwick-cli --version | grep -q '^tarnwick-cli ' || fail "tarnwick-cli --version"
tarnwick-cli help | grep -q '^  reset ' || fail "the installed help lists reset"
[ -z "$window" ] || tarnwick --help >/dev/null 2>&1 || fail "tarnwick --help"
head -1 "$prefix/share/man/man1/tarnwick-cli.1" | grep -q '^\.TH TARNWICK\\-CLI 1' || fail "man page header"
if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$prefix/share/man/man1/tarnwick-cli.1" 2>"$work/man.err" | grep -q 'reset' ||
        fail "man cannot show the page: $(cat "$work/man.err")"
fi

# A small simulated Mac to complete application paths from.
cat >"$work/mac.json" <<'JSON'
{"apps": [{"path": "/Applications/Editor.app", "info": {"CFBundleIdentifier": "com.vendor.editor"}},
          {"path": "/Applications/Sky Map.app", "info": {"CFBundleIdentifier": "com.sky.map"}}]}
JSON
"$simmac" build "$work/mac.json" "$work/mac" >/dev/null || { echo "FAILED: building the Mac"; exit 1; }
mac=$work/mac

# bash, with bash-completion loaded as an interactive shell has it.
bash_complete() {  # bash_complete WORD... (the last word is the one being completed)
    bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _tarnwick_cli tarnwick-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        printf "%s\n" "${COMPREPLY[@]}"
    ' bash "$prefix/share/bash-completion/completions/tarnwick-cli" "$@"
}
bash -c "source /usr/share/bash-completion/bash_completion; source '$prefix/share/bash-completion/completions/tarnwick-cli'; complete -p tarnwick-cli" |
    grep -q '_tarnwick_cli' || fail "bash: the completion is not registered"
expect_line "bash: commands" "reset" "$(bash_complete tarnwick-cli re)"
expect_line "bash: options" "--dry-run" "$(bash_complete tarnwick-cli reset --d)"
expect_line "bash: app paths" '/Applications/Sky\ Map.app' "$(bash_complete tarnwick-cli --root "$mac" plan /Applications/S)"
expect_line "bash: sort orders" "size" "$(bash_complete tarnwick-cli apps --sort s)"

# fish: "complete -C" asks for the completions of a command line.
fish_complete() {
    fish -c "source '$prefix/share/fish/vendor_completions.d/tarnwick-cli.fish'; complete -C '$1'" | cut -f1
}
expect_line "fish: commands" "reset" "$(fish_complete 'tarnwick-cli re')"
expect_line "fish: options" "--dry-run" "$(fish_complete 'tarnwick-cli uninstall --dr')"
expect_line "fish: app paths" "/Applications/Sky Map.app" "$(fish_complete "tarnwick-cli --root $mac reset /Applications/S")"
expect_line "fish: sort orders" "used" "$(fish_complete 'tarnwick-cli apps --sort ')"

# zsh: the function is found on fpath, registered by compinit and loads.
zsh_out=$(zsh -fc "
    fpath=('$prefix/share/zsh/site-functions' \$fpath)
    autoload -Uz compinit && compinit -u -d '$work/zcompdump'
    print -r -- \"\${_comps[tarnwick-cli]}\"
    autoload -Uz +X _tarnwick-cli && print loaded
" 2>&1)
expect_line "zsh: registered" "_tarnwick-cli" "$zsh_out"
expect_line "zsh: loads" "loaded" "$zsh_out"
zsh -n "$prefix/share/zsh/site-functions/_tarnwick-cli" || fail "zsh: syntax"

[ "$failures" = 0 ] && echo "installed tool: all checks passed"
exit $((failures > 0))
