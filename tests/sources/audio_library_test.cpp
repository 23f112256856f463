/*
 * Exercises AudioLibrary with in-memory collaborators. AnsweringDialog records every open-files
 * request and returns a scripted answer, and MemoryStore keeps preferences in a hash and can be
 * made to throw on write. LibraryHarness wires these and a backend bridge into the library, then
 * records what the hooks and the analysis starter receive. The tests cover importing from paths
 * and from the dialog, id allocation, handing over the title and export format, updates,
 * reordering, and failures that are logged without stopping an import.
 */
#include "core/failure.h"
#include "tests/sources/sources_test_support.h"
#include "tests/support/run_task.h"
#include "ui/sources/audio_file_dialog.h"
#include "ui/sources/audio_library.h"
#include "ui/sources/preference_store.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tessaly::ui {
namespace {

using test::runTask;

// Stands in for the person answering the import dialog.
class AnsweringDialog : public AudioFileDialog {
public:
    // The request is kept before answering, so a test can check the filter and default folder even
    // when the answer is empty, as for a dismissed dialog.
    QCoro::Task<QStringList> openFiles(OpenFilesRequest request) override {
        requests << request;
        co_return answer;
    }
    QStringList answer;
    QList<OpenFilesRequest> requests;
};

class MemoryStore : public PreferenceStore {
public:
    bool isAvailable() const override { return true; }
    std::optional<QString> read(const QString& key) override {
        if (!values.contains(key))
            return std::nullopt;
        return values.value(key);
    }
    void write(const QString& key, const QString& value) override {
        // With failWrites set, saving a preference throws Failure. The import must survive this
        // and only log a warning.
        if (failWrites)
            throw Failure("disk full");
        values.insert(key, value);
    }
    void remove(const QString& key) override { values.remove(key); }
    QHash<QString, QString> values;
    bool failWrites = false;
};

// Filled in by the hooks below. existing and imported start at -1 so a test can tell whether the
// hook ran, and calls counts how often it did.
struct Handover {
    int calls = 0;
    int existing = -1;
    int imported = -1;
    std::optional<QString> title;
    QStringList autofills;
    bool hasExport = false;
};

// One element per starter call: the ids imported by that call and the size of the whole library at
// that moment.
struct Started {
    QList<QStringList> importedIds;
    QList<int> librarySizes;
};

struct LibraryHarness {
    std::unique_ptr<CommandBridge> bridge = test::makeBackendBridge();
    MemoryStore store;
    AnsweringDialog dialog;
    Handover handover;
    Started started;
    // Declared after dialog, store, handover and started. Members are built in declaration order,
    // so everything the library's constructor and hooks point at already exists.
    AudioLibrary library;

    explicit LibraryHarness(bool failAutofill = false)
        : library(&dialog, audioImportFolderPreference(&store, bridge.get()), hooks(failAutofill)) {
    }

    AudioLibraryHooks hooks(bool failAutofill) {
        AudioLibraryHooks h;
        // The title is a callback, and this hook invokes it only when the library was empty before
        // the import. When files already existed, title stays nullopt, which shows that a later
        // import leaves the title alone.
        h.applyImportedTitleAfterImport = [this](int existing, int imported, auto title) {
            ++handover.calls;
            handover.existing = existing;
            handover.imported = imported;
            handover.title = existing == 0 ? title() : std::nullopt;
        };
        h.hasAudioExport = [this] { return handover.hasExport; };
        // With failAutofill set, the coroutine throws before recording the path. The library must
        // log this as an error and still keep the imported file.
        h.autofillAudioExportFromPath = [this, failAutofill](QString path) -> QCoro::Task<void> {
            if (failAutofill)
                throw Failure("unknown container");
            handover.autofills << path;
            co_return;
        };
        return h;
    }

    AnalysisStarter starter() {
        // Receives the newly imported entries and the full list. For example, importing two files
        // and then one more records library sizes {2, 3}.
        return [this](const QList<AudioFileEntry>& imported, const QList<AudioFileEntry>& all) {
            QStringList ids;
            for (const auto& entry : imported)
                ids << entry.id;
            started.importedIds << ids;
            started.librarySizes << int(all.size());
        };
    }

    // File names in library order, so tests can compare both order and duplicates.
    QStringList names() const {
        QStringList result;
        for (const auto& entry : library.audioFiles())
            result << fileNameOf(entry.path);
        return result;
    }
};

TEST(AudioLibrary, ImportsSupportedPathsWithFreshIdsAndHandsOver) {
    LibraryHarness h;
    // cover.jpg is unsupported, so two entries come back. The first path is stored trimmed.
    const auto first = runTask(h.library.handleAddAudioPaths(
        {" /b/My_Book.Part.1.mp3 ", "/b/cover.jpg", "/b/two.FLAC"}, h.starter()));
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0].path, "/b/My_Book.Part.1.mp3");
    EXPECT_TRUE(first[0].id.startsWith("audio-import-"));
    // Ids are "audio-import-" (13 characters) followed by a counter. mid(13) extracts the number,
    // and files imported in one call get consecutive numbers.
    EXPECT_EQ(first[0].id.mid(13).toInt() + 1, first[1].id.mid(13).toInt());
    EXPECT_EQ(h.started.importedIds, QList<QStringList>{QStringList({first[0].id, first[1].id})});
    EXPECT_EQ(h.handover.existing, 0);
    EXPECT_EQ(h.handover.imported, 2);
    EXPECT_EQ(h.handover.title, "My Book Part 1");
    // Only the first imported path is autofilled, because the library was empty and hasExport was
    // false.
    EXPECT_EQ(h.handover.autofills, QStringList{"/b/My_Book.Part.1.mp3"});

    // A later import: the same file again is a second entry; no autofill.
    const auto again = runTask(h.library.handleAddAudioPaths({"/b/two.FLAC"}, h.starter()));
    ASSERT_EQ(again.size(), 1);
    EXPECT_NE(again[0].id, first[1].id);
    EXPECT_EQ(h.names(), QStringList({"My_Book.Part.1.mp3", "two.FLAC", "two.FLAC"}));
    // Two entries already existed, so the hook yields no title and autofill is not called again.
    EXPECT_EQ(h.handover.existing, 2);
    EXPECT_EQ(h.handover.title, std::nullopt);
    EXPECT_EQ(h.handover.autofills.size(), 1);
    EXPECT_EQ(h.started.librarySizes, QList<int>({2, 3}));

    // Ids are never reused after clearing.
    h.library.clearAudioLibrary();
    const auto fresh = runTask(h.library.handleAddAudioPaths({"/b/x.wav"}, h.starter()));
    // The id counter is not reset by clearAudioLibrary, so the next id is larger than any earlier
    // one.
    EXPECT_GT(fresh[0].id.mid(13).toInt(), again[0].id.mid(13).toInt());
}

// A file whose name is not UTF-8, dropped beside a good one: the drop hands
// over its name with U+FFFD in place of the odd bytes. It is left out with a
// warning naming it, instead of being imported under a name no file has.
TEST(AudioLibrary, ANameThatIsNotUtf8IsLeftOutWithAWarning) {
    QTemporaryDir dir;
    const QByteArray raw = QFile::encodeName(dir.path()) + "/bad\xff\xfe" + "bytes.mp3";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString dropped = QUrl::fromEncoded("file://" + raw.toPercentEncoding("/")).toLocalFile();
    // good.mp3 is never written to disk, yet it is imported below. Only the bad name is rejected.
    const QString good = dir.filePath(QStringLiteral("good.mp3"));

    LibraryHarness h;
    tessaly::test::LogCapture capture;
    const auto imported = runTask(h.library.handleAddAudioPaths({dropped, good}, h.starter()));
    ASSERT_EQ(imported.size(), 1);
    EXPECT_EQ(imported[0].path, good);
    EXPECT_EQ(capture.at(LogLevel::Warn),
              QStringList{dropped + QStringLiteral(" cannot be opened: its name is not valid "
                                                   "UTF-8. Rename the file and add it again.")});
}

TEST(AudioLibrary, NothingSupportedChangesNothing) {
    LibraryHarness h;
    QSignalSpy changed(&h.library, &AudioLibrary::changed);
    // Both paths are rejected, one as unsupported and one as blank. The call returns an empty
    // list, emits no changed signal, and calls neither the hook nor the starter.
    EXPECT_TRUE(
        runTask(h.library.handleAddAudioPaths({"/a/notes.txt", "  "}, h.starter())).isEmpty());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(h.handover.calls, 0);
    EXPECT_TRUE(h.started.importedIds.isEmpty());
}

TEST(AudioLibrary, ExportChoiceIsDerivedOnlyForAnEmptyListWithoutOne) {
    LibraryHarness h;
    // An export format already exists, so autofill is skipped.
    h.handover.hasExport = true;
    runTask(h.library.handleAddAudioPaths({"/a/1.mp3"}, h.starter()));
    EXPECT_TRUE(h.handover.autofills.isEmpty());

    LibraryHarness failing(true);
    test::LogCapture log;
    // Autofill throws, but the file stays in the library and the Failure message is appended to
    // the logged error.
    runTask(failing.library.handleAddAudioPaths({"/a/1.mp3"}, failing.starter()));
    EXPECT_EQ(failing.library.audioFiles().size(), 1);
    EXPECT_EQ(log.at(LogLevel::Error),
              QStringList{"Failed to derive output format from imported file: unknown container"});
}

TEST(AudioLibrary, UpdatesReplaceOnlyTheNamedEntry) {
    LibraryHarness h;
    // An empty starter is accepted here.
    const auto entries = runTask(h.library.handleAddAudioPaths({"/a/1.mp3", "/a/2.mp3"}, {}));
    QSignalSpy changed(&h.library, &AudioLibrary::changed);
    // The callback gets the current entry and its returned copy replaces it. Only entries[1]
    // changes, and changed fires once.
    h.library.updateAudioFile(entries[1].id, [](AudioFileEntry e) {
        e.duration = 12.5;
        return e;
    });
    EXPECT_EQ(h.library.audioFiles()[1].duration, 12.5);
    EXPECT_EQ(h.library.audioFiles()[0], entries[0]);
    EXPECT_EQ(changed.count(), 1);
    // This update emits nothing, as the final count of two shows.
    h.library.updateAudioFile("audio-import-0", [](AudioFileEntry e) {
        e.duration = 1;
        return e;
    });
    h.library.clearAudioLibrary();
    // After clearing, no entry matches, so the update has no effect and emits no signal.
    h.library.updateAudioFile(entries[0].id, [](AudioFileEntry e) {
        e.duration = 1;
        return e;
    });
    EXPECT_TRUE(h.library.audioFiles().isEmpty());
    EXPECT_EQ(changed.count(), 2); // the update and the clear
}

TEST(AudioLibrary, ReorderMovesBeforeTheTargetIndex) {
    struct Case {
        int from;
        int target;
        QStringList order;
    };
    // target is an index into the list before the move, and the file lands before whatever sat
    // there. For example, 0 to 2 takes "a" out and puts it before "c", giving b a c. A target of
    // 99 puts the file last, and -4 puts it first.
    const QList<Case> cases{
        {0, 0, {"a", "b", "c"}},  {0, 1, {"a", "b", "c"}}, // own place, or just after itself
        {0, 2, {"b", "a", "c"}},  {0, 3, {"b", "c", "a"}},  {2, 0, {"c", "a", "b"}},
        {1, 99, {"a", "c", "b"}}, {1, -4, {"b", "a", "c"}},
    };
    for (const Case& c : cases) {
        LibraryHarness h;
        const auto entries =
            runTask(h.library.handleAddAudioPaths({"/x/a.mp3", "/x/b.mp3", "/x/c.mp3"}, {}));
        QSignalSpy changed(&h.library, &AudioLibrary::changed);
        h.library.reorderAudioFiles(entries[c.from].id, c.target);
        QStringList order;
        for (const auto& name : h.names())
            order << name.left(1);
        EXPECT_EQ(order, c.order) << c.from << " -> " << c.target;
        // A move that leaves the order unchanged, such as 0 to 0 or 0 to 1, emits no changed
        // signal.
        EXPECT_EQ(changed.count(), order == QStringList({"a", "b", "c"}) ? 0 : 1);
    }
    LibraryHarness h;
    runTask(h.library.handleAddAudioPaths({"/x/a.mp3"}, {}));
    QSignalSpy changed(&h.library, &AudioLibrary::changed);
    // An unknown id moves nothing and stays silent.
    h.library.reorderAudioFiles("audio-import-unknown", 0);
    EXPECT_EQ(changed.count(), 0);
}

TEST(ImportDialog, AsksForAudioAndRemembersTheFolder) {
    LibraryHarness h;
    QTemporaryDir dir;
    // Documents is the dialog's default folder when no usable folder is stored.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);

    // The answer mixes a supported file, an unsupported one, and a file in another folder. Only
    // the supported files are imported, and the stored folder is the one holding one.mp3, not
    // "/elsewhere".
    h.dialog.answer = {dir.filePath("one.mp3"), dir.filePath("two.txt"), "/elsewhere/three.opus"};
    runTask(h.library.handleAddAudio(h.starter()));
    ASSERT_EQ(h.dialog.requests.size(), 1);
    const OpenFilesRequest& request = h.dialog.requests[0];
    EXPECT_TRUE(request.multiple);
    EXPECT_EQ(request.filterName, "Audio");
    EXPECT_EQ(request.extensions, QStringList({"mp3", "ogg", "wav", "flac", "aiff", "aif", "aifc",
                                               "opus", "m4a", "m4b", "aac"}));
    EXPECT_EQ(request.defaultFolder, documents);
    EXPECT_EQ(h.names(), QStringList({"one.mp3", "three.opus"}));
    EXPECT_EQ(h.store.values.value(kAudioImportFolderKey), dir.path());

    // Next time the dialog opens in the remembered folder...
    h.dialog.answer.clear();
    runTask(h.library.handleAddAudio(h.starter()));
    EXPECT_EQ(h.dialog.requests.last().defaultFolder, dir.path());
    // An empty answer imports nothing, so the library keeps its two files.
    EXPECT_EQ(h.library.audioFiles().size(), 2); // dismissed: nothing imported

    // ...unless that folder is gone.
    h.store.values.insert(kAudioImportFolderKey, dir.filePath("removed"));
    runTask(h.library.handleAddAudio(h.starter()));
    EXPECT_EQ(h.dialog.requests.last().defaultFolder, documents);
}

TEST(ImportDialog, AFolderThatCannotBeStoredDoesNotStopTheImport) {
    LibraryHarness h;
    // Every preference write throws, but the import still completes.
    h.store.failWrites = true;
    h.dialog.answer = {"/books/a.mp3"};
    test::LogCapture log;
    runTask(h.library.handleAddAudio(h.starter()));
    EXPECT_EQ(h.library.audioFiles().size(), 1);
    EXPECT_EQ(log.at(LogLevel::Warn),
              QStringList{"Could not persist audio import folder preference. disk full"});
}

TEST(ImportDialog, WithoutADialogTheFailureIsLogged) {
    auto bridge = test::makeBackendBridge();
    // With no dialog and no store, handleAddAudio logs an error instead of throwing.
    AudioLibrary library(nullptr, audioImportFolderPreference(nullptr, bridge.get()), {});
    test::LogCapture log;
    runTask(library.handleAddAudio({}));
    EXPECT_EQ(log.at(LogLevel::Error),
              QStringList{"Failed to import audio files: No file dialog is available."});
}

} // namespace
} // namespace tessaly::ui
