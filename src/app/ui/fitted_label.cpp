#include "app/ui/fitted_label.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace kvt::ui {

namespace {

// The label is one line high: line breaks of the text are shown as spaces.
QString oneLine(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

void FittedLabel::setFittedText(const QString& text, const QString& detail) {
    detail_ = detail;
    setText(text);
    updateToolTip();
}

QRect FittedLabel::textRect() const {
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

bool FittedLabel::isElided() const {
    const QString whole = text();
    return whole.contains(QLatin1Char('\n')) ||
           fontMetrics().horizontalAdvance(whole) > textRect().width();
}

QString FittedLabel::shownText() const {
    if (!isElided())
        return text();
    return fontMetrics().elidedText(oneLine(text()), Qt::ElideRight, textRect().width());
}

void FittedLabel::updateToolTip() {
    QStringList parts;
    if (isElided() || !detail_.isEmpty())
        parts << text();
    if (!detail_.isEmpty())
        parts << detail_;
    const QString tip = parts.join(QLatin1Char('\n'));
    if (toolTip() != tip)
        setToolTip(tip);
}

void FittedLabel::paintEvent(QPaintEvent* event) {
    // A text set with QLabel::setText (by a language change) has its tooltip made here.
    updateToolTip();
    if (!isElided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, textRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shownText(), foregroundRole());
}

void FittedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateToolTip();
}

void FittedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateToolTip();
}

} // namespace kvt::ui
