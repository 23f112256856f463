#!/bin/sh
# A longer run of the metadata fuzz test: damaged copies of real files through
# read_audio_metadata, the RIFF INFO / AIFF text rewrites and
# write_audio_metadata.
#   bench/metadata/run-fuzz.sh [build-folder] [iterations per file] [seed]
set -e
build=${1:-build}
export TESSALY_METADATA_FUZZ_ITERATIONS=${2:-500}
export TESSALY_METADATA_FUZZ_SEED=${3:-$(date +%s)}
echo "seed $TESSALY_METADATA_FUZZ_SEED, $TESSALY_METADATA_FUZZ_ITERATIONS iterations per file"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bin/metadata_tests" --gtest_filter='MetadataFuzz.*'
