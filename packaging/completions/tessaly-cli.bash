# bash completion for tessaly-cli

_tessaly_cli_presets() {
    case "$1" in
        mp3) echo "keep_source vbr_small vbr_standard vbr_high cbr_64 cbr_128 cbr_192" ;;
        wav) echo "keep_source pcm_16 pcm_24 float_32" ;;
        flac) echo "lossless" ;;
        opus) echo "keep_source opus_48 opus_64 opus_96 opus_128" ;;
        *) echo "keep_source vbr_small vbr_standard vbr_high cbr_64 cbr_128 cbr_192" \
                "pcm_16 pcm_24 float_32 lossless opus_48 opus_64 opus_96 opus_128" ;;
    esac
}

_tessaly_cli() {
    local cur prev words cword
    _init_completion || return

    case "$prev" in
        --format)
            mapfile -t COMPREPLY < <(compgen -W "mp3 wav flac opus" -- "$cur")
            return ;;
        --preset)
            # The presets of the format given earlier on the line, else all.
            local format="" i
            for ((i = 1; i < cword; i++)); do
                [[ ${words[i]} == --format ]] && format=${words[i + 1]}
            done
            mapfile -t COMPREPLY < <(compgen -W "$(_tessaly_cli_presets "$format")" -- "$cur")
            return ;;
        --number-position)
            mapfile -t COMPREPLY < <(compgen -W "before after" -- "$cur")
            return ;;
        --cuts)
            mapfile -t COMPREPLY < <(compgen -W "pauses chapters" -- "$cur")
            return ;;
        -o | --output)
            _filedir -d
            return ;;
        --ffmpeg-path)
            _filedir
            return ;;
        --jobs)
            mapfile -t COMPREPLY < <(compgen -W "$(seq 1 "$(nproc 2>/dev/null || echo 1)")" -- "$cur")
            return ;;
        --title | --target | --threshold | --min-silence | --cut-at)
            return ;;
    esac

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "--title --target --threshold --min-silence
            --split --span --number-position --format --preset -o --output
            --ffmpeg-path --cut-at --jobs --cuts --plan --json --verbose -h --help --version" -- "$cur")
        return
    fi
    _filedir '@(mp3|ogg|wav|flac|aiff|aif|aifc|opus|m4a|m4b|aac|MP3|OGG|WAV|FLAC|AIFF|AIF|AIFC|OPUS|M4A|M4B|AAC)'
} && complete -F _tessaly_cli tessaly-cli
