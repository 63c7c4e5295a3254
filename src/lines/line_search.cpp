// The line search, the click on a row of the line list and the choice of a line by its name.

#include "lines/line_chooser.h"
#include "lines/line_list_model.h"

namespace kvt {

void LineChooser::selectChooserItemByName(const QString& name) {
    IPAddrTxtIndex = -1;
    for (int i = 0; i < IPAddrTxt.size(); ++i) {
        if (IPAddrTxt.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            IPAddrTxtIndex = i;
            break;
        }
    }
}

bool LineChooser::selectLineNamed(const QString& name) {
    selectChooserItemByName(name);
    Q_EMIT choosersChanged();
    return IPAddrTxtIndex >= 0;
}

void LineChooser::linenamesearchClick() {
    KeptAreaIndex = AreaTxt2Index;
    RebuildAreaBar(KeptAreaIndex);
    AreaTxt2Change2();
    if (lineList_->rowCount() == 0)
        return;
    lineList_->setFocusedRow(0);
    selectChooserItemByName(lineList_->record(0).name);
    Q_EMIT choosersChanged();
}

void LineChooser::vt1Click() {
    const int row = lineList_->focusedRow();
    if (row < 0) {
        IPAddrTxtIndex = IPAddrTxt.isEmpty() ? -1 : 0;
        Q_EMIT choosersChanged();
        return;
    }
    const QString name = lineList_->record(row).name;
    if (name.isEmpty())
        return;
    selectChooserItemByName(name);
    Q_EMIT lineChosen(IPAddrTxtText());
    Q_EMIT choosersChanged();
}

} // namespace kvt
