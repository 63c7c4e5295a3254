#pragma once

#include <QStringList>
#include <QStringView>

#include <array>

namespace kvt {

// Cuts a backend text at a delimiter the way every answer and server-list value is taken
// apart: empty pieces before a delimiter are dropped, the last piece is always kept (even when
// empty), and only the first five pieces are returned. A text without the delimiter is its own
// single piece.
QStringList Split(const QString& text, const QString& delimiter);

// The same pieces as views into the text, without a copy of each: for the server list, whose
// values are cut once per line of an area.
struct SplitViews {
    std::array<QStringView, 5> pieces{};
    int count = 0;
    // Piece `index` (0-based); a piece that does not exist reads as empty text.
    QStringView at(int index) const {
        return index >= 0 && index < count ? pieces[size_t(index)] : QStringView();
    }
};
SplitViews SplitInPlace(QStringView text, QStringView delimiter);

// Piece `index` (0-based) of a Split result; a piece that does not exist reads as empty text.
QString SplitPiece(const QStringList& pieces, int index);

} // namespace kvt
