# bash completion for ostrel-play, ostrel-record and ostrel-info.
#
# Installed under each tool's name in bash-completion's completions folder,
# which loads it when one of them is first completed; or source it. It needs
# nothing of bash-completion itself. tests/tools/completion_test.cpp checks
# the words below against each tool's --help, and the presets against
# ostrel-info's list.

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

# What --effect KIND: takes for each kind, and --filter KIND: for each
# filter, as the help lists them.
_ostrel_effect_parameters() {
    case $1 in
    reverb) echo 'density diffusion gain gain-hf decay decay-hf-ratio reflections-gain reflections-delay late-gain late-delay air-absorption-hf room-rolloff decay-hf-limit preset' ;;
    eaxreverb) echo 'density diffusion gain gain-hf gain-lf decay decay-hf-ratio decay-lf-ratio reflections-gain reflections-delay late-gain late-delay echo-time echo-depth modulation-time modulation-depth air-absorption-hf hf-reference lf-reference room-rolloff decay-hf-limit preset' ;;
    chorus) echo 'waveform phase rate depth feedback delay' ;;
    echo) echo 'delay lr-delay damping feedback spread' ;;
    pitch) echo 'coarse fine' ;;
    distortion) echo 'edge gain lowpass-cutoff eq-center eq-bandwidth' ;;
    flanger) echo 'waveform phase rate depth feedback delay' ;;
    freqshift) echo 'frequency left-direction right-direction' ;;
    vocalmorpher) echo 'phoneme-a phoneme-a-tuning phoneme-b phoneme-b-tuning waveform rate' ;;
    ringmod) echo 'frequency highpass-cutoff waveform' ;;
    autowah) echo 'attack release resonance peak-gain' ;;
    compressor) echo 'on' ;;
    equalizer) echo 'low-gain low-cutoff mid1-gain mid1-center mid1-width mid2-gain mid2-center mid2-width high-gain high-cutoff' ;;
    esac
}

_ostrel_filter_gains() {
    case $1 in
    lowpass) echo 'gain gain-hf' ;;
    highpass) echo 'gain gain-lf' ;;
    bandpass) echo 'gain gain-lf gain-hf' ;;
    esac
}

# The reverb presets preset=NAME takes, as ostrel-info lists them.
_ostrel_reverb_presets='generic paddedcell room bathroom livingroom stoneroom auditorium concerthall cave arena hangar
    carpetedhallway hallway stonecorridor alley forest city mountains quarry plain parkinglot
    sewerpipe underwater drugged dizzy psychotic castle_smallroom castle_shortpassage
    castle_mediumroom castle_largeroom castle_longpassage castle_hall castle_cupboard
    castle_courtyard castle_alcove factory_smallroom factory_shortpassage factory_mediumroom
    factory_largeroom factory_longpassage factory_hall factory_cupboard factory_courtyard
    factory_alcove icepalace_smallroom icepalace_shortpassage icepalace_mediumroom
    icepalace_largeroom icepalace_longpassage icepalace_hall icepalace_cupboard icepalace_courtyard
    icepalace_alcove spacestation_smallroom spacestation_shortpassage spacestation_mediumroom
    spacestation_largeroom spacestation_longpassage spacestation_hall spacestation_cupboard
    spacestation_alcove wooden_smallroom wooden_shortpassage wooden_mediumroom wooden_largeroom
    wooden_longpassage wooden_hall wooden_cupboard wooden_courtyard wooden_alcove sport_emptystadium
    sport_squashcourt sport_smallswimmingpool sport_largeswimmingpool sport_gymnasium
    sport_fullstadium sport_stadiumtannoy prefab_workshop prefab_schoolroom prefab_practiseroom
    prefab_outhouse prefab_caravan dome_tomb pipe_small dome_saintpauls pipe_longthin pipe_large
    pipe_resonant outdoors_backyard outdoors_rollingplains outdoors_deepcanyon outdoors_creek
    outdoors_valley mood_heaven mood_hell mood_memory driving_commentator driving_pitgarage
    driving_incar_racer driving_incar_sports driving_incar_luxury driving_fullgrandstand
    driving_emptygrandstand driving_tunnel city_streets city_subway city_museum city_library
    city_underpass city_abandoned dustyroom chapel smallwaterroom'

# The value of --effect or --filter typed so far, whole. bash splits
# "reverb:decay=3" at ':' and '=' (COMP_WORDBREAKS) into words of their own,
# so they are joined again: `value` is the whole, `piece` what bash
# completes (after the last ':' or '='), `option` the option it belongs to.
_ostrel_option_value() {
    local i=$COMP_CWORD
    value=${COMP_WORDS[i]}
    while ((i > 1)) && [[ ${COMP_WORDS[i]} == [:=] || ${COMP_WORDS[i - 1]} == [:=] ]]; do
        ((i--))
        value=${COMP_WORDS[i]}$value
    done
    option=
    ((i > 1)) && option=${COMP_WORDS[i - 1]}
    if [[ $value == --*=* ]]; then
        option=${value%%=*}
        value=${value#*=}
    fi
    piece=${value##*[:=]}
}

# Completes KIND[:NAME=VALUE,...]: `kinds` before the colon, the kind's
# names (from the function `names`) after it or after a comma, and the
# presets after preset=.
_ostrel_complete_kind() {
    local kinds=$1 names=$2
    if [[ $value != *:* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$kinds" -- "$value")
        return
    fi
    local kind=${value%%:*} item=${value##*[:,]}
    if [[ $item == *=* ]]; then
        if [[ ${item%%=*} == preset ]]; then
            mapfile -t COMPREPLY < <(compgen -W "$_ostrel_reverb_presets" -- "$piece")
        else
            COMPREPLY=()
        fi
        return
    fi
    # What comes before the name in the word bash completes: "3," of "3,de".
    local head=
    [[ $piece == *,* ]] && head=${piece%,*},
    compopt -o nospace 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -P "$head" -S = -W "$("$names" "$kind")" -- "$item")
}

_ostrel_play() {
    local cur prev value piece option
    _ostrel_words
    _ostrel_option_value
    case $option in
    --effect)
        _ostrel_complete_kind 'reverb eaxreverb chorus echo pitch distortion flanger freqshift
            vocalmorpher ringmod autowah compressor equalizer' _ostrel_effect_parameters
        return ;;
    --filter)
        _ostrel_complete_kind 'lowpass highpass bandpass' _ostrel_filter_gains
        return ;;
    esac
    case $prev in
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
