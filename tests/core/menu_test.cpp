/*
 * Tests the native menu that install_menu builds: the five menus in each preferred language, the
 * helpers that fill in the app name and read the locale catalogues, and what each item does when
 * triggered. Menus are compared through menu_outline, which flattens the bar into
 * title-plus-entries lists, and items are found by object name with find_item. The HelpItem
 * fixture installs the menu on a plain QMainWindow and listens on the process-wide EventHub for
 * the open-help event, so tests can count the payloads it sends. TearDown removes that listener
 * before the next test.
 */
#include "backend/src/menu/menu.h"
#include "core/event_hub.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <ostream>

namespace menu = tessaly::backend::menu;

namespace {

// Each menu as its title followed by its entries ("-" for a separator).
QList<QStringList> menu_outline(const QMenuBar& bar) {
    QList<QStringList> outline;
    // Precondition: every action on the bar owns a menu, because top->menu() is used without a
    // check.
    for (QAction* top : bar.actions()) {
        QStringList entries{top->text()};
        for (QAction* item : top->menu()->actions())
            entries << (item->isSeparator() ? QStringLiteral("-") : item->text());
        outline << entries;
    }
    return outline;
}

// Searches every descendant of the bar by object name, so ids such as "copy" or kOpenHelpItemId
// must be unique there; returns null when no object has that name.
QAction* find_item(QMenuBar& bar, const char* id) {
    return bar.findChild<QAction*>(QLatin1String(id));
}

// Expected outline when English is chosen: each row is a menu title followed by its entries, with
// "-" for separators, in menu_outline's form.
const QList<QStringList> kEnglish = {
    {"Tessaly", "About Tessaly", "-", "Services", "-", "Hide Tessaly", "Hide Others", "-",
     "Quit Tessaly"},
    {"Edit", "Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All"},
    {"View", "Enter Full Screen"},
    {"Window", "Minimize", "Zoom", "-", "Close Window"},
    {"Help", "Tessaly Help"},
};

// The same five menus with the German catalogue texts; rows line up one for one with kEnglish.
const QList<QStringList> kGerman = {
    {"Tessaly", "Über Tessaly", "-", "Dienste", "-", "Tessaly ausblenden", "Andere ausblenden", "-",
     "Tessaly beenden"},
    {"Bearbeiten", "Widerrufen", "Wiederholen", "-", "Ausschneiden", "Kopieren", "Einsetzen",
     "Alles auswählen"},
    {"Darstellung", "Vollbildmodus aktivieren"},
    {"Fenster", "Minimieren", "Zoomen", "-", "Fenster schließen"},
    {"Hilfe", "Hilfe zu Tessaly"},
};

// One parameter row: a readable case name, the preferred-language list given to install_menu, and
// the outline expected from it.
struct LanguageCase {
    const char* name;
    QStringList preferred;
    // Points at kEnglish or kGerman rather than holding a copy.
    const QList<QStringList>* outline;
};

// Lets gtest print a case as its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuLanguage : public ::testing::TestWithParam<LanguageCase> {};

// The window lookup finds nothing and the language source returns c.preferred, so only the
// language choice decides the outline.
TEST_P(MenuLanguage, BuildsTheFiveMenusInTheFirstPreferredLanguage) {
    const LanguageCase& c = GetParam();
    QMainWindow window;
    menu::install_menu(
        window, [](const QString&) { return nullptr; }, [c] { return c.preferred; });
    ASSERT_NE(window.menuBar(), nullptr);
    EXPECT_EQ(menu_outline(*window.menuBar()), *c.outline);
    // The help item is Tessaly's own: enabled and without a shortcut.
    QAction* help = find_item(*window.menuBar(), menu::kOpenHelpItemId);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isEnabled());
    EXPECT_TRUE(help->shortcut().isEmpty());
}

// "de-CH" and " de_AT " both give German, so region, underscore and surrounding spaces don't
// matter. French first with German second gives English, so a later entry is not tried. "deu" is
// not taken as German, and an empty list gives English. The last argument turns each case name
// into the test-name suffix.
INSTANTIATE_TEST_SUITE_P(
    Languages, MenuLanguage,
    ::testing::Values(LanguageCase{"German_Switzerland", {"de-CH", "en-US"}, &kGerman},
                      LanguageCase{"German_underscore", {" de_AT "}, &kGerman},
                      LanguageCase{"French", {"fr-FR", "de-DE"}, &kEnglish},
                      LanguageCase{"English", {"en-US"}, &kEnglish},
                      LanguageCase{"Deu_is_not_German", {"deu"}, &kEnglish},
                      LanguageCase{"No_preferred_language", {}, &kEnglish}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the exact token {{appName}} is replaced, at every occurrence; the spaced and single-brace
// forms stay literal, and text without a token is returned unchanged.
TEST(MenuTexts, AppNameIsReplacedEverywhereAndOnlyExactly) {
    EXPECT_EQ(menu::interpolate_app_name("{{appName}} and {{appName}}", "Tessaly"),
              "Tessaly and Tessaly");
    EXPECT_EQ(menu::interpolate_app_name("{{ appName }} {appName}", "Tessaly"),
              "{{ appName }} {appName}");
    EXPECT_EQ(menu::interpolate_app_name("Services", "Tessaly"), "Services");
}

// Both embedded catalogues must parse; the streamed language names the one that failed.
TEST(MenuTexts, BothEmbeddedCataloguesAreReadable) {
    for (const char* language : {"en", "de"})
        EXPECT_TRUE(menu::read_embedded_locale_bundle(QLatin1String(language)).has_value())
            << language;
}

TEST(MenuTexts, IncompleteDocumentsAreUnreadable) {
    // A minimal document with every text the parser requires; each breakage below edits one spot
    // in a copy of it.
    const char* complete = R"({"appName": "X", "macosMenu": {
        "app": {"about": "a", "services": "s", "hide": "h", "hideOthers": "o", "quit": "q"},
        "edit": {"label": "e", "undo": "u", "redo": "r", "cut": "c", "copy": "y", "paste": "p",
                 "selectAll": "l"},
        "view": {"label": "v", "fullscreen": "f"},
        "window": {"label": "w", "minimize": "m", "zoom": "z", "closeWindow": "x"},
        "help": {"label": "h", "openHelp": "o"}}})";
    const auto bundle = menu::parse_locale_bundle(complete);
    ASSERT_TRUE(bundle.has_value());
    EXPECT_EQ(bundle->macosMenu.window.closeWindow, "x");
    EXPECT_EQ(bundle->macosMenu.edit.selectAll, "l");

    // Each pair is a substring and its replacement: a misspelt key, a number where text belongs, a
    // dropped group, a renamed section and a doubled comma.
    const QList<QPair<QByteArray, QByteArray>> breakages = {
        {R"("closeWindow": "x")", R"("closeWindw": "x")"},     // a missing text
        {R"("openHelp": "o")", R"("openHelp": 3)"},            // not a text
        {R"("view": {"label": "v", "fullscreen": "f"},)", ""}, // a missing group
        {R"("macosMenu")", R"("menu")"},                       // no menu section
        {R"("appName": "X",)", R"("appName": "X",,)"},         // not JSON
    };
    for (const auto& [from, to] : breakages) {
        QByteArray broken(complete);
        broken.replace(from, to);
        QString error;
        // Each broken copy must parse to no value and set a non-empty message through the error
        // out-parameter.
        EXPECT_FALSE(menu::parse_locale_bundle(broken, &error).has_value()) << broken.constData();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(MenuTextsDeathTest, AnUnreadableCatalogueIsFatal) {
    // The threadsafe style makes gtest re-execute the test binary for the dying statement instead
    // of forking the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Collects the languages the readers are asked for. The death statement runs in a child
    // process, so its call never shows up here.
    QStringList asked;
    // Returns the result of parsing a document with no macosMenu section, which has no value, so
    // load_locale_bundle must abort with the message checked below.
    const auto unreadable = [&asked](const QString& language) -> std::optional<menu::LocaleBundle> {
        asked << language;
        return menu::parse_locale_bundle("{\"appName\": \"Tessaly\"}");
    };
    EXPECT_DEATH(menu::load_locale_bundle([] { return QStringList{"de-DE"}; }, unreadable),
                 "macOS menu locale JSON should be valid");
    // The readable case asks for the chosen language only.
    const auto bundle =
        menu::load_locale_bundle([] { return QStringList{"de_CH"}; },
                                 [&asked](const QString& language) {
                                     asked << language;
                                     return menu::read_embedded_locale_bundle(language);
                                 });
    EXPECT_EQ(bundle.macosMenu.edit.label, "Bearbeiten");
    // "de_CH" is reduced to just "de", and the reader is asked once.
    EXPECT_EQ(asked, QStringList{"de"});
}

class HelpItem : public ::testing::Test {
protected:
    void SetUp() override {
        // The lookup answers only for the "main" label and only while registered is true, so a
        // test clears registered to leave the help item without a window.
        menu::install_menu(
            window,
            [this](const QString& label) -> QWidget* {
                return label == QLatin1String("main") && registered ? &window : nullptr;
            },
            [] { return QStringList{"en-US"}; });
        window.resize(800, 500);
        // Records the payload of every open-help event so tests can count them.
        handle = tessaly::EventHub::instance().listen(
            menu::kOpenHelpEvent, [this](const QJsonValue& payload) { payloads << payload; });
    }
    // The EventHub is a single process-wide instance, so a listener left behind would write into a
    // destroyed fixture.
    void TearDown() override { tessaly::EventHub::instance().unlisten(handle); }

    // Fires the item, then processes pending events so work queued by its handler runs before the
    // test checks the state.
    void trigger(const char* id) {
        QAction* action = find_item(*window.menuBar(), id);
        ASSERT_NE(action, nullptr) << id;
        action->trigger();
        QCoreApplication::processEvents();
    }

    QMainWindow window;
    bool registered = true;
    QList<QJsonValue> payloads;
    tessaly::EventHub::Handle handle = 0;
};

// The window was never shown: the help item must show it and send one event with a null payload.
// The second trigger checks that a minimised window comes back too.
TEST_F(HelpItem, BringsBackAHiddenOrMinimisedWindowAndSendsTheEvent) {
    trigger(menu::kOpenHelpItemId);
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(payloads.size(), 1);
    EXPECT_TRUE(payloads.first().isNull());

    window.showMinimized();
    trigger(menu::kOpenHelpItemId);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(payloads.size(), 2);
}

// With the lookup returning null, help neither shows the window nor sends an event.
TEST_F(HelpItem, DoesNothingWithoutAMainWindow) {
    registered = false;
    trigger(menu::kOpenHelpItemId);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(payloads.isEmpty());
}

// Triggers each standard item, then passes "quit" and "open-help" straight to
// handle_macos_menu_event. None of these, not even that "open-help", may send the open-help event.
TEST_F(HelpItem, TheStandardItemsSendNoEvent) {
    window.show();
    for (const char* id : {"hide", "undo", "redo", "cut", "copy", "paste", "select-all",
                           "fullscreen", "minimize", "zoom"})
        trigger(id);
    menu::handle_macos_menu_event(QStringLiteral("quit"),
                                  [this](const QString&) { return &window; });
    menu::handle_macos_menu_event(QStringLiteral("open-help"),
                                  [this](const QString&) { return &window; });
    EXPECT_TRUE(payloads.isEmpty());
}

// Zoom and full screen each undo their state on a second trigger. Full screen has a shortcut,
// unlike the help item.
TEST_F(HelpItem, WindowItemsToggleTheWindowState) {
    window.show();
    trigger("zoom");
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    trigger("zoom");
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(find_item(*window.menuBar(), "fullscreen")->shortcut().isEmpty());
    trigger("fullscreen");
    EXPECT_TRUE(window.windowState() & Qt::WindowFullScreen);
    trigger("fullscreen");
    EXPECT_FALSE(window.windowState() & Qt::WindowFullScreen);
    trigger("minimize");
    EXPECT_TRUE(window.isMinimized());
}

// The edit items act on the focused widget, so the field must hold focus first; deselect clears
// any initial selection so that select-all is what selects.
TEST_F(HelpItem, EditItemsActOnTheFocusedWidget) {
    auto* field = new QLineEdit(QStringLiteral("chapter one"), &window);
    window.setCentralWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    field->deselect();
    ASSERT_EQ(QApplication::focusWidget(), field);

    trigger("select-all");
    EXPECT_EQ(field->selectedText(), "chapter one");
    trigger("copy");
    EXPECT_EQ(QApplication::clipboard()->text(), "chapter one");
    trigger("cut");
    EXPECT_EQ(field->text(), "");
    // After cut empties the field, two pastes leave the copied text twice. Undo removes only the
    // last paste, and redo puts it back.
    trigger("paste");
    trigger("paste");
    EXPECT_EQ(field->text(), "chapter onechapter one");
    trigger("undo");
    EXPECT_EQ(field->text(), "chapter one");
    trigger("redo");
    EXPECT_EQ(field->text(), "chapter onechapter one");
}

// The panel is found as a child named "about-panel" and is visible once trigger returns, so
// showing it does not block. Its informative text must equal TESSALY_VERSION, and closing it keeps
// later tests free of an open dialog.
TEST_F(HelpItem, AboutShowsTheProductAndVersionWithoutBlocking) {
    window.show();
    trigger("about");
    auto* panel = window.findChild<QMessageBox*>(QStringLiteral("about-panel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), "About Tessaly");
    EXPECT_TRUE(panel->text().contains("Tessaly"));
    EXPECT_EQ(panel->informativeText(), TESSALY_VERSION);
    panel->close();
}

TEST_F(HelpItem, WidgetsWithoutEditingSlotsGetTheCommandAsTheirKey) {
    // A selectable label has no editing slots but knows the standard keys.
    auto* label = new QLabel(QStringLiteral("Chapter 2"), &window);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFocusPolicy(Qt::StrongFocus);
    window.setCentralWidget(label);
    window.show();
    QApplication::setActiveWindow(&window);
    label->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), label);
    // Clearing first ensures the copied text comes from the label and not from an earlier test.
    QApplication::clipboard()->clear();
    trigger("select-all");
    EXPECT_EQ(label->selectedText(), "Chapter 2");
    trigger("copy");
    EXPECT_EQ(QApplication::clipboard()->text(), "Chapter 2");
}

TEST_F(HelpItem, QuitEndsTheEventLoopWithoutAnEvent) {
    window.show();
    // Quit fires from a zero-delay timer so that it runs inside the exec call below.
    QTimer::singleShot(0, &window, [this] { find_item(*window.menuBar(), "quit")->trigger(); });
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    // If quit never ends the loop, this guard exits it with code 1 after five seconds, so the test
    // fails instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(5000);
    // A return of 0 shows that quit itself ended the loop.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(payloads.isEmpty());
}

TEST_F(HelpItem, CloseWindowClosesIt) {
    window.show();
    trigger("close-window");
    EXPECT_FALSE(window.isVisible());
}

} // namespace
