/*
 * Tests the title rules as pure functions, then `ProjectSettingsState`. For the state object it
 * covers how the target length is clamped and rounded, when `changed` fires, how silence drafts
 * differ from committed values, and how imports set or clear the title. It also covers export
 * choice operations, changes that arrive while another is being applied, and the
 * `processingConfig` handed to the planner. `LoggedLines` captures error log lines, and
 * `FlakyPreferenceStore` backs the one state object that is given a store.
 */
#include "ui/planning/project_settings_state.h"

#include "tests/planning/settings_test_support.h"

#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>

using namespace tessaly::ui;
using tessaly::LogLevel;
using tessaly::test::FlakyPreferenceStore;
using tessaly::test::LoggedLines;

namespace tessaly::ui {
// Defined inside `tessaly::ui` so that argument-dependent lookup lets gtest print a `TitleState`
// as its value and numeric origin.
void PrintTo(const TitleState& state, std::ostream* os) {
    *os << "{\"" << state.value.toStdString() << "\", " << int(state.origin) << "}";
}
} // namespace tessaly::ui

namespace {

// A default `TitleState` is the blank state that the cases below expect after clearing.
const TitleState empty{};
TitleState manual(const QString& value) {
    return {value, TitleOrigin::Manual};
}
TitleState imported(const QString& value) {
    return {value, TitleOrigin::Imported};
}

// Typed input turns underscores and dots into spaces ("my_book.part 1" becomes "my book part 1")
// and marks the title manual. Surrounding spaces stay until blur. Input left with nothing but such
// characters or spaces resets to blank. Blur trims and keeps the origin, and an all-space title
// becomes blank.
TEST(TitleStateMachine, ManualInputAndBlur) {
    struct Case {
        TitleState before;
        QString typed;
        TitleState after;
    } cases[] = {
        {empty, "my_book.part 1", manual("my book part 1")},
        {imported("Old"), " A Title ", manual(" A Title ")},
        {manual("x"), "._", empty},
        {manual("x"), "   ", empty},
        {imported("Old"), "", empty},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titleAfterManualInput(c.before, c.typed), c.after) << c.typed.toStdString();

    EXPECT_EQ(titleAfterBlur(manual("  My Book  ")), manual("My Book"));
    EXPECT_EQ(titleAfterBlur(imported(" Book ")), imported("Book"));
    EXPECT_EQ(titleAfterBlur(manual("   ")), empty);
}

// An import with no existing files fills a blank title with the trimmed imported title, but never
// replaces a manual one. A blank or absent imported title, or zero imported files, changes
// nothing. An import onto existing files clears an imported title and keeps a manual one. Clearing
// the library behaves the same way.
TEST(TitleStateMachine, ImportAndClearing) {
    struct Case {
        const char* name;
        TitleState before;
        int existing;
        int importedCount;
        std::optional<QString> importedTitle;
        TitleState after;
    } cases[] = {
        {"first_import_fills_blank", empty, 0, 2, " Book One ", imported("Book One")},
        {"first_import_keeps_typed", manual("Mine"), 0, 1, "Book", manual("Mine")},
        {"first_import_blank_title_ignored", empty, 0, 1, "  ", empty},
        {"first_import_without_title", empty, 0, 1, std::nullopt, empty},
        {"nothing_imported", empty, 0, 0, "Book", empty},
        {"second_import_clears_imported", imported("Book"), 1, 1, std::nullopt, empty},
        {"second_import_keeps_typed", manual("Mine"), 3, 1, std::nullopt, manual("Mine")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titleAfterImport(c.before, c.existing, c.importedCount, c.importedTitle), c.after)
            << c.name;
    EXPECT_EQ(titleAfterLibraryCleared(imported("Book")), empty);
    EXPECT_EQ(titleAfterLibraryCleared(manual("Mine")), manual("Mine"));
}

// Values are rounded half up to whole seconds and raised to at least 10. For example, 10.5 gives
// 11, 601.5 gives 602, and -600 or 0 give 10, while 86400 is kept. NaN is ignored, so the value
// stays 700, and the store ends up with no track duration key.
TEST(ProjectSettingsTest, TargetLengthValueRule) {
    struct Case {
        double given;
        double expected;
    } cases[] = {{9.4, 10},    {9.5, 10},      {10.5, 11}, {601.4, 601},
                 {601.5, 602}, {86400, 86400}, {-600, 10}, {0, 10}};
    FlakyPreferenceStore store;
    ProjectSettingsState state(&store);
    for (const Case& c : cases) {
        state.setTargetTrackLengthSeconds(c.given);
        EXPECT_EQ(state.settings().targetTrackLengthSeconds, c.expected) << c.given;
    }
    state.setTargetTrackLengthSeconds(700);
    state.setTargetTrackLengthSeconds(NAN, true);
    EXPECT_EQ(state.settings().targetTrackLengthSeconds, 700);
    EXPECT_FALSE(store.values.contains(trackDurationKey));
}

// Only the first `setTitle` emits. Repeating the same title, a blur with nothing to trim, and
// setting 600 s and `Before` emit nothing, so those two values match what is already held.
// Switching to `After` is a real change and emits a second time.
TEST(ProjectSettingsTest, ChangedOnlyWhenSomethingChanged) {
    ProjectSettingsState state(nullptr);
    QSignalSpy spy(&state, &ProjectSettingsState::changed);
    state.setTitle("Book");
    state.setTitle("Book");
    state.normalizeTitleOnBlur();
    state.setTargetTrackLengthSeconds(600);
    state.setTrackNumberPosition(TrackNumberPosition::Before);
    EXPECT_EQ(spy.count(), 1);
    state.setTrackNumberPosition(TrackNumberPosition::After);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(state.processingConfig().trackNumberPosition, TrackNumberPosition::After);
    EXPECT_EQ(state.processingConfig().title, "Book");
}

// The defaults are -35 dB and 0.5 s. Drafts display clamped to -60 dB and 5 s. A NaN or infinite
// draft displays the committed value instead. A commit replaces the draft and is clamped too, so
// 0.05 s is stored and shown as 0.1 s.
TEST(ProjectSettingsTest, DraftsShowClampedValuesAndFollowCommits) {
    ProjectSettingsState state(nullptr);
    EXPECT_EQ(state.silenceThresholdDbValue(), -35);
    EXPECT_EQ(state.silenceMinDurationSecondsValue(), 0.5);

    state.setSilenceThresholdDbDraft(-80);
    state.setSilenceMinDurationSecondsDraft(7);
    EXPECT_EQ(state.silenceThresholdDbValue(), -60);
    EXPECT_EQ(state.silenceMinDurationSecondsValue(), 5);
    state.setSilenceThresholdDbDraft(NAN);
    state.setSilenceMinDurationSecondsDraft(INFINITY);
    EXPECT_EQ(state.silenceThresholdDbValue(), -35);
    EXPECT_EQ(state.silenceMinDurationSecondsValue(), 0.5);
    // Drafts never reach analysis or planning.
    EXPECT_EQ(state.processingConfig().silenceThresholdDb, -35);

    state.setSilenceThresholdDbDraft(-40);
    state.commitSilenceThresholdDb(-20);
    state.setSilenceMinDurationSecondsDraft(1.2);
    state.commitSilenceMinDurationSeconds(0.05);
    EXPECT_EQ(state.settings().silenceThresholdDb, -20);
    EXPECT_EQ(state.silenceThresholdDbValue(), -20);
    EXPECT_EQ(state.settings().silenceMinDurationSeconds, 0.1);
    EXPECT_EQ(state.silenceMinDurationSecondsValue(), 0.1);
}

// The `asked` counter shows that the title callback runs only for a first import (existing count
// 0). A reset clears the export choice and an imported title but keeps a typed one. A callback
// that throws leaves the title blank and logs one error line with the failure text.
TEST(ProjectSettingsTest, TitleFollowsImportsAndClearing) {
    ProjectSettingsState state(nullptr);
    int asked = 0;
    auto title = [&asked](QString value) {
        return [&asked, value]() -> std::optional<QString> {
            ++asked;
            return value;
        };
    };
    state.applyImportedTitleAfterImport(0, 2, title("My Book"));
    EXPECT_EQ(state.settings().titleState, imported("My Book"));
    state.applyImportedTitleAfterImport(2, 1, title("Other"));
    EXPECT_EQ(state.settings().titleState, empty);
    EXPECT_EQ(asked, 1); // the title is derived only for a first import

    state.setTitle("Typed");
    state.applyImportedTitleAfterImport(3, 1, title("Other"));
    EXPECT_EQ(state.settings().titleState, manual("Typed"));
    state.setAudioExportFormat("flac", {});
    state.resetTitleAndAudioExport();
    EXPECT_EQ(state.settings().titleState, manual("Typed"));
    EXPECT_FALSE(state.settings().audioExport);

    state.setTitle("");
    state.applyImportedTitleAfterImport(0, 1, title("Again"));
    state.setAudioExportFormat("flac", {});
    state.resetTitleAndAudioExport();
    EXPECT_EQ(state.settings().titleState, empty);
    EXPECT_FALSE(state.settings().audioExport);

    LoggedLines log;
    state.applyImportedTitleAfterImport(
        0, 1, []() -> std::optional<QString> { throw tessaly::Failure("bad name"); });
    EXPECT_EQ(state.settings().titleState, empty);
    EXPECT_EQ(log.at(LogLevel::Error),
              QStringList({"Failed to derive title from imported file: bad name"}));
}

// Changing the preset needs an existing choice, and only a preset offered for the given paths is
// accepted. Autofill applies only while no choice exists. Syncing with new paths normalises the
// choice, so a WAV joining drops "keep_source" for vbr_standard. Changing the format picks the
// starting choice for the paths, and an unknown format is ignored.
TEST(ProjectSettingsTest, ExportChoiceOperations) {
    ProjectSettingsState state(nullptr);
    const QStringList mp3s = {"/a/1.mp3", "/a/2.mp3"};
    const QStringList mixed = {"/a/1.mp3", "/a/2.mp3", "/a/3.wav"};

    state.setAudioEncodingPreset("cbr_64", mp3s); // no choice yet: nothing happens
    EXPECT_FALSE(state.settings().audioExport);

    state.autofillAudioExport({"mp3", "keep_source"}, mp3s);
    EXPECT_EQ(state.settings().audioExport, ExportChoice({"mp3", "keep_source"}));
    state.autofillAudioExport({"wav", "pcm_24"}, mp3s); // only while there is none
    EXPECT_EQ(state.settings().audioExport, ExportChoice({"mp3", "keep_source"}));

    state.setAudioEncodingPreset("cbr_192", mp3s);
    EXPECT_EQ(state.settings().audioExport, ExportChoice({"mp3", "cbr_192"}));
    state.setAudioEncodingPreset("pcm_24", mp3s);       // not a preset of MP3
    state.setAudioEncodingPreset("keep_source", mixed); // not offered for these files
    EXPECT_EQ(state.settings().audioExport, ExportChoice({"mp3", "cbr_192"}));

    state.setAudioEncodingPreset("keep_source", mp3s);
    state.syncAudioExport(mp3s);
    EXPECT_EQ(state.settings().audioExport, ExportChoice({"mp3", "keep_source"}));
    state.syncAudioExport(mixed); // a WAV joined: Same as source is gone
    EXPECT_EQ(state.settings().audioExport, ExportChoice({"mp3", "vbr_standard"}));

    state.setAudioExportFormat("wav", {"/a/x.wav"});
    EXPECT_EQ(state.settings().audioExport, ExportChoice({"wav", "keep_source"}));
    state.setAudioExportFormat("opus", mixed);
    EXPECT_EQ(state.settings().audioExport, ExportChoice({"opus", "opus_96"}));
    state.setAudioExportFormat("wma", mixed);
    EXPECT_EQ(state.settings().audioExport, ExportChoice({"opus", "opus_96"}));

    // Deriving from the first file; a file type without a format is logged.
    state.resetTitleAndAudioExport();
    LoggedLines log;
    // A file type with no export format leaves the choice unset and logs an error instead of
    // throwing.
    state.autofillAudioExportFromFirstImport("/a/notes.txt", {"/a/notes.txt"});
    EXPECT_FALSE(state.settings().audioExport);
    ASSERT_EQ(log.at(LogLevel::Error).size(), 1);
    EXPECT_TRUE(log.at(LogLevel::Error)[0].startsWith(
        "Failed to derive output format from imported file: "));
    state.autofillAudioExportFromFirstImport("/a/book.AIF", {"/a/book.AIF"});
    EXPECT_EQ(state.settings().audioExport, ExportChoice({"flac", "lossless"}));
}

// An import hands over the title and the export choice at once; whichever
// lands first must survive the other.
TEST(ProjectSettingsTest, ChangesArrivingTogetherDoNotOverwriteEachOther) {
    ProjectSettingsState state(nullptr);
    const QStringList paths = {"/a/Book_One.mp3"};
    // The title callback sets the export choice while the title is still being applied. Both
    // changes must be present afterwards, so neither write may overwrite the other with an older
    // copy of the settings.
    state.applyImportedTitleAfterImport(0, 1, [&state, &paths]() -> std::optional<QString> {
        state.autofillAudioExportFromFirstImport(paths[0], paths);
        return QString("Book One");
    });
    EXPECT_EQ(state.settings().titleState, imported("Book One"));
    EXPECT_EQ(state.settings().audioExport, ExportChoice({"mp3", "keep_source"}));

    // A listener reacting to one change with another keeps both.
    ProjectSettingsState second(nullptr);
    bool reacted = false;
    // The `reacted` flag limits the listener to one nested change. Both the title and the track
    // number position it set must remain.
    QObject::connect(&second, &ProjectSettingsState::changed, [&] {
        if (!reacted) {
            reacted = true;
            second.setTrackNumberPosition(TrackNumberPosition::After);
        }
    });
    second.setTitle("Title");
    EXPECT_EQ(second.settings().titleState, manual("Title"));
    EXPECT_EQ(second.settings().trackNumberPosition, TrackNumberPosition::After);
}

TEST(ProjectSettingsTest, ProcessingConfigFeedsThePlanner) {
    ProjectSettingsState state(nullptr);
    state.setTitle(" My Book ");
    state.setTrackNumberPosition(TrackNumberPosition::After);
    state.setDeriveTracksSeparatelyForEachFile(false);
    state.setTargetTrackLengthSeconds(30);
    const ProcessingConfig config = state.processingConfig();
    // `processingConfig` passes the title untrimmed. The plan below still shows "My Book 01"
    // without the spaces.
    EXPECT_EQ(config.title, " My Book "); // untrimmed until the field loses focus

    AudioFileEntry a;
    a.id = "1";
    a.path = "/a.mp3";
    a.duration = 50;
    a.silenceIntervals = {{31, 32, 1}};
    // Two 50 s files each have a pause at 31 to 32 s. Planned spanning files with a 30 s target,
    // this gives two tracks, and the second track draws on both files.
    const TrackPlan plan = planTracks(trackPlanInput(config, {a, a}, false));
    // Spanning, target 30 s (tail 30 s): the second file's pause is too late.
    ASSERT_EQ(plan.tracks.size(), 2);
    EXPECT_EQ(plan.tracks[0].title, "My Book 01");
    EXPECT_EQ(plan.tracks[1].sourceSegments.size(), 2);
    EXPECT_TRUE(planTracks(trackPlanInput(config, {a}, true)).tracks.isEmpty());
}

} // namespace
