#pragma once

#include "ui/views/choice_box.h"

namespace tessaly::ui {

// The choice of where tracks are cut: each file starts a new track ("split"),
// tracks span files ("span"), or every chapter is a track ("chapters", which
// can be chosen only while a source has chapter marks). Each option shows its
// description below it, in a list at least 360 pixels wide that opens aligned
// to the box's right edge. Like every choice box, it cuts a long choice with
// "…" and offers it whole as tooltip.
class BoundaryModeBox : public ChoiceBox {
    Q_OBJECT
public:
    static constexpr int kPopupMinimumWidth = 360;
    static constexpr int kSplitIndex = 0;
    static constexpr int kSpanIndex = 1;
    static constexpr int kChaptersIndex = 2;

    explicit BoundaryModeBox(QWidget* parent = nullptr);
    void showPopup() override;

    // Shows the mode in effect: chapters only while they can be chosen.
    void showMode(bool separatePerFile, bool cutAtChapters, bool chaptersAvailable);
    bool chaptersSelectable() const;
};

} // namespace tessaly::ui
