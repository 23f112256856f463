// Looking texts up: plural variants, fallback to English, placeholders and failure reports.
#include "core/log.h"
#include "ui/i18n/message_catalogue.h"

#include <gtest/gtest.h>
#include <ostream>
#include <utility>
#include <vector>

namespace tessaly::ui {
namespace {

// Locale sources for selectLanguage; by the language rules "en-US" selects English and "de-DE"
// selects German.
std::optional<QString> english() {
    return QStringLiteral("en-US");
}
std::optional<QString> german() {
    return QStringLiteral("de-DE");
}

// name becomes the test name; values fill the placeholders, and its "count" also picks the plural
// variant.
struct LookupCase {
    const char* name;
    QString key;
    QVariantMap values;
    QString expected;
};

// Shown in test names, so line breaks are escaped.
void PrintTo(const LookupCase& c, std::ostream* os) {
    // The text is copied first because c is const and replace changes the string in place.
    const QString expected = QString(c.expected).replace('\n', "\\n");
    *os << c.key.toStdString() << " -> \"" << expected.toStdString() << '"';
}

class EnglishLookup : public ::testing::TestWithParam<LookupCase> {
protected:
    // English is selected before each case, so a case does not depend on the language another test
    // left active.
    void SetUp() override { selectLanguage(english); }
};

TEST_P(EnglishLookup, GivesTheExpectedText) {
    const LookupCase& c = GetParam();
    EXPECT_EQ(translate(c.key, c.values), c.expected);
}

// The cases expect the following. Count 0 takes a key's zero variant when it has one; otherwise
// the "other" form with the number is used. A key without variants uses its bare text even when a
// count is given. An unknown key, or a section name, comes back as the key itself. A value is
// inserted as it stands, so its own "{{path}}" is not filled. An unfilled placeholder stays
// literal. The product name is filled in without being passed.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, EnglishLookup,
    ::testing::Values(
        LookupCase{"zero_variant_wins", "tracks.count", {{"count", 0}}, "Tracks"},
        LookupCase{"one_variant", "tracks.count", {{"count", 1}}, "1 Track"},
        LookupCase{"other_variant", "tracks.count", {{"count", 5}}, "5 Tracks"},
        LookupCase{
            "other_without_zero_variant", "audio.silenceCount", {{"count", 0}}, "0 silences"},
        LookupCase{"one_silence", "audio.silenceCount", {{"count", 1}}, "1 silence"},
        LookupCase{"files_none", "audio.filesCount", {{"count", 0}}, "Audio Files"},
        LookupCase{"files_many", "audio.filesCount", {{"count", 12}}, "12 Audio Files"},
        LookupCase{"bare_key_ignores_count", "inspector.logs", {{"count", 1}}, "Logs: 1"},
        LookupCase{"missing_key_is_returned", "exportFlow.noSuchText", {}, "exportFlow.noSuchText"},
        LookupCase{"section_is_not_a_text", "exportFlow", {}, "exportFlow"},
        LookupCase{"markup_and_braces_unchanged",
                   "exportFlow.error",
                   {{"message", "<b>{{path}}</b> & 100% $1 \\n"}, {"path", "/x"}},
                   "Error exporting tracks: <b>{{path}}</b> & 100% $1 \\n"},
        LookupCase{"line_feed_inside_text",
                   "ffmpeg.failedWithCode",
                   {{"sidecarName", "ffmpeg"}, {"code", 1}, {"details", "bad input"}},
                   "ffmpeg failed with code 1:\nbad input"},
        LookupCase{"several_placeholders",
                   "ffmpeg.failedCreateTrack",
                   {{"trackNumber", 3}, {"copyError", "a"}, {"reencodeError", "b"}},
                   "Failed to create track 3. Copy attempt: a\nRe-encode attempt: b"},
        LookupCase{"unfilled_placeholder_stays",
                   "exportFlow.error",
                   {},
                   "Error exporting tracks: {{message}}"},
        LookupCase{"product_name_filled_in", "macosMenu.help.openHelp", {}, "Tessaly Help"},
        LookupCase{"version", "help.title", {{"version", "1.0.9"}}, "Tessaly 1.0.9"}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

// German follows the same variant and fallback rules. English is selected again at the end so
// later tests do not start in German.
TEST(GermanLookup, UsesGermanTextsWithTheSameRules) {
    selectLanguage(german);
    EXPECT_EQ(activeLanguage(), QStringLiteral("de"));
    EXPECT_EQ(translate("audio.filesCount", {{"count", 0}}), QStringLiteral("Audiodateien"));
    EXPECT_EQ(translate("audio.filesCount", {{"count", 1}}), QStringLiteral("1 Audiodatei"));
    EXPECT_EQ(translate("audio.silenceCount", {{"count", 0}}), QStringLiteral("0 Pausen"));
    EXPECT_EQ(translate("macosMenu.help.openHelp"), QStringLiteral("Hilfe zu Tessaly"));
    EXPECT_EQ(translate("macosMenu.app.quit"), QStringLiteral("Tessaly beenden"));
    EXPECT_EQ(translate("no.such.key"), QStringLiteral("no.such.key"));
    selectLanguage(english);
}

// Hand-made catalogues show the order of the search: the active language is searched
// through all its variants before English is asked, and empty texts count as missing.
TEST(LookupOrder, ActiveLanguageFirstThenEnglishThenKey) {
    // Here lookup gets both catalogues directly, with active in the place of the selected language
    // and fallback in the place of English, so selectLanguage plays no part.
    const auto active = MessageCatalogue::fromJson(R"({
        "s": {"plural_zero": "", "plural_other": "de {{count}}",
              "empty": "", "onlyEnglish_one": "",
              "both": "de both"}
    })");
    const auto fallback = MessageCatalogue::fromJson(R"({
        "s": {"plural_zero": "en none", "plural_other": "en {{count}}",
              "empty": "en empty", "onlyEnglish_one": "en one", "onlyEnglish": "en bare",
              "both": "en both"}
    })");
    ASSERT_TRUE(active && fallback);

    // Traced cases. With count 0, "s.plural" finds an empty plural_zero in active and moves on to
    // active's plural_other, giving "de 0" rather than English "en none". "s.onlyEnglish" with
    // count 1 finds only an empty _one in active, so English "en one" is used. With count 2,
    // English has no _other, so its bare "en bare" is used.
    const LookupCase table[] = {
        {"empty_zero_goes_on_to_other", "s.plural", {{"count", 0}}, "de 0"},
        {"empty_text_falls_back", "s.empty", {}, "en empty"},
        {"english_plural_when_active_has_none", "s.onlyEnglish", {{"count", 1}}, "en one"},
        {"english_bare_for_other_count", "s.onlyEnglish", {{"count", 2}}, "en bare"},
        {"active_wins", "s.both", {}, "de both"},
        {"missing_everywhere", "s.nothing", {{"count", 0}}, "s.nothing"},
    };
    for (const LookupCase& c : table)
        EXPECT_EQ(lookup(*active, *fallback, c.key, c.values), c.expected) << c.name;
}

TEST(ReportFailure, LogsTheLookedUpTextAtTheGivenLevel) {
    selectLanguage(english);
    std::vector<std::pair<LogLevel, QString>> lines;
    // The sink is replaced to capture each level and line, and the previous one is restored before
    // the assertions so a failed check cannot leave it swapped.
    const LogSink previous = logging::setSink(
        [&](LogLevel level, const QString& text) { lines.emplace_back(level, text); });

    reportFailure(LogLevel::Error, "audioLibrary.errorImport", "disk full");
    // The "message" value passed by the caller does not appear in the logged line; the detail "no
    // tags" ends it instead.
    reportFailure(LogLevel::Warn, "exportFlow.metadataReadError", "no tags",
                  {{"path", "/in/a.mp3"}, {"message", "overridden"}});
    logging::setSink(previous);

    // Two lines show that each reportFailure call logs exactly once.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, LogLevel::Error);
    EXPECT_EQ(lines[0].second, QStringLiteral("Failed to import audio files: disk full"));
    EXPECT_EQ(lines[1].first, LogLevel::Warn);
    EXPECT_EQ(lines[1].second, QStringLiteral("Could not read optional metadata from /in/a.mp3; "
                                              "exporting track identity only: no tags"));
}

} // namespace
} // namespace tessaly::ui
