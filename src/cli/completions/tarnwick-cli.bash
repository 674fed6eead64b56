# bash completion for tarnwick-cli. The words come from tarnwick-cli itself
# ("tarnwick-cli complete ..."), so they follow the installed version.

_tarnwick_cli() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion -n = || return
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi
    local program=${words[0]}
    local -a root=()
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --root) root=(--root "${words[i+1]}"); ((i++)) ;;
            --root=*) root=(--root "${words[i]#--root=}") ;;
            -*) ;;
            *) [[ -z $command ]] && command=${words[i]} ;;
        esac
    done

    local -a candidates=()
    local line
    if [[ $prev == --root ]]; then
        compopt -o dirnames 2>/dev/null
        COMPREPLY=()
        return
    fi
    if [[ $prev == --sort ]]; then
        while IFS= read -r line; do candidates+=("$line"); done \
            < <("$program" complete sort-orders 2>/dev/null)
    elif [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            candidates=(--root --help --version)
        else
            while IFS= read -r line; do candidates+=("$line"); done \
                < <("$program" complete commands 2>/dev/null)
        fi
    elif [[ $cur == -* ]]; then
        while IFS= read -r line; do candidates+=("$line"); done \
            < <("$program" complete options "$command" 2>/dev/null)
    else
        case $command in
            inspect|plan|uninstall|reset)
                while IFS= read -r line; do candidates+=("$line"); done \
                    < <("$program" "${root[@]}" complete apps 2>/dev/null)
                ;;
            clean)
                while IFS= read -r line; do candidates+=("$line"); done \
                    < <("$program" "${root[@]}" complete groups 2>/dev/null)
                ;;
            restore)
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -f -- "$cur"))
                return
                ;;
            help)
                while IFS= read -r line; do candidates+=("$line"); done \
                    < <("$program" complete commands 2>/dev/null)
                ;;
        esac
    fi

    # Application paths hold spaces: match by prefix and quote each as a whole word.
    COMPREPLY=()
    local candidate
    for candidate in "${candidates[@]}"; do
        [[ $candidate == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$candidate")")
    done
}
complete -F _tarnwick_cli tarnwick-cli
