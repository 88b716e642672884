# bash completion for ostrel-play, ostrel-record and ostrel-info.
#
# Installed under each tool's name in bash-completion's completions folder,
# which loads it when one of them is first completed; or source it. It needs
# nothing of bash-completion itself. tests/tools/completion_test.cpp checks
# the words below against each tool's --help.

# Files, and folders to go on into; with a glob, only files matching it.
_ostrel_complete_files() {
    local cur=$1 glob=$2
    compopt -o filenames 2>/dev/null
    if [[ -n $glob ]]; then
        mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X "!$glob" -- "$cur")
    else
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}

# The word being completed and the option before it; "--effect=re" is split
# by bash at the "=", so the option is then two words back.
_ostrel_words() {
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    if [[ $cur == "=" ]]; then
        cur=
    fi
    if [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
}

_ostrel_play() {
    local cur prev
    _ostrel_words
    case $prev in
    --effect)
        mapfile -t COMPREPLY < <(compgen -W 'reverb eaxreverb chorus echo pitch distortion' -- "$cur")
        return ;;
    --filter)
        mapfile -t COMPREPLY < <(compgen -W 'lowpass highpass bandpass' -- "$cur")
        return ;;
    --distance-model)
        mapfile -t COMPREPLY < <(compgen -W '0 1 2 3 4 5 6' -- "$cur")
        return ;;
    --as)
        mapfile -t COMPREPLY < <(compgen -W 'wav ogg mp3 xm it mod s3m flac aiff au' -- "$cur")
        return ;;
    --hrtf)
        mapfile -t COMPREPLY < <(compgen -W 'on off' -- "$cur")
        return ;;
    --render)
        _ostrel_complete_files "$cur" '*.[wW][aA][vV]'
        return ;;
    --gain | --pos | --orbit | --time)
        COMPREPLY=()
        return ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--loop --gain --pos --orbit --mono --no-mono --effect --filter
            --distance-model --time --hrtf --as --realtime --render --help -h' -- "$cur")
        return
    fi
    _ostrel_complete_files "$cur"
}

_ostrel_record() {
    local cur prev
    _ostrel_words
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--help -h' -- "$cur")
        return
    fi
    # NAME first, then SECONDS, which is no file.
    local i words=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} != -* ]] && ((words++))
    done
    if ((words == 0)); then
        _ostrel_complete_files "$cur" '*.[wW][aA][vV]'
    else
        COMPREPLY=()
    fi
}

_ostrel_info() {
    local cur prev
    _ostrel_words
    mapfile -t COMPREPLY < <(compgen -W '--json --help -h' -- "$cur")
}

complete -F _ostrel_play ostrel-play
complete -F _ostrel_record ostrel-record
complete -F _ostrel_info ostrel-info
