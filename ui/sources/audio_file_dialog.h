#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessaly::ui {

// What the import dialog is asked for.
struct OpenFilesRequest {
    bool multiple = true;
    QString filterName;     // "Audio"
    QStringList extensions; // without dots, in the extension table's order
    std::optional<QString> defaultFolder;
};

// Opening files chosen by a person. The window supplies a QFileDialog-based
// implementation; tests answer it themselves.
class AudioFileDialog {
public:
    virtual ~AudioFileDialog() = default;
    // The chosen paths; empty when the dialog was dismissed.
    virtual QCoro::Task<QStringList> openFiles(OpenFilesRequest request) = 0;
};

} // namespace tessaly::ui
