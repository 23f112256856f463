# fish completion for tessaly-cli

function __tessaly_cli_presets
    # The format given earlier on the line, else every preset.
    set -l tokens (commandline -opc)
    set -l format
    for i in (seq (count $tokens))
        if test "$tokens[$i]" = --format; and test $i -lt (count $tokens)
            set format $tokens[(math $i + 1)]
        end
    end
    switch "$format"
        case mp3
            printf '%s\n' keep_source vbr_small vbr_standard vbr_high cbr_64 cbr_128 cbr_192
        case wav
            printf '%s\n' keep_source pcm_16 pcm_24 float_32
        case flac
            printf '%s\n' lossless
        case opus
            printf '%s\n' keep_source opus_48 opus_64 opus_96 opus_128
        case '*'
            printf '%s\n' keep_source vbr_small vbr_standard vbr_high cbr_64 cbr_128 cbr_192 \
                pcm_16 pcm_24 float_32 lossless opus_48 opus_64 opus_96 opus_128
    end
end

function __tessaly_cli_audio_files
    set -l token (commandline -ct)
    for file in $token*
        if test -d $file
            echo $file/
        else if string match -qir '\.(mp3|ogg|wav|flac|aiff|aif|aifc|opus|m4a|m4b|aac)$' -- $file
            echo $file
        end
    end
end

# Only audio files of the import types, not every file.
complete -c tessaly-cli -f
complete -c tessaly-cli -l title -x -d 'Title of the tracks and the output folder'
complete -c tessaly-cli -l target -x -d 'Target track length (600, 45m, 1h30m)'
complete -c tessaly-cli -l threshold -x -d 'Pause level in dB, -60 to -10'
complete -c tessaly-cli -l min-silence -x -d 'Shortest pause, 0.1 to 5 s'
complete -c tessaly-cli -l split -d 'Plan each file separately'
complete -c tessaly-cli -l span -d 'Plan across file boundaries'
complete -c tessaly-cli -l number-position -x -a 'before after' -d 'Track number position'
complete -c tessaly-cli -l format -x -a 'mp3 wav flac opus' -d 'Output format'
complete -c tessaly-cli -l preset -x -a '(__tessaly_cli_presets)' -d 'Encoding preset'
complete -c tessaly-cli -s o -l output -x -a '(__fish_complete_directories)' -d 'Parent folder'
complete -c tessaly-cli -l ffmpeg-path -r -F -d 'FFmpeg to run'
complete -c tessaly-cli -l cut-at -x -d 'Force cuts at the pauses nearest these times'
complete -c tessaly-cli -l jobs -x -d 'FFmpeg runs at once (default: one per core)'
complete -c tessaly-cli -l cuts -x -a 'pauses chapters' -d 'Where tracks are cut'
complete -c tessaly-cli -l plan -d 'Print the plan only'
complete -c tessaly-cli -l json -d 'Print one JSON document'
complete -c tessaly-cli -l verbose -d 'Print the full output of a failed FFmpeg run'
complete -c tessaly-cli -s h -l help -d 'Show the help text'
complete -c tessaly-cli -l version -d 'Show the version'
complete -c tessaly-cli -x -a '(__tessaly_cli_audio_files)'
