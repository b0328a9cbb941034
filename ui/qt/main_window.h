// MainWindow: the region list and its hidden pop-up menu.
#pragma once

#include <QPoint>
#include <QTableWidget>

#include <functional>

#include "ui/qt/front_end.h"

class QAction;
class QMenu;

namespace kestrova::qt {

// regionList: a report-style list with a header, one selected row at a time,
// highlighted across the whole row only while the list has the focus.
class RegionList final : public RowList {
    Q_OBJECT
public:
    explicit RegionList(QWidget* parent);

    // Whether the selection is drawn: while the list has the focus, and while
    // a pop-up opened from it is up.
    bool ShowsSelection() const { return showsSelection_; }

protected:
    // Home and End, with or without Ctrl, go to the first and the last row,
    // as in the Windows list (a table would go to the row's first and last
    // cell).
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void ShowSelection(bool on);

    bool showsSelection_ = false;
    QPalette shownColours_;
    QPalette hiddenColours_;
};

class MainWindow final : public ProgramWindow {
    Q_OBJECT
public:
    MainWindow();

    RegionList* regionList() const { return regionList_; }
    QMenu* regionMenu() const { return regionMenu_; }
    // An item of regionMenu; null for an item of another menu.
    QAction* Item(MenuItem item) const;
    // The item an action of regionMenu stands for; false for anything else.
    bool ItemOf(const QAction* action, MenuItem* item) const;

protected:
    // Dragging a bare part of the client area moves the window.
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // The item's place in regionMenu, -1 for an item of another menu.
    static int Slot(MenuItem item);

    RegionList* regionList_;
    QMenu* regionMenu_;
    QAction* items_[4];
    // Where the frame's top-left corner sits relative to the pointer while
    // the window is dragged by hand (no window manager to do it).
    bool dragging_ = false;
    QPoint dragOffset_;
};

}  // namespace kestrova::qt
