#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace tessaly::ui {

// The platform's save-file dialog behind a small interface, so tests can
// answer it. Returns the chosen path, nullopt when the user cancels; throws
// tessaly::Failure when the dialog cannot be shown.
class SaveFileDialog {
public:
    virtual ~SaveFileDialog() = default;
    virtual std::optional<QString> chooseSavePath(QWidget* parent, const QString& suggestedName,
                                                  const QString& filterName,
                                                  const QString& extension) = 0;
};

// The real dialog (QFileDialog), starting in the user's Documents folder.
class QtSaveFileDialog : public SaveFileDialog {
public:
    std::optional<QString> chooseSavePath(QWidget* parent, const QString& suggestedName,
                                          const QString& filterName,
                                          const QString& extension) override;
};

} // namespace tessaly::ui
