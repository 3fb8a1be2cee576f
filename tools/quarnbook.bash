# bash completion for quarnbook: the commands, and the options of the command given. Both are
# read from quarnbook's own help, so that they are those of the quarnbook installed.
_quarnbook()
{
    local cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD-1]}"
    local program="${COMP_WORDS[0]}"
    COMPREPLY=()
    if [ "$COMP_CWORD" -eq 1 ] || { [ "$COMP_CWORD" -eq 2 ] && [ "${COMP_WORDS[1]}" = help ]; }; then
        local commands
        commands="$("$program" --help 2>/dev/null | awk '/^  [a-z][a-z-]* /{print $1}') help"
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    local command="${COMP_WORDS[1]}"
    [ "$command" = help ] && command="${COMP_WORDS[2]:-}"
    # The options of the command: the words after two spaces that start with a dash.
    local options
    options="$("$program" "$command" --help 2>/dev/null |
        sed -n 's/^  \(-[a-zA-Z-]*\)\(, \(--[a-z-]*\)\)\{0,1\}.*/\1 \3/p')"
    case "$cur" in
        -*)
            COMPREPLY=($(compgen -W "$options" -- "$cur"))
            return
            ;;
    esac
    # A choice after its option (--order games|likeliness), otherwise a file name.
    local choices
    choices="$("$program" "$command" --help 2>/dev/null |
        awk -v option="$prev" '$1 == option && $2 ~ /^[a-z]+(\|[a-z]+)+$/ { gsub(/\|/, " ", $2); print $2 }')"
    if [ -n "$choices" ]; then
        COMPREPLY=($(compgen -W "$choices" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -o bashdefault -F _quarnbook quarnbook
