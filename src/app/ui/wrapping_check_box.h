#pragma once

#include <QCheckBox>

namespace kvt::ui {

// A check box whose text, when it is wider than the box, wraps onto further lines within the
// box's height instead of being cut off. Clicking anywhere on it toggles it.
class WrappingCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

    // The text is wider than the room beside the indicator.
    bool wraps() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

} // namespace kvt::ui
