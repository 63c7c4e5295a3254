#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kvt {

class LineListModel;

// The choice of area and line in the main window: the hidden area lists `AreaTxt` and
// `AreaTxt2`, the line chooser `IPAddrTxt`, the area bar `sb`, the line list `vt1` of the
// chosen area, the line search and the refresh of the server list. The selected line is the
// catalogue entry named by the texts of `AreaTxt2` and `IPAddrTxt`. The window shows this state
// and forwards its clicks here; the signals say what changed.
class LineChooser : public QObject {
    Q_OBJECT
public:
    explicit LineChooser(QObject* parent = nullptr);
    ~LineChooser() override;

    // The hidden area lists (area names in document order) and the line chooser; an index of
    // -1 means no selection. The current area is AreaTxt2's selection, the current line the
    // chooser's text.
    QStringList AreaTxt;
    int AreaTxtIndex = -1;
    QStringList AreaTxt2;
    int AreaTxt2Index = -1;
    QStringList IPAddrTxt;
    int IPAddrTxtIndex = -1;
    QString linenametxt; // search text
    QString AreaTxt2Text() const;
    QString IPAddrTxtText() const;

    // The area bar `sb`: one item per area, in document order. `zz` is the item to click at
    // show time, `XZ` the item shown as selected; -1 for none.
    enum class AreaItemStyle { Normal, Bold, GreenBold };
    QStringList areaBarItems;
    QList<AreaItemStyle> areaBarStyles;
    int zz = -1;
    int XZ = -1;

    // The line list `vt1`: the rows of the current area.
    LineListModel& lineList() { return *lineList_; }
    const LineListModel& lineList() const { return *lineList_; }

    // Rebuilds the area lists and the area bar from the current line catalogue and selects
    // the remembered area and line. Returns false when a stored index is not a number (or
    // the settings cannot be read); the area bar is then not rebuilt.
    bool RestoreChoices();
    // The same rebuild without the settings, keeping the given area index.
    void RebuildAreaBar(int areaIndex);

    // Click on the area bar item `item`.
    void SelectArea(int item);
    // Fills the line list and the chooser from the area selected in AreaTxt2.
    void AreaTxt2Change();
    // The same, keeping only lines whose name contains the search text.
    void AreaTxt2Change2();

    // Search (button `linenamesearch`, or Enter in `linenametxt`): rebuilds the area lists
    // keeping the area, lists only the lines whose name contains the search text and focuses
    // the first of them.
    void linenamesearchClick();
    // Click or double click on a row of `vt1`: the focused row's line becomes the selected
    // line.
    void vt1Click();
    // Menu "Refresh line": downloads the server list again and rebuilds the lists from it.
    void N14Click();
    // Selects in the chooser the first line named `name`, letter case ignored (the line
    // change moving on to a row). False when no line has that name; nothing is selected then.
    bool selectLineNamed(const QString& name);

    // The area index the search keeps while it rebuilds the area lists.
    int KeptAreaIndex = -1;

Q_SIGNALS:
    void choosersChanged();
    void areaBarChanged();
    // A click on a row chose this line (the status panel shows it).
    void lineChosen(const QString& lineName);

private:
    void fillAreaLists();
    void rebuildAreaBarItems();
    void refuseWhileSpeedTestRuns();
    void fillFromArea(bool filtered);
    void restoreRememberedLine();
    void selectChooserItemByName(const QString& name);

    LineListModel* lineList_;
};

} // namespace kvt
