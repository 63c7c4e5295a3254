// Areas and lines: the hidden area lists, the area bar, the line chooser and the line list of
// the chosen area.

#include "lines/line_chooser.h"

#include "common/remembered_choices.h"
#include "common/shared_flags.h"
#include "common/text_choice.h"
#include "common/user_prompts.h"
#include "lines/line_catalogue.h"
#include "lines/line_list_model.h"

namespace kvt {

namespace {

// The selection a stored index gives a list: the index when it is inside the list, else none.
int selectionInside(int index, qsizetype size) {
    return index >= 0 && index < size ? index : -1;
}

} // namespace

LineChooser::LineChooser(QObject* parent) : QObject(parent), lineList_(new LineListModel(this)) {}

LineChooser::~LineChooser() = default;

QString LineChooser::AreaTxt2Text() const {
    return AreaTxt2Index >= 0 && AreaTxt2Index < AreaTxt2.size() ? AreaTxt2.at(AreaTxt2Index)
                                                                 : QString();
}

QString LineChooser::IPAddrTxtText() const {
    return IPAddrTxtIndex >= 0 && IPAddrTxtIndex < IPAddrTxt.size() ? IPAddrTxt.at(IPAddrTxtIndex)
                                                                    : QString();
}

void LineChooser::fillAreaLists() {
    AreaTxt = CurrentLineCatalogue().areas();
    AreaTxt2 = AreaTxt;
    AreaTxtIndex = -1;
    AreaTxt2Index = -1;
}

void LineChooser::rebuildAreaBarItems() {
    areaBarItems = AreaTxt2;
    areaBarStyles = QList<AreaItemStyle>(areaBarItems.size(), AreaItemStyle::Normal);
    zz = -1;
    XZ = -1;
    if (AreaTxt2Index >= 0) {
        const QString selected = AreaTxt2Text();
        for (int item = 0; item < areaBarItems.size(); ++item)
            if (areaBarItems.at(item) == selected)
                zz = XZ = item; // with duplicate names the last one wins
    }
    Q_EMIT areaBarChanged();
}

bool LineChooser::RestoreChoices() {
    fillAreaLists();
    Q_EMIT choosersChanged();

    const LastChoiceTexts last = readLastChoice();
    if (!last.area)
        return false;
    const std::optional<int> area = lastChoiceIndex(*last.area);
    if (!area)
        return false;
    AreaTxtIndex = selectionInside(*area, AreaTxt.size());
    AreaTxt2Index = selectionInside(*area, AreaTxt2.size());
    IPAddrTxt = CurrentLineCatalogue().lineNames(AreaTxt2Text());
    IPAddrTxtIndex = -1;
    Q_EMIT choosersChanged();

    if (!last.line)
        return false;
    const std::optional<int> line = lastChoiceIndex(*last.line);
    if (!line)
        return false;
    IPAddrTxtIndex = selectionInside(*line, IPAddrTxt.size());
    Q_EMIT choosersChanged();

    rebuildAreaBarItems();
    return true;
}

void LineChooser::RebuildAreaBar(int areaIndex) {
    fillAreaLists();
    AreaTxt2Index = selectionInside(areaIndex, AreaTxt2.size());
    IPAddrTxt = CurrentLineCatalogue().lineNames(AreaTxt2Text());
    IPAddrTxtIndex = -1;
    Q_EMIT choosersChanged();
    rebuildAreaBarItems();
}

void LineChooser::refuseWhileSpeedTestRuns() {
    Prompts().message(Tr("please close bat speed", "请先关闭测速"), UserPrompts::Icon::Information);
}

void LineChooser::SelectArea(int item) {
    if (SpeedTestRunning.load() == 1) {
        refuseWhileSpeedTestRuns();
        return;
    }
    if (item < 0 || item >= areaBarItems.size())
        return;
    if (XZ >= 0 && XZ < areaBarStyles.size())
        areaBarStyles[XZ] = AreaItemStyle::Normal;
    AreaTxt2Index = selectionInside(item, AreaTxt2.size());
    areaBarStyles[item] = AreaItemStyle::GreenBold;
    XZ = item;
    Q_EMIT areaBarChanged();

    // The list is emptied here, or replaced whole by the area change below.
    if (CurrentLineCatalogue().lineCount(AreaTxt2Text()) == 0) {
        lineList_->clear();
        // Nothing to connect to here: an empty chooser rather than the previous area's lines,
        // which Connect would otherwise look up in this area.
        IPAddrTxt.clear();
        IPAddrTxtIndex = -1;
        Q_EMIT choosersChanged();
        return;
    }
    AreaTxt2Change();
    restoreRememberedLine();
}

void LineChooser::restoreRememberedLine() {
    const LastChoiceTexts last = readLastChoice();
    if (!last.area)
        return;
    const std::optional<int> storedArea = parseDecimalIndex(*last.area);
    if (!storedArea)
        return;
    if (*storedArea != AreaTxt2Index) {
        IPAddrTxtIndex = IPAddrTxt.isEmpty() ? -1 : 0;
        Q_EMIT choosersChanged();
        return;
    }
    if (!last.line)
        return;
    const std::optional<int> line = lastChoiceIndex(*last.line);
    if (!line)
        return;
    IPAddrTxtIndex = selectionInside(*line, IPAddrTxt.size());
    Q_EMIT choosersChanged();
}

void LineChooser::fillFromArea(bool filtered) {
    if (SpeedTestRunning.load() == 1) {
        refuseWhileSpeedTestRuns();
        return;
    }
    if (XZ >= 0 && XZ < areaBarStyles.size()) {
        areaBarStyles[XZ] = AreaItemStyle::Bold;
        Q_EMIT areaBarChanged();
    }

    // The rows and the chooser's names come from one pass over the area, in document order;
    // the list keeps that order until the next sort. They replace the old rows in one go.
    QStringList names;
    QList<ps> rows = MakeAreaRows(CurrentLineCatalogue(), AreaTxt2Text(), &names);
    if (filtered && !linenametxt.isEmpty())
        rows.removeIf(
            [&](const ps& r) { return !r.name.contains(linenametxt, Qt::CaseSensitive); });
    lineList_->replace(std::move(rows));

    if (!names.isEmpty()) {
        IPAddrTxt = names;
        IPAddrTxtIndex = 0;
        if (!filtered)
            linenametxt.clear();
    } else {
        IPAddrTxt.clear();
        IPAddrTxtIndex = -1;
    }
    Q_EMIT choosersChanged();
}

void LineChooser::AreaTxt2Change() {
    fillFromArea(false);
}

void LineChooser::AreaTxt2Change2() {
    fillFromArea(true);
}

} // namespace kvt
