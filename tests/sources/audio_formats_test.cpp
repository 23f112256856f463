/*
 * Checks the path helpers behind audio import. They map a path's final extension to a format name,
 * split a list of paths into supported and unsupported ones, turn a file name into a display
 * title, and list the extension table in the order the open dialog uses.
 */
#include "ui/sources/audio_formats.h"

#include <gtest/gtest.h>

namespace tessaly::ui {
namespace {

TEST(AudioFormats, MapsExtensionsIgnoringCaseAndWhiteSpace) {
    // Each case pairs a path with its expected format. "aif" and "aifc" both fold to "aiff", and
    // "m4b" folds to "m4a". A trailing space is ignored. Only the last extension of the final path
    // component counts, so a ".mp3" folder or an ".mp3.zip" archive yields nothing.
    const QList<QPair<QString, std::optional<QString>>> cases{
        {"/books/a.mp3", "mp3"},
        {"C:\\books\\B.WAV", "wav"},
        {"/x/c.AiF", "aiff"},
        {"/x/d.aifc ", "aiff"},
        {"/x/e.opus", "opus"},
        {"/x/f.Ogg", "ogg"},
        {"/x/g.flac", "flac"},
        {"/x/h.m4a", "m4a"},
        {"/x/Book.M4B", "m4a"},
        {"/x/raw.aac", "aac"},
        {"/x/video.mp4", std::nullopt},
        {"/x/notes.txt", std::nullopt},
        {"/x/no-extension", std::nullopt},
        {"/dir.mp3/file", std::nullopt},
        {"/x/archive.mp3.zip", std::nullopt},
    };
    for (const auto& [path, format] : cases)
        EXPECT_EQ(audioFormatOfPath(path), format) << path.toStdString();
}

TEST(AudioFormats, SplitsPathsKeepingOrderAndSkippingEmptyOnes) {
    const auto split =
        splitAudioPaths({" /a/2.mp3 ", "", "  ", "/a/readme.txt", "/a/1.WAV", "/a/x"});
    // Kept paths come back trimmed, and blank ones appear in neither list. Each list keeps its
    // input order, which is why 2.mp3 stays ahead of 1.WAV.
    EXPECT_EQ(split.supported, QStringList({"/a/2.mp3", "/a/1.WAV"}));
    EXPECT_EQ(split.unsupported, QStringList({"/a/readme.txt", "/a/x"}));
}

TEST(AudioFormats, ImportedTitleReplacesUnderscoresAndDots) {
    // The extension is dropped, and then every underscore and dot becomes a space. The second case
    // shows that underscores at either end leave no edge spaces.
    EXPECT_EQ(importedTitleFromPath("/books/My_Book.Part.1.mp3"), "My Book Part 1");
    EXPECT_EQ(importedTitleFromPath("C:\\b\\_Intro_.flac"), "Intro");
    EXPECT_EQ(importedTitleFromPath("/b/plain"), "plain");
}

TEST(AudioFormats, TableIsInDialogOrder) {
    QStringList extensions;
    for (const auto& entry : audioExtensionTable())
        extensions << entry.extension;
    // These are the same eleven extensions the import dialog is asked to filter on.
    EXPECT_EQ(extensions, QStringList({"mp3", "ogg", "wav", "flac", "aiff", "aif", "aifc", "opus",
                                       "m4a", "m4b", "aac"}));
}

} // namespace
} // namespace tessaly::ui
