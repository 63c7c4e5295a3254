#include "app/ui/wrapping_check_box.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace kvt::ui {

namespace {

QRect textArea(const QCheckBox* box, const QStyleOptionButton& option) {
    return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
}

} // namespace

bool WrappingCheckBox::wraps() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return fontMetrics().horizontalAdvance(text()) > textArea(this, option).width();
}

void WrappingCheckBox::paintEvent(QPaintEvent* event) {
    if (!wraps()) {
        QCheckBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    QStyleOptionButton indicator = option;
    indicator.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, indicator);
    const QRect area = textArea(this, option);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    painter.drawItemText(area, flags, palette(), isEnabled(), text(), QPalette::WindowText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = fontMetrics().boundingRect(area, flags, text()).adjusted(-1, 0, 1, 0);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool WrappingCheckBox::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

} // namespace kvt::ui
