/*
 * Tests the preference stores and FolderPreference, which keeps one folder path under a key. Two
 * stores are defined here: one reports itself available but throws on every call and records
 * removals, and an in-memory one can be switched unavailable. failureOf turns a thrown Failure
 * into its message, so tests compare error texts directly. The cases cover persistence across
 * instances, an unusable location, load, save and clear with their messages, the default folder,
 * and when a selection is remembered or cleared.
 */
#include "core/failure.h"
#include "tests/sources/sources_test_support.h"
#include "tests/support/run_task.h"
#include "ui/sources/audio_library.h"
#include "ui/sources/folder_preference.h"
#include "ui/sources/preference_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessaly::ui {
namespace {

using test::runTask;

// A store whose every operation fails, as a broken settings file would.
class FailingPreferenceStore : public PreferenceStore {
public:
    bool isAvailable() const override { return true; }
    std::optional<QString> read(const QString&) override {
        throw Failure("settings file is unreadable");
    }
    void write(const QString&, const QString&) override {
        throw Failure("settings file is read-only");
    }
    void remove(const QString& key) override {
        // Records the key before throwing, so a test can see that a removal was attempted.
        removed << key;
        throw Failure("settings file is read-only");
    }
    QStringList removed;
};

// An in-memory store that can be switched unavailable.
class MemoryPreferenceStore : public PreferenceStore {
public:
    bool isAvailable() const override { return available; }
    std::optional<QString> read(const QString& key) override {
        if (!values.contains(key))
            return std::nullopt;
        return values.value(key);
    }
    void write(const QString& key, const QString& value) override { values.insert(key, value); }
    void remove(const QString& key) override { values.remove(key); }
    bool available = true;
    QHash<QString, QString> values;
};

QString failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.message();
    }
    return "<none>";
}

TEST(SettingsPreferenceStore, KeepsValuesAcrossInstances) {
    QTemporaryDir dir;
    const QString file = dir.filePath("config/preferences.ini");
    {
        SettingsPreferenceStore store(file);
        ASSERT_TRUE(store.isAvailable());
        EXPECT_EQ(store.read("tessaly.audio-import-folder.v1"), std::nullopt);
        // A non-ASCII value checks that its encoding survives the round trip through the file.
        store.write("tessaly.audio-import-folder.v1", "/books/ä");
        store.write("tessaly.other.v1", "x");
        store.remove("tessaly.other.v1");
    }
    // A new instance on the same file sees the written value and not the removed one.
    SettingsPreferenceStore again(file);
    EXPECT_EQ(again.read("tessaly.audio-import-folder.v1"), "/books/ä");
    EXPECT_EQ(again.read("tessaly.other.v1"), std::nullopt);
}

TEST(SettingsPreferenceStore, UnwritableLocationIsUnavailable) {
    QTemporaryDir dir;
    // A plain file where the folder would have to be: nothing can be stored.
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsPreferenceStore store(dir.filePath("blocked/preferences.ini"));
    EXPECT_FALSE(store.isAvailable());
    // The store's own message.
    EXPECT_EQ(failureOf([&] { store.write("k", "v"); }), "Preference storage is unavailable.");
    const auto folder = audioImportFolderPreference(&store);
    EXPECT_EQ(folder.load(), std::nullopt);
    // The folder preference reports its own message, not the store's.
    EXPECT_EQ(failureOf([&] { folder.save("/books"); }),
              "Audio import folder preference storage is unavailable.");
}

TEST(FolderPreference, LoadSaveAndClearWithTheImportMessages) {
    MemoryPreferenceStore memory;
    const auto folder = audioImportFolderPreference(&memory);
    EXPECT_EQ(folder.load(), std::nullopt);
    folder.save("/books");
    EXPECT_EQ(memory.values.value(kAudioImportFolderKey), "/books");
    EXPECT_EQ(folder.load(), "/books");
    // An empty folder is refused.
    EXPECT_EQ(failureOf([&] { folder.save(""); }), "Remembered import directory is required.");
    memory.values.insert(kAudioImportFolderKey, "");
    // A stored empty string loads as no folder.
    EXPECT_EQ(folder.load(), std::nullopt);
    memory.values.insert(kAudioImportFolderKey, "/books");
    memory.available = false;
    // While the store is unavailable, load gives nothing even though a value is stored.
    EXPECT_EQ(folder.load(), std::nullopt);
    EXPECT_EQ(failureOf([&] { folder.save("/x"); }),
              "Audio import folder preference storage is unavailable.");
    memory.available = true;
    folder.clear();
    EXPECT_FALSE(memory.values.contains(kAudioImportFolderKey));

    // Without a store, load is empty, save fails with the unavailable message and clear does
    // nothing.
    const auto none = audioImportFolderPreference(nullptr);
    EXPECT_EQ(none.load(), std::nullopt);
    EXPECT_EQ(failureOf([&] { none.save("/x"); }),
              "Audio import folder preference storage is unavailable.");
    none.clear();
}

TEST(FolderPreference, FailingStoreRemovesTheKeyAndNeverThrowsOnClear) {
    FailingPreferenceStore failing;
    const auto folder = audioImportFolderPreference(&failing);
    // A read that throws loads nothing, and the key is removed.
    EXPECT_EQ(folder.load(), std::nullopt);
    EXPECT_EQ(failing.removed, QStringList{kAudioImportFolderKey});
    // clear swallows the store's failure.
    EXPECT_NO_THROW(folder.clear());
    // save passes the store's own message through unchanged.
    EXPECT_EQ(failureOf([&] { folder.save("/books"); }), "settings file is read-only");
}

TEST(FolderPreference, DefaultFolderIsTheRememberedOneWhileItExists) {
    auto bridge = test::makeBackendBridge();
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("books");
    MemoryPreferenceStore memory;
    // The third argument gives the unavailable and required messages.
    const FolderPreference folder(&memory, "tessaly.test-folder.v1", {"unavailable", "required"},
                                  bridge.get());
    const auto documents = [] { return std::optional<QString>("/documents"); };

    // The stored text is used as it was stored, not its resolved form.
    const QString stored = dir.path() + "/books/../books/";
    memory.values.insert("tessaly.test-folder.v1", stored);
    EXPECT_EQ(runTask(folder.resolveDefaultFolder(std::nullopt, documents)), stored);

    memory.values.insert("tessaly.test-folder.v1", dir.path() + "/gone");
    // A remembered folder that no longer exists is skipped. An explicit fallback wins over the
    // documents folder, and a documents lookup that throws, or none given, leaves no default.
    EXPECT_EQ(runTask(folder.resolveDefaultFolder(std::nullopt, documents)), "/documents");
    EXPECT_EQ(runTask(folder.resolveDefaultFolder(QString("/fallback"), documents)), "/fallback");
    const auto broken = []() -> std::optional<QString> { throw Failure("no Documents"); };
    EXPECT_EQ(runTask(folder.resolveDefaultFolder(std::nullopt, broken)), std::nullopt);
    EXPECT_EQ(runTask(folder.resolveDefaultFolder(std::nullopt)), std::nullopt);
}

TEST(FolderPreference, RememberSelectionClearsWhenTheReferenceIsTheSameFolder) {
    auto bridge = test::makeBackendBridge();
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("out");
    // A symbolic link to out, so two different paths name one folder.
    QFile::link(dir.filePath("out"), dir.filePath("link"));
    MemoryPreferenceStore memory;
    const FolderPreference folder(&memory, "k", {"unavailable", "required"}, bridge.get());

    runTask(folder.rememberSelection(dir.filePath("out")));
    EXPECT_EQ(memory.values.value("k"), dir.filePath("out"));
    runTask(folder.rememberSelection(dir.filePath("link"), dir.filePath("out")));
    EXPECT_FALSE(memory.values.contains("k")); // the same folder through a link
    // A different reference folder keeps the selection.
    runTask(folder.rememberSelection(dir.filePath("out"), dir.path()));
    EXPECT_EQ(memory.values.value("k"), dir.filePath("out"));
    runTask(folder.rememberSelection("/not/there", "/not/there"));
    EXPECT_FALSE(memory.values.contains("k")); // equal as text
}

} // namespace
} // namespace tessaly::ui
