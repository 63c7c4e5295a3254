#include "common/split.h"

namespace kvt {

SplitViews SplitInPlace(QStringView text, QStringView delimiter) {
    SplitViews split;
    const int most = int(split.pieces.size());
    if (delimiter.isEmpty()) {
        split.pieces[0] = text;
        split.count = 1;
        return split;
    }
    qsizetype start = 0;
    for (;;) {
        const qsizetype found = text.indexOf(delimiter, start);
        if (found < 0)
            break;
        if (found > start && split.count < most)
            split.pieces[size_t(split.count++)] = text.mid(start, found - start);
        start = found + delimiter.size();
    }
    if (split.count < most)
        split.pieces[size_t(split.count++)] = text.mid(start);
    return split;
}

QStringList Split(const QString& text, const QString& delimiter) {
    const SplitViews split = SplitInPlace(text, delimiter);
    QStringList pieces;
    pieces.reserve(split.count);
    for (int i = 0; i < split.count; ++i)
        pieces.append(split.pieces[size_t(i)].toString());
    return pieces;
}

QString SplitPiece(const QStringList& pieces, int index) {
    return index >= 0 && index < pieces.size() ? pieces.at(index) : QString();
}

} // namespace kvt
