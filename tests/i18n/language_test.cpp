// Choosing the language from the system locale.
#include "ui/i18n/language.h"
#include "ui/i18n/message_catalogue.h"

#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>
#include <string>

namespace tessaly::ui {
namespace {

struct LocaleCase {
    QString locale;
    QString language;
};

// gtest calls this to print a parameter in failure messages; tabs and line feeds in the locale are
// escaped so a case such as "\tde\n" still prints on one line.
void PrintTo(const LocaleCase& c, std::ostream* os) {
    QString shown = c.locale;
    shown.replace('\t', "\\t").replace('\n', "\\n");
    *os << '"' << shown.toStdString() << "\" -> " << c.language.toStdString();
}

class LanguageRule : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LanguageRule, MapsLocaleToLanguage) {
    EXPECT_EQ(languageForLocale(GetParam().locale), GetParam().language);
}

// The cases expect German in any letter case, with surrounding whitespace and with any region
// after "-" or "_", to give "de". Other languages, the three-letter "deu", an encoding suffix as
// in "de.UTF-8", blank text and "C" all give "en".
INSTANTIATE_TEST_SUITE_P(Locales, LanguageRule,
                         ::testing::Values(LocaleCase{"de-DE", "de"}, LocaleCase{"de_AT", "de"},
                                           LocaleCase{" DE ", "de"}, LocaleCase{"\tde\n", "de"},
                                           LocaleCase{"de", "de"}, LocaleCase{"de_CH", "de"},
                                           LocaleCase{"DE-li", "de"}, LocaleCase{"en-US", "en"},
                                           LocaleCase{"fr-FR", "en"}, LocaleCase{"deu", "en"},
                                           LocaleCase{"de.UTF-8", "en"}, LocaleCase{"", "en"},
                                           LocaleCase{"   ", "en"}, LocaleCase{"C", "en"}),
                         [](const ::testing::TestParamInfo<LocaleCase>& info) {
                             // Test names allow only letters, digits and "_".
                             std::string name;
                             // Each character that is not a letter or digit becomes "_", so case 0
                             // "de-DE" is named "0_de_DE_to_de". The index prefix keeps names
                             // apart even if two locales reduce to the same text.
                             for (const QChar c : info.param.locale)
                                 name += c.isLetterOrNumber() ? char(c.toLatin1()) : '_';
                             return std::to_string(info.index) + "_" + name + "_to_" +
                                    info.param.language.toStdString();
                         });

// The system locale is the one device stand-in here: each function plays a system.
TEST(SelectLanguage, FollowsTheSystemAndFallsBackToEnglish) {
    // A Swiss German locale selects German, and translate then answers from the German texts.
    selectLanguage([] { return std::optional<QString>(QStringLiteral("de_CH")); });
    EXPECT_EQ(activeLanguage(), QStringLiteral("de"));
    EXPECT_EQ(translate("exportFlow.selectFolder"), QStringLiteral("Exportordner auswählen"));

    // A system function that throws does not escape selectLanguage; English becomes active
    // instead.
    selectLanguage([]() -> std::optional<QString> { throw std::runtime_error("no locale"); });
    EXPECT_EQ(activeLanguage(), QStringLiteral("en"));
    EXPECT_EQ(translate("exportFlow.selectFolder"), QStringLiteral("Select Export Folder"));

    // Three systems with no usable locale: an empty optional, an empty string, and an empty
    // std::function.
    const struct {
        const char* name;
        std::function<std::optional<QString>()> system;
    } failing[] = {
        {"no answer", [] { return std::optional<QString>(); }},
        {"empty text", [] { return std::optional<QString>(QString()); }},
        {"no locale source", {}},
    };
    for (const auto& c : failing) {
        // German is made active first in each round, so the following expectation proves that the
        // failing system switched back to English rather than English being left over from before.
        selectLanguage([] { return std::optional<QString>(QStringLiteral("de")); });
        ASSERT_EQ(activeLanguage(), QStringLiteral("de"));
        selectLanguage(c.system);
        EXPECT_EQ(activeLanguage(), QStringLiteral("en")) << c.name;
    }
}

} // namespace
} // namespace tessaly::ui
