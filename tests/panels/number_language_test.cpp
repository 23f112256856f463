#include "ui/i18n/message_catalogue.h"
#include "ui/views/panels/audio_list_panel.h"

#include <QSlider>
#include <gtest/gtest.h>

using namespace tessaly::ui;

namespace {

// Switches the catalogue for one test and back to English after it.
class InLanguage {
public:
    explicit InLanguage(const char* locale) {
        selectLanguage([name = QString::fromLatin1(locale)] { return name; });
    }
    ~InLanguage() {
        selectLanguage([] { return QStringLiteral("en_US"); });
    }
};

} // namespace

// The footer's pause values and the other numbers the window writes follow
// the catalogue's language: German uses the decimal comma.
TEST(NumberLanguage, PauseValuesAndNumbersFollowTheCatalogue) {
    struct Case {
        const char* locale;
        const char* seconds;
        const char* decibels;
        const char* meanVolume;
        const char* sampleRate;
    };
    for (const Case& c : {Case{"en_GB", "0.5s", "-35 dB", "-23.5", "44100"},
                          Case{"de_DE", "0,5 s", "-35 dB", "-23,5", "44100"}}) {
        SCOPED_TRACE(c.locale);
        InLanguage language(c.locale);
        PauseSlider silence(QStringLiteral("silence"), 0.1, 5, 0.1,
                            QStringLiteral("audio.secondsValue"));
        silence.setShownValue(0.5);
        EXPECT_EQ(silence.valueText(), QString::fromUtf8(c.seconds));
        PauseSlider noise(QStringLiteral("noise"), -60, -10, 5,
                          QStringLiteral("audio.decibelValue"));
        noise.setShownValue(-35);
        EXPECT_EQ(noise.valueText(), QString::fromUtf8(c.decibels));
        EXPECT_EQ(formatNumber(-23.5, 1), QString::fromUtf8(c.meanVolume));
        EXPECT_EQ(formatNumber(44100), QString::fromUtf8(c.sampleRate));
    }
}
