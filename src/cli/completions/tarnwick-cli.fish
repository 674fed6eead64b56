# fish completion for tarnwick-cli. The words come from tarnwick-cli itself
# ("tarnwick-cli complete ..."), so they follow the installed version.

function __tarnwick_cli_root
    set -l words (commandline -opc)
    for i in (seq 2 (count $words))
        if test "$words[$i]" = --root; and test $i -lt (count $words)
            echo --root
            echo $words[(math $i + 1)]
            return
        else if string match -q -- '--root=*' $words[$i]
            echo --root
            string replace -- '--root=' '' $words[$i]
            return
        end
    end
end

function __tarnwick_cli_command
    set -l words (commandline -opc)
    set -l skip 0
    for word in $words[2..-1]
        if test $skip = 1
            set skip 0
            continue
        end
        switch $word
            case --root
                set skip 1
            case '-*'
            case '*'
                echo $word
                return
        end
    end
end

function __tarnwick_cli_words
    set -l program (commandline -opc)[1]
    $program (__tarnwick_cli_root) complete $argv 2>/dev/null
end

function __tarnwick_cli_needs_command
    test -z (__tarnwick_cli_command)
end

function __tarnwick_cli_using
    contains -- (__tarnwick_cli_command) $argv
end

complete -c tarnwick-cli -f
complete -c tarnwick-cli -n __tarnwick_cli_needs_command -a '(__tarnwick_cli_words commands)'
complete -c tarnwick-cli -l root -r -F -d 'Simulated Mac folder'
complete -c tarnwick-cli -n __tarnwick_cli_needs_command -l version -d 'Show the version'
complete -c tarnwick-cli -s h -l help -d 'Show help'
complete -c tarnwick-cli -n 'not __tarnwick_cli_needs_command; and string match -q -- "-*" (commandline -ct)' -a '(__tarnwick_cli_words options (__tarnwick_cli_command))' -d 'Option'
complete -c tarnwick-cli -n '__tarnwick_cli_using apps' -l sort -x -a '(__tarnwick_cli_words sort-orders)'
complete -c tarnwick-cli -n '__tarnwick_cli_using inspect plan uninstall reset' -a '(__tarnwick_cli_words apps)' -d 'Application'
complete -c tarnwick-cli -n '__tarnwick_cli_using clean' -a '(__tarnwick_cli_words groups)' -d 'Leftover group'
complete -c tarnwick-cli -n '__tarnwick_cli_using restore' -F
complete -c tarnwick-cli -n '__tarnwick_cli_using help' -a '(__tarnwick_cli_words commands)'
