// ComparisonWindow: comparisonList with its bar column, the status line
// under it, the round timer and the list's pop-up menu.
#pragma once

#include <QTableWidget>

#include <functional>

#include "ui/qt/front_end.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;

namespace kestrova::qt {

// The roles of a bar cell's data: its length in thousandths of the cell's
// width (-1 or absent: no bar) and its colour (a BarColour).
inline constexpr int kBarPermilleRole = Qt::UserRole;
inline constexpr int kBarColourRole = Qt::UserRole + 1;

// The bar's colours: green, amber, red.
QColor BarFill(BarColour colour);

// comparisonList: a report-style list, one selected row at a time, the last
// column drawn as a bar by the list's own item delegate.
class ComparisonList final : public RowList {
    Q_OBJECT
public:
    explicit ComparisonList(QWidget* parent);

    // Ctrl+C (the platform's copy key) while the list has the focus.
    std::function<void()> onCopyKey;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

class ComparisonWindow final : public ProgramWindow {
    Q_OBJECT
public:
    // The round timer runs from here: its first tick comes one period later.
    ComparisonWindow();

    ComparisonList* comparisonList() const { return list_; }
    QLabel* statusLine() const { return status_; }
    QTimer* roundTimer() const { return roundTimer_; }
    QMenu* comparisonMenu() const { return menu_; }
    // LockRow or CopyAll; null for any other item.
    QAction* Item(MenuItem item) const;
    bool ItemOf(const QAction* action, MenuItem* item) const;

    // As SetTimerPeriod of the contract.
    void SetRoundPeriod(int ms);
    int RoundPeriod() const { return period_; }

private:
    ComparisonList* list_;
    QLabel* status_;
    QTimer* roundTimer_;
    QMenu* menu_;
    QAction* lockRowItem_;
    QAction* copyAllItem_;
    int period_ = 0;
};

}  // namespace kestrova::qt
