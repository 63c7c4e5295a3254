#include "lines/line_record.h"

#include "common/split.h"
#include "common/text_decoding.h"
#include "lines/line_catalogue.h"

#include <QHash>

namespace kvt {

namespace {

// One shared text per distinct value: an area's online rates and scheme marks take few values,
// and a hundred thousand rows then hold a handful of texts instead of a copy each.
class SharedTexts {
public:
    QString get(QStringView text) {
        if (text.isEmpty())
            return {};
        const auto found = texts_.constFind(text);
        if (found != texts_.cend())
            return *found;
        const QString copy = text.toString();
        texts_.insert(copy, copy); // the key views the stored copy
        return copy;
    }

private:
    QHash<QStringView, QString> texts_;
};

ps makeRecord(const QString& name, QStringView value, SharedTexts* shared) {
    const SplitViews fields = SplitInPlace(value, u",");
    ps record;
    record.ip = UnscrambleShort(fields.at(0));
    record.name = name;
    record.delay = QStringLiteral("NA");
    record.losttimes = 0;
    record.onlinerate = shared ? shared->get(fields.at(1)) : fields.at(1).toString();
    record.marknum = shared ? shared->get(fields.at(3)) : fields.at(3).toString();
    return record;
}

} // namespace

ps MakeLineRecord(const QString& name, QStringView value) {
    return makeRecord(name, value, nullptr);
}

QList<ps> MakeAreaRows(const LineCatalogue& catalogue, const QString& area,
                       QStringList* lineNames) {
    QList<ps> rows;
    const qsizetype count = catalogue.lineCount(area);
    rows.reserve(count);
    if (lineNames) {
        lineNames->clear();
        lineNames->reserve(count);
    }
    SharedTexts shared;
    // One pass over the area: each row shares its name text with the list of names.
    catalogue.forEachLine(area, [&](QStringView name, QStringView value) {
        const QString text = name.toString();
        if (lineNames)
            lineNames->append(text);
        if (!value.isEmpty())
            rows.append(makeRecord(text, value, &shared));
    });
    return rows;
}

} // namespace kvt
