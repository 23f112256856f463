#pragma once

#include <QComboBox>

namespace tessaly::ui {

// A choice box that cuts a choice too long for it with "…" (Qt's own box
// clips it mid-letter) and then offers the whole choice as its tooltip, ahead
// of any detail text of its own.
class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    explicit ChoiceBox(QWidget* parent = nullptr);

    // Tooltip text shown whether or not the choice is cut (a description).
    void setDetail(const QString& detail);
    // Whether the current choice does not fit the box.
    bool isCut() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect textField() const;
    void updateToolTip();

    QString m_detail;
};

} // namespace tessaly::ui
