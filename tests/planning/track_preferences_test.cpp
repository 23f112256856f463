/*
 * Tests how the three track preferences are loaded, validated, written and reported. Stored
 * strings are checked at start-up through TrackPreferences, and rejected values are removed from
 * the store. ProjectSettingsState is the write path: it stores each setter call that asks for
 * storage, and logs a warning instead of throwing when the store is unavailable or a write fails.
 * One test uses a real settings file in a temporary directory to show values surviving a new store
 * and state.
 */
#include "ui/planning/project_settings_state.h"
#include "ui/planning/track_preferences.h"

#include "tests/planning/settings_test_support.h"
#include "ui/sources/preference_store.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>

using namespace tessaly::ui;
using tessaly::LogLevel;
using tessaly::test::FlakyPreferenceStore;
using tessaly::test::LoggedLines;

namespace {

struct StoredCase {
    const char* name;
    QString key;
    QString stored;
    PersistedTrackSettings expected;
    bool removed;
};

void PrintTo(const StoredCase& c, std::ostream* os) {
    *os << c.name;
}

class StoredValues : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredValues, AreValidatedAtStartUp) {
    const StoredCase& c = GetParam();
    FlakyPreferenceStore store;
    store.values.insert(c.key, c.stored);
    // load must return the parsed settings, and the key must be gone from values exactly when it
    // appears in removed.
    EXPECT_EQ(TrackPreferences(&store).load(), c.expected);
    EXPECT_EQ(store.removed.contains(c.key), c.removed);
    EXPECT_EQ(store.values.contains(c.key), !c.removed);
}

const PersistedTrackSettings defaults;
PersistedTrackSettings withTarget(double seconds) {
    // Only the target differs from the defaults of 600 s, tracks split per file, and numbers
    // before the title.
    return {seconds, true, TrackNumberPosition::Before};
}

// Durations are read from their leading number: whole numbers of at least 10 are kept ("3600xyz"
// gives 3600, "1.2e3s" gives 1200), while 9, 600.5, negatives and Infinity are removed. Flags
// accept only "enabled" or "disabled", and positions only lowercase "after" or "before"; anything
// else is removed, while an empty value counts as missing and stays.
const StoredCase storedCases[] = {
    {"duration_abc", trackDurationKey, "abc", defaults, true},
    {"duration_9", trackDurationKey, "9", defaults, true},
    {"duration_600_5", trackDurationKey, "600.5", defaults, true},
    {"duration_minus_600", trackDurationKey, "-600", defaults, true},
    {"duration_infinity", trackDurationKey, "Infinity", defaults, true},
    {"duration_1200", trackDurationKey, "1200", withTarget(1200), false},
    {"duration_10", trackDurationKey, "10", withTarget(10), false},
    {"duration_3600xyz", trackDurationKey, "3600xyz", withTarget(3600), false},
    {"duration_leading_space", trackDurationKey, "  900", withTarget(900), false},
    {"duration_exponent", trackDurationKey, "1.2e3s", withTarget(1200), false},
    {"duration_empty_is_missing", trackDurationKey, "", defaults, false},
    {"boundaries_enabled", trackFileBoundariesKey, "enabled", defaults, false},
    {"boundaries_disabled",
     trackFileBoundariesKey,
     "disabled",
     {600, false, TrackNumberPosition::Before},
     false},
    {"boundaries_true", trackFileBoundariesKey, "true", defaults, true},
    {"boundaries_empty_is_missing", trackFileBoundariesKey, "", defaults, false},
    {"position_after",
     trackNumberPositionKey,
     "after",
     {600, true, TrackNumberPosition::After},
     false},
    {"position_before", trackNumberPositionKey, "before", defaults, false},
    {"position_After_is_case_sensitive", trackNumberPositionKey, "After", defaults, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, StoredValues, ::testing::ValuesIn(storedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrackPreferencesTest, MissingUnavailableOrUnreadableStoresGiveDefaults) {
    EXPECT_EQ(TrackPreferences(nullptr).load(), defaults);

    FlakyPreferenceStore off;
    // An unavailable store is neither read nor cleaned, even though it holds a valid value.
    off.available = false;
    off.values.insert(trackDurationKey, "1200");
    EXPECT_EQ(TrackPreferences(&off).load(), defaults);
    EXPECT_TRUE(off.removed.isEmpty());

    // A value that cannot be read is removed.
    FlakyPreferenceStore broken;
    broken.readsFail = true;
    broken.values.insert(trackNumberPositionKey, "after");
    EXPECT_EQ(TrackPreferences(&broken).load(), defaults);
    // Each key is removed after its failed read, in the order duration, boundaries, position,
    // including keys that were never stored.
    EXPECT_EQ(broken.removed,
              QStringList({trackDurationKey, trackFileBoundariesKey, trackNumberPositionKey}));
}

TEST(TrackPreferencesTest, SurviveARestartInTheRealStore) {
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.ini");
    {
        SettingsPreferenceStore store(file);
        ProjectSettingsState state(&store);
        // The second argument asks for the value to be stored; 1234.5 is stored rounded to a whole
        // second.
        state.setTargetTrackLengthSeconds(1234.5, true);
        state.setDeriveTracksSeparatelyForEachFile(false);
        state.setTrackNumberPosition(TrackNumberPosition::After);
        state.setTargetTrackLengthSeconds(42, false); // a drag is not stored
        EXPECT_EQ(store.read(trackDurationKey), "1235");
        EXPECT_EQ(store.read(trackFileBoundariesKey), "disabled");
        EXPECT_EQ(store.read(trackNumberPositionKey), "after");
    }
    // Reopening the same file stands for a restart: the new state loads what the first one wrote.
    SettingsPreferenceStore reopened(file);
    ProjectSettingsState restarted(&reopened);
    EXPECT_EQ(restarted.settings().targetTrackLengthSeconds, 1235);
    EXPECT_FALSE(restarted.settings().deriveTracksSeparatelyForEachFile);
    EXPECT_EQ(restarted.settings().trackNumberPosition, TrackNumberPosition::After);
    // Everything else starts from its default.
    EXPECT_EQ(restarted.settings().titleState, TitleState{});
    EXPECT_FALSE(restarted.settings().audioExport);
    EXPECT_EQ(restarted.settings().silenceThresholdDb, -35);
}

TEST(TrackPreferencesTest, WritesHappenOnEveryCallThatAsksForThem) {
    FlakyPreferenceStore store;
    ProjectSettingsState state(&store);
    state.setTargetTrackLengthSeconds(600, true); // unchanged value, still stored
    EXPECT_EQ(store.values.value(trackDurationKey), "600");
    state.setDeriveTracksSeparatelyForEachFile(true);
    state.setTrackNumberPosition(TrackNumberPosition::Before);
    EXPECT_EQ(store.values.value(trackFileBoundariesKey), "enabled");
    EXPECT_EQ(store.values.value(trackNumberPositionKey), "before");
    // 86400 is stored as given, so the accepted range reaches at least a day.
    state.setTargetTrackLengthSeconds(86400, true);
    EXPECT_EQ(store.values.value(trackDurationKey), "86400");
}

TEST(TrackPreferencesTest, StoreFailuresWarnAndKeepTheNewValues) {
    struct Case {
        const char* name;
        bool available;
        QStringList warnings;
    } cases[] = {
        {"unavailable",
         false,
         {"Could not persist target track duration. Track duration storage is unavailable.",
          "Could not persist track file-boundary setting. Track file-boundary storage is "
          "unavailable.",
          "Could not persist track number position. Track number-position storage is "
          "unavailable."}},
        {"writes_fail",
         true,
         {"Could not persist target track duration. disk full",
          "Could not persist track file-boundary setting. disk full",
          "Could not persist track number position. disk full"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlakyPreferenceStore store;
        store.available = c.available;
        // Writes fail in both cases. When the store is also unavailable, the warning names
        // unavailability instead of the write error, so availability is checked first.
        store.writesFail = true;
        ProjectSettingsState state(&store);
        // The log is created after the state, so only warnings from the setters are collected.
        LoggedLines log;
        state.setTargetTrackLengthSeconds(900, true);
        state.setDeriveTracksSeparatelyForEachFile(false);
        state.setTrackNumberPosition(TrackNumberPosition::After);
        EXPECT_EQ(log.at(LogLevel::Warn), c.warnings);
        EXPECT_EQ(state.settings().targetTrackLengthSeconds, 900);
        EXPECT_FALSE(state.settings().deriveTracksSeparatelyForEachFile);
        EXPECT_EQ(state.settings().trackNumberPosition, TrackNumberPosition::After);
        // Changes that need no store produce no warning.
        state.setTitle("Book");
        state.setTargetTrackLengthSeconds(950);
        EXPECT_EQ(log.at(LogLevel::Warn).size(), 3);
    }
}

TEST(TrackPreferencesTest, LeadingNumberParser) {
    // Accepts leading spaces, an optional sign, and digits with an optional fraction; an exponent
    // counts only if digits follow it ("1e" gives 1).
    EXPECT_EQ(parseLeadingNumber(" 12.5abc"), 12.5);
    EXPECT_EQ(parseLeadingNumber("+7"), 7);
    EXPECT_EQ(parseLeadingNumber(".5"), 0.5);
    EXPECT_EQ(parseLeadingNumber("5."), 5);
    EXPECT_EQ(parseLeadingNumber("1e"), 1);
    // Input with no leading digits gives no value.
    EXPECT_FALSE(parseLeadingNumber("abc"));
    EXPECT_FALSE(parseLeadingNumber("."));
    EXPECT_FALSE(parseLeadingNumber(""));
    // The parser accepts infinity; rejecting infinite durations is left to the loader, as the
    // Infinity stored case shows.
    EXPECT_TRUE(std::isinf(*parseLeadingNumber("-Infinity")));
}

} // namespace
