#include "ui/qt/main_window.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QWindow>

#include "ui/layout.h"

namespace kestrova::qt {

namespace {

// Never draws hover or a per-cell focus frame.
class RowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    }
};

struct ItemLayout {
    MenuItem item;
    const char* caption;
    const char* name;
};
// In the order shown.
constexpr ItemLayout kItems[4] = {
    {MenuItem::Lock, layout::kLockItemCaption, "lockItem"},
    {MenuItem::Test, layout::kTestItemCaption, "testItem"},
    {MenuItem::Compare, layout::kCompareItemCaption, "compareItem"},
    {MenuItem::About, layout::kAboutItemCaption, "aboutItem"},
};

}  // namespace

// --- RegionList ----------------------------------------------------------------

RegionList::RegionList(QWidget* parent) : RowList(parent) {
    setObjectName(QStringLiteral("regionList"));
    QStringList captions;
    for (const layout::Column& column : layout::kRegionColumns) captions << QString::fromUtf8(column.caption);
    setColumnCount(static_cast<int>(captions.size()));
    setHorizontalHeaderLabels(captions);

    QHeaderView* header = horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // A width of 0 must stay 0: the probe host column is never seen.
    header->setMinimumSectionSize(0);
    for (int i = 0; i < columnCount(); ++i) header->resizeSection(i, layout::kRegionColumns[i].width);

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 4);

    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setDragEnabled(false);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Tab leaves the list instead of walking its cells.
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    viewport()->setMouseTracking(false);
    setItemDelegate(new RowDelegate(this));

    // Black on white; the selection is drawn in the highlight colours only
    // while it is shown, else in the plain ones.
    shownColours_ = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        shownColours_.setColor(group, QPalette::Base, Qt::white);
        shownColours_.setColor(group, QPalette::Text, Qt::black);
    }
    hiddenColours_ = shownColours_;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        hiddenColours_.setColor(group, QPalette::Highlight, Qt::white);
        hiddenColours_.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    ShowSelection(false);
}

void RegionList::ShowSelection(bool on) {
    showsSelection_ = on;
    setPalette(on ? shownColours_ : hiddenColours_);
}

QModelIndex RegionList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if ((action != MoveHome && action != MoveEnd) || rowCount() == 0) {
        return QTableWidget::moveCursor(action, modifiers);
    }
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    return model()->index(action == MoveHome ? 0 : rowCount() - 1, column);
}

void RegionList::focusInEvent(QFocusEvent* e) {
    QTableWidget::focusInEvent(e);
    ShowSelection(true);
}

void RegionList::focusOutEvent(QFocusEvent* e) {
    QTableWidget::focusOutEvent(e);
    // A pop-up takes the keyboard focus while it is up; the row it acts on
    // stays highlighted.
    ShowSelection(e->reason() == Qt::PopupFocusReason);
}

// --- MainWindow ----------------------------------------------------------------

MainWindow::MainWindow()
    : ProgramWindow(layout::kMainTitle, layout::kMainWidth, layout::kMainHeight, /*escapeCloses=*/true) {
    setObjectName(QStringLiteral("MainWindow"));

    regionList_ = new RegionList(this);
    const layout::Rect& place = layout::kRegionList;
    regionList_->setGeometry(place.x, place.y, place.width, place.height);

    // Never shown as a menu bar: only the source of the pop-up.
    regionMenu_ = new QMenu(QString::fromUtf8(layout::kRegionMenuCaption), this);
    regionMenu_->setObjectName(QStringLiteral("regionMenu"));
    for (const ItemLayout& entry : kItems) {
        QAction* action = regionMenu_->addAction(QString::fromUtf8(entry.caption));
        action->setObjectName(QString::fromLatin1(entry.name));
        items_[Slot(entry.item)] = action;
    }
}

int MainWindow::Slot(MenuItem item) {
    for (int i = 0; i < 4; ++i) {
        if (kItems[i].item == item) return i;
    }
    return -1;
}

QAction* MainWindow::Item(MenuItem item) const {
    const int slot = Slot(item);
    return slot < 0 ? nullptr : items_[slot];
}

bool MainWindow::ItemOf(const QAction* action, MenuItem* item) const {
    for (const ItemLayout& entry : kItems) {
        if (Item(entry.item) != action) continue;
        *item = entry.item;
        return true;
    }
    return false;
}

void MainWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        ProgramWindow::mousePressEvent(e);
        return;
    }
    e->accept();
    // A window manager moves the window as if by its title bar; without one
    // the window follows the pointer itself.
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    dragOffset_ = frameGeometry().topLeft() - e->globalPosition().toPoint();
}

void MainWindow::mouseMoveEvent(QMouseEvent* e) {
    if (dragging_ && (e->buttons() & Qt::LeftButton)) {
        move(e->globalPosition().toPoint() + dragOffset_);
        e->accept();
        return;
    }
    ProgramWindow::mouseMoveEvent(e);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) dragging_ = false;
    ProgramWindow::mouseReleaseEvent(e);
}

}  // namespace kestrova::qt
