// The shipped catalogues: both languages carry the same keys and placeholders, and every
// section holds the texts the application looks up.
#include "ui/i18n/message_catalogue.h"

#include <QMap>
#include <gtest/gtest.h>

namespace tessaly::ui {
namespace {

// embedded loads the catalogue built into the application for a language code.
TEST(CatalogueContent, BothLanguagesHaveTheSameKeysAndPlaceholders) {
    const MessageCatalogue english = MessageCatalogue::embedded(QStringLiteral("en"));
    const MessageCatalogue german = MessageCatalogue::embedded(QStringLiteral("de"));
    ASSERT_FALSE(english.isEmpty());
    ASSERT_FALSE(german.isEmpty());

    const QStringList englishKeys = english.keys();
    const QStringList germanKeys = german.keys();
    // Checking both directions reports a key missing from either language.
    for (const QString& key : englishKeys)
        EXPECT_TRUE(germanKeys.contains(key)) << "missing in German: " << key.toStdString();
    for (const QString& key : germanKeys)
        EXPECT_TRUE(englishKeys.contains(key)) << "missing in English: " << key.toStdString();

    for (const QString& key : englishKeys) {
        // A missing text becomes an empty string, so it fails the emptiness checks below.
        const QString englishText = english.text(key).value_or(QString());
        const QString germanText = german.text(key).value_or(QString());
        EXPECT_FALSE(englishText.isEmpty()) << "empty English text: " << key.toStdString();
        EXPECT_FALSE(germanText.isEmpty()) << "empty German text: " << key.toStdString();
        // The placeholders that placeholdersOf finds must be equal in both languages, so a
        // translation never drops or adds a value.
        EXPECT_EQ(placeholdersOf(englishText), placeholdersOf(germanText))
            << "placeholders differ: " << key.toStdString();
    }
}

TEST(CatalogueContent, SectionsHoldTheirNumberOfTexts) {
    const QMap<QString, int> expected = {
        {"app", 51},
        {"audio", 21},
        {"tracks", 16},
        {"trackDuration", 5},
        {"help", 2},
        {"macosMenu", 20},
        {"errorBoundary", 4},
        {"blocking", 11},
        {"inspector", 23},
        {"exportFlow", 12},
        {"audioLibrary", 5},
        {"dragDrop", 2},
        {"analysisPipeline", 1},
        {"analysis", 5},
        {"preview", 8},
        {"ffmpeg", 15},
        {"trackErrors", 2},
        {"trackReview", 10},
        {"main", 1},
        {"notifications", 1},
        {"chapters", 4},
    };
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("de")}) {
        const MessageCatalogue catalogue = MessageCatalogue::embedded(language);
        QMap<QString, int> counted;
        for (const QString& key : catalogue.keys()) {
            // appName has no section prefix, so it is left out of the counts and checked on its
            // own below.
            if (key == QLatin1String("appName"))
                continue;
            // A key's section is the text before its first dot; "app.title" would count toward
            // "app".
            counted[key.section(QLatin1Char('.'), 0, 0)] += 1;
        }
        // Comparing the whole map means an added or removed section or key in either language
        // fails.
        EXPECT_EQ(counted, expected) << language.toStdString();
        EXPECT_EQ(catalogue.text(QStringLiteral("appName")), QStringLiteral("Tessaly"));
    }
}

// Only the placeholder names the application passes may appear, so no text waits for a
// value that never comes.
TEST(CatalogueContent, PlaceholdersAreKnownNames) {
    const QStringList known = {
        "appName",   "version",       "count",       "message",         "path",        "value",
        "details",   "name",          "number",      "current",         "total",       "seconds",
        "minutes",   "source",        "trackNumber", "fallbackMessage", "sidecarName", "code",
        "copyError", "reencodeError", "decoded",     "claimed",         "kept",        "folder",
        "error",     "reason",        "signal",      "signalName",      "tracks"};
    const MessageCatalogue english = MessageCatalogue::embedded(QStringLiteral("en"));
    for (const QString& key : english.keys()) {
        // A text that cannot be found yields no placeholders, so it is skipped here and caught by
        // the tests above.
        for (const QString& name : placeholdersOf(english.text(key).value_or(QString())))
            EXPECT_TRUE(known.contains(name)) << key.toStdString() << ": " << name.toStdString();
    }
}

TEST(CatalogueContent, RejectsDocumentsThatAreNotTrees) {
    // Each entry is rejected: an empty document, a truncated object, a top-level array, a
    // top-level string, a number leaf, an array value, and a null value.
    const QList<QByteArray> broken = {
        "", "{", "[\"a\"]", "\"text\"", R"({"a": {"b": 3}})", R"({"a": ["x"]})", R"({"a": null})",
    };
    for (const QByteArray& json : broken) {
        QString error;
        EXPECT_FALSE(MessageCatalogue::fromJson(json, &error)) << json.toStdString();
        // Every rejection must also set the error text.
        EXPECT_FALSE(error.isEmpty()) << json.toStdString();
    }
    // Nested objects flatten to dotted keys, so {"a":{"b":{"c":…}}} gives "a.b.c". The empty leaf
    // "d" is still listed as a key, yet its text is nullopt, and the inner object's own path "a.b"
    // has no text.
    const auto nested = MessageCatalogue::fromJson(R"({"a": {"b": {"c": "deep"}}, "d": ""})");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->keys(), QStringList({"a.b.c", "d"}));
    EXPECT_EQ(nested->text("a.b.c"), QStringLiteral("deep"));
    EXPECT_EQ(nested->text("d"), std::nullopt);
    EXPECT_EQ(nested->text("a.b"), std::nullopt);
}

} // namespace
} // namespace tessaly::ui
