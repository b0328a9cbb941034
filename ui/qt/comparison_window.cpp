#include "ui/qt/comparison_window.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

#include "ui/layout.h"

namespace kestrova::qt {

namespace {

// Draws the bar column: the cell's background (selection included), then a
// bar from the left edge, inset from top and bottom, as long as its share of
// the cell's width. Device-independent coordinates, so it stays crisp at any
// scale; no hover or per-cell focus frame.
class BarDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        plain.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
        QStyledItemDelegate::paint(painter, plain, index);

        const QVariant permille = index.data(kBarPermilleRole);
        if (!permille.isValid() || permille.toInt() < 0) return;
        const int inset = layout::kBarInset;
        const QRect cell = option.rect.adjusted(inset, inset, -inset, -inset);
        const int length = static_cast<int>(static_cast<qint64>(cell.width()) * qMin(permille.toInt(), 1000) / 1000);
        const QRect bar(cell.left(), cell.top(), qMax(length, 2), cell.height());
        painter->save();
        painter->fillRect(bar, BarFill(static_cast<BarColour>(index.data(kBarColourRole).toInt())));
        painter->restore();
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    }
};

// The text columns: no hover, no per-cell focus frame.
class PlainDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    }
};

}  // namespace

QColor BarFill(BarColour colour) {
    const int band = static_cast<int>(colour);
    return QColor::fromRgb(layout::kBarRgb[band >= 0 && band < 3 ? band : 2]);
}

// --- ComparisonList ------------------------------------------------------------

ComparisonList::ComparisonList(QWidget* parent) : RowList(parent) {
    setObjectName(QStringLiteral("comparisonList"));
    QStringList captions;
    for (const layout::Column& column : layout::kComparisonColumns) captions << QString::fromUtf8(column.caption);
    setColumnCount(static_cast<int>(captions.size()));
    setHorizontalHeaderLabels(captions);

    QHeaderView* header = horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    for (int i = 0; i < columnCount(); ++i) header->resizeSection(i, layout::kComparisonColumns[i].width);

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
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new PlainDelegate(this));
    setItemDelegateForColumn(layout::kBarColumn, new BarDelegate(this));

    QPalette colours = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, Qt::white);
        colours.setColor(group, QPalette::Text, Qt::black);
    }
    setPalette(colours);
}

void ComparisonList::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Copy)) {
        e->accept();
        if (onCopyKey) onCopyKey();
        return;
    }
    QTableWidget::keyPressEvent(e);
}

// --- ComparisonWindow ----------------------------------------------------------

ComparisonWindow::ComparisonWindow()
    : ProgramWindow(layout::kComparisonTitle, layout::kComparisonWidth, layout::kComparisonHeight,
                    /*escapeCloses=*/true) {
    setObjectName(QStringLiteral("ComparisonWindow"));

    list_ = new ComparisonList(this);
    const layout::Rect& place = layout::kComparisonList;
    list_->setGeometry(place.x, place.y, place.width, place.height);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLine"));
    const layout::Rect& line = layout::kStatusLine;
    status_->setGeometry(line.x, line.y, line.width, line.height);
    status_->setTextFormat(Qt::PlainText);
    status_->setTextInteractionFlags(Qt::NoTextInteraction);

    roundTimer_ = new QTimer(this);
    roundTimer_->setObjectName(QStringLiteral("roundTimer"));
    roundTimer_->setTimerType(Qt::PreciseTimer);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("comparisonMenu"));
    lockRowItem_ = menu_->addAction(QString::fromUtf8(layout::kLockRowItemCaption));
    lockRowItem_->setObjectName(QStringLiteral("lockRowItem"));
    copyAllItem_ = menu_->addAction(QString::fromUtf8(layout::kCopyAllItemCaption));
    copyAllItem_->setObjectName(QStringLiteral("copyAllItem"));

    SetRoundPeriod(layout::kRoundTimerPeriodMs);
    list_->setFocus();
}

QAction* ComparisonWindow::Item(MenuItem item) const {
    if (item == MenuItem::LockRow) return lockRowItem_;
    if (item == MenuItem::CopyAll) return copyAllItem_;
    return nullptr;
}

bool ComparisonWindow::ItemOf(const QAction* action, MenuItem* item) const {
    if (action == nullptr) return false;
    if (action == lockRowItem_) *item = MenuItem::LockRow;
    else if (action == copyAllItem_) *item = MenuItem::CopyAll;
    else return false;
    return true;
}

void ComparisonWindow::SetRoundPeriod(int ms) {
    if (ms <= 0) {
        roundTimer_->stop();
        period_ = 0;
        return;
    }
    if (ms == period_) return;
    period_ = ms;
    roundTimer_->start(ms);
}

}  // namespace kestrova::qt
