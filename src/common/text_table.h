#pragma once

#include "common/text_choice.h"

#include <QList>
#include <QString>

#include <cstddef>

namespace kvt {

// A window's text table: one row per text, naming the member of the window's text struct
// that holds it, the control that shows it, its English and simplified-Chinese literals, and
// the design-time text the window carries before any language is applied (the simplified
// literal unless given). The rows are listed in the order the language change sets them.
template <class Texts>
struct TextRow {
    QString Texts::*member;
    const char* control;
    const char* english;
    const char* simplified;
    const char* design = nullptr;
};

// Every member of a text struct needs a row: a struct of N QStrings has N rows.
template <class Texts, std::size_t N>
constexpr bool CoversEveryMember(const TextRow<Texts> (&)[N]) {
    return sizeof(Texts) == N * sizeof(QString);
}

// The texts of a language (0 and other values: simplified; 3: the simplified ones converted).
template <class Texts, std::size_t N>
Texts TextsIn(const TextRow<Texts> (&rows)[N], int language) {
    Texts texts;
    for (const TextRow<Texts>& row : rows)
        texts.*row.member = TextFor(language, row.english, row.simplified);
    return texts;
}

// The texts the window carries before any language has been applied.
template <class Texts, std::size_t N>
Texts DesignTextsOf(const TextRow<Texts> (&rows)[N]) {
    Texts texts;
    for (const TextRow<Texts>& row : rows)
        texts.*row.member = QString::fromUtf8(row.design ? row.design : row.simplified);
    return texts;
}

// The texts with their control names, in the rows' order.
template <class Texts, std::size_t N>
QList<NamedText> EntriesOf(const TextRow<Texts> (&rows)[N], const Texts& texts) {
    QList<NamedText> entries;
    entries.reserve(qsizetype(N));
    for (const TextRow<Texts>& row : rows)
        entries.append({row.control, texts.*row.member});
    return entries;
}

} // namespace kvt
