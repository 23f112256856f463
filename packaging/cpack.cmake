# The Debian package: `cpack -G DEB` in the build folder (scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaly)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tessaly developers")
set(CPACK_PACKAGE_CONTACT "The Tessaly developers <developers@tessaly.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "split audiobooks into tracks at their pauses")
# CPack puts the summary first and indents this text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tessaly turns long spoken-word recordings, above all audiobooks, into
numbered tracks. The imported files form one timeline; Tessaly finds their
pauses with FFmpeg, places every track boundary inside a pause so that every
track but the last reaches the chosen length, previews files and tracks and
exports one file per track (MP3, WAV, FLAC or Opus) with tags and cover art.

This package contains the desktop application and tessaly-cli, which does
the same work without a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries from the binaries (dpkg-shlibdeps), plus what Tessaly runs or
# loads at run time: FFmpeg, and the GStreamer plugins that play the preview
# (a WAV file FFmpeg renders): playback from base, the WAV parser and the
# PulseAudio sink from good.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "ffmpeg, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
# Native Wayland windows on Wayland desktops (XWayland otherwise).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Only the install rules of packaging/ go in: the icon renderer and the
# test binaries stay in the build.
include(CPack)
