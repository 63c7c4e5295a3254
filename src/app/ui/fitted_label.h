#pragma once

#include <QLabel>
#include <QString>

namespace kvt::ui {

// A one-line label of fixed size for texts that may be longer than it: a text that does not
// fit ends with an ellipsis where the label ends, and the whole text is the label's tooltip.
// A detail (more about the text, such as the dial program's own reason for a failure) goes
// into the tooltip below the text. text() is always the whole text.
class FittedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // Sets the text and the detail; the tooltip follows.
    void setFittedText(const QString& text, const QString& detail = QString());
    const QString& detail() const { return detail_; }

    // The text does not fit the label's width: it is shown cut, with an ellipsis.
    bool isElided() const;
    // What the label shows.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect textRect() const;
    // Whole text and detail in the tooltip, or no tooltip when the label shows all there is.
    void updateToolTip();

    QString detail_;
};

} // namespace kvt::ui
