#pragma once

class QFrame;

namespace tessaly::ui {

// Gives a card a soft shadow drawn by a sibling widget under it from a cached
// image. A QGraphicsEffect would re-render and re-blur the whole card on every
// repaint inside it, which kept the event thread busy while progress changed.
void attachCardShadow(QFrame* card);

} // namespace tessaly::ui
