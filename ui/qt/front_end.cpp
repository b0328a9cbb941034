#include "ui/qt/front_end.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include "ui/layout.h"
#include "ui/qt/comparison_window.h"
#include "ui/qt/latency_window.h"
#include "ui/qt/main_window.h"

// Resource initialisers live in the global namespace.
static void InitIconResource() { Q_INIT_RESOURCE(kestrova); }

namespace kestrova::qt {

// --- RowList -------------------------------------------------------------------

int RowList::SelectedRow() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void RowList::SelectNone() {
    clearSelection();
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void RowList::mousePressEvent(QMouseEvent* e) {
    QTableWidget::mousePressEvent(e);
    if (!indexAt(e->position().toPoint()).isValid()) SelectNone();
}

void RowList::contextMenuEvent(QContextMenuEvent* e) {
    if (e->reason() != QContextMenuEvent::Mouse) {
        e->ignore();
        return;
    }
    e->accept();
    const QModelIndex at = indexAt(e->pos());
    if (at.isValid()) {
        selectRow(at.row());
    } else {
        SelectNone();
    }
    if (onRightClick) onRightClick();
}

namespace {

QIcon ProgramIcon() {
    static const bool loaded = (InitIconResource(), true);
    (void)loaded;
    return QIcon(QStringLiteral(":/kestrova/kestrova.png"));
}

// The frame extents the window manager gave the last window it framed. A new
// window starts from them, so on a desktop it has its outer size from the
// first frame; without a window manager they stay empty.
QMargins knownFrameMargins;

}  // namespace

// --- ProgramWindow -----------------------------------------------------------

ProgramWindow::ProgramWindow(const char* title, int outerWidth, int outerHeight, bool escapeCloses)
    : QWidget(nullptr, FlagsWith(true)), outer_(outerWidth, outerHeight), escapeCloses_(escapeCloses) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8(title));
    setWindowIcon(ProgramIcon());
    fittedMargins_ = knownFrameMargins;
    setFixedSize(outer_.shrunkBy(fittedMargins_));
    // Escape is caught before any control of the window sees it.
    qApp->installEventFilter(this);
}

ProgramWindow::~ProgramWindow() { qApp->removeEventFilter(this); }

Qt::WindowFlags ProgramWindow::FlagsWith(bool controlButtons) {
    // CustomizeWindowHint: only the buttons named here, so never minimize or
    // maximize.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (controlButtons) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

void ProgramWindow::SetControlButtons(bool on) {
    const Qt::WindowFlags flags = FlagsWith(on);
    if (windowFlags() == flags) return;
    // setWindowFlags() would re-create and hide a shown window; hand the new
    // hints to the window system in place instead.
    overrideWindowFlags(flags);
    if (QWindow* handle = windowHandle()) handle->setFlags(flags);
}

QPoint ProgramWindow::CentredPlace() const {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return {screen.x() + layout::CentredOrigin(screen.width(), outer_.width()),
            screen.y() + layout::CentredOrigin(screen.height(), outer_.height())};
}

void ProgramWindow::ShowCentred() {
    // move() places the frame's top-left corner.
    move(CentredPlace());
    show();
}

void ProgramWindow::FitOuterSize() {
    QWindow* handle = windowHandle();
    if (handle == nullptr || !isVisible()) return;
    const QMargins margins = handle->frameMargins();
    // No margins: either no window manager, and then the window never had
    // any, or one that has not framed the window yet.
    if (margins.isNull() || margins == fittedMargins_) return;
    fittedMargins_ = margins;
    knownFrameMargins = margins;
    setFixedSize(outer_.shrunkBy(margins));
    // The resize may shift the frame; the outer size is what is centred.
    move(CentredPlace());
}

bool ProgramWindow::event(QEvent* e) {
    const bool handled = QWidget::event(e);
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
        FitOuterSize();
        break;
    default:
        break;
    }
    return handled;
}

void ProgramWindow::closeEvent(QCloseEvent* e) {
    if (!ControlButtons() && !closingByEscape_) {
        e->ignore();
        return;
    }
    e->accept();
}

bool ProgramWindow::eventFilter(QObject* watched, QEvent* e) {
    if (escapeCloses_ && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        auto* target = qobject_cast<QWidget*>(watched);
        if (target != nullptr && target->window() == this) {
            closingByEscape_ = true;
            close();
            closingByEscape_ = false;
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// --- FrontEnd ----------------------------------------------------------------

FrontEnd::FrontEnd() {
    // The program ends when its windows are destroyed, through RunEventLoop,
    // never because a message box was the last window on the screen.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(ProgramIcon());
}

FrontEnd::~FrontEnd() {
    // The sink may be gone already: windows destroyed now raise nothing.
    for (QWidget* w : {static_cast<QWidget*>(comparison_.data()), static_cast<QWidget*>(main_.data()),
                       static_cast<QWidget*>(latency_.data())}) {
        if (w == nullptr) continue;
        w->disconnect(this);
        delete w;
    }
}

MainWindow* FrontEnd::Main() const { return main_; }
LatencyWindow* FrontEnd::Latency() const { return latency_; }
ComparisonWindow* FrontEnd::Comparison() const { return comparison_; }
bool FrontEnd::AnyWindowOpen() const { return main_ || latency_ || comparison_; }

ProgramWindow* FrontEnd::WindowOf(Window w) const {
    switch (w) {
    case Window::Main: return main_;
    case Window::Latency: return latency_;
    case Window::Comparison: return comparison_;
    }
    return nullptr;
}

QTableWidget* FrontEnd::ListOf(List l) const {
    if (l == List::Region) return main_ ? main_->regionList() : nullptr;
    return comparison_ ? comparison_->comparisonList() : nullptr;
}

ProgramWindow* FrontEnd::Create(Window w) {
    if (w == Window::Main) {
        auto* window = new MainWindow;
        main_ = window;
        window->regionList()->onRightClick = [this] {
            if (sink_) sink_->OnListRightClick(List::Region);
        };
        connect(window, &QObject::destroyed, this, [this] { Destroyed(Window::Main); });
        return window;
    }
    if (w == Window::Comparison) {
        auto* window = new ComparisonWindow;
        comparison_ = window;
        window->comparisonList()->onRightClick = [this] {
            if (sink_) sink_->OnListRightClick(List::Comparison);
        };
        window->comparisonList()->onCopyKey = [this] {
            if (sink_) sink_->OnListCopyKey(List::Comparison);
        };
        connect(window->roundTimer(), &QTimer::timeout, this, [this] {
            if (sink_) sink_->OnTimerTick(Timer::Round);
        });
        connect(window, &QObject::destroyed, this, [this] { Destroyed(Window::Comparison); });
        return window;
    }
    auto* window = new LatencyWindow;
    latency_ = window;
    connect(window->probeTimer(), &QTimer::timeout, this, [this] {
        if (sink_) sink_->OnTimerTick(Timer::Probe);
    });
    connect(window, &QObject::destroyed, this, [this] { Destroyed(Window::Latency); });
    return window;
}

void FrontEnd::Destroyed(Window w) {
    if (w == Window::Main) main_ = nullptr;
    else if (w == Window::Latency) latency_ = nullptr;
    else comparison_ = nullptr;
    if (sink_) sink_->OnWindowDestroyed(w);
    if (w != Window::Main && modalLoop_) modalLoop_->quit();
    if (!AnyWindowOpen() && programLoop_) programLoop_->quit();
}

int FrontEnd::SelectedRow(List l) {
    if (l == List::Region) return main_ ? main_->regionList()->SelectedRow() : -1;
    return comparison_ ? comparison_->comparisonList()->SelectedRow() : -1;
}

std::string FrontEnd::CellText(List l, int row, int column) {
    const QTableWidget* list = ListOf(l);
    if (list == nullptr) return {};
    if (row < 0 || row >= list->rowCount() || column < 0 || column >= list->columnCount()) return {};
    const QTableWidgetItem* cell = list->item(row, column);
    return cell ? ToUtf8(cell->text()) : std::string();
}

int FrontEnd::AppendRow(List l, const std::string& column0) {
    QTableWidget* list = ListOf(l);
    if (list == nullptr) return -1;
    const int row = list->rowCount();
    list->insertRow(row);
    // Every cell gets an item so the highlight covers the whole row.
    for (int column = 0; column < list->columnCount(); ++column) {
        auto* cell = new QTableWidgetItem(column == 0 ? FromUtf8(column0) : QString());
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        list->setItem(row, column, cell);
    }
    return row;
}

void FrontEnd::SetCellText(List l, int row, int column, const std::string& text) {
    QTableWidget* list = ListOf(l);
    if (list == nullptr) return;
    if (row < 0 || row >= list->rowCount() || column < 0 || column >= list->columnCount()) return;
    QTableWidgetItem* cell = list->item(row, column);
    if (cell == nullptr) return;
    // The same text again neither changes nor repaints anything; a changed
    // cell is repainted with the others at the next paint.
    const QString shown = FromUtf8(text);
    if (cell->text() != shown) cell->setText(shown);
}

void FrontEnd::SelectRow(List l, int row) {
    QTableWidget* list = ListOf(l);
    if (list == nullptr) return;
    if (row < 0 || row >= list->rowCount()) {
        list->clearSelection();
        list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    list->selectRow(row);
    list->scrollToItem(list->item(row, 0));
}

void FrontEnd::SetRowBar(List l, int row, int permille, BarColour colour) {
    if (l != List::Comparison || !comparison_) return;
    QTableWidget* list = comparison_->comparisonList();
    if (row < 0 || row >= list->rowCount()) return;
    QTableWidgetItem* cell = list->item(row, layout::kBarColumn);
    if (cell == nullptr) return;
    if (permille > 1000) permille = 1000;
    if (permille < -1) permille = -1;
    if (cell->data(kBarPermilleRole).toInt() == permille && cell->data(kBarColourRole).toInt() == static_cast<int>(colour) &&
        cell->data(kBarPermilleRole).isValid()) {
        return;
    }
    cell->setData(kBarPermilleRole, permille);
    cell->setData(kBarColourRole, static_cast<int>(colour));
}

void FrontEnd::SetLabelText(Label, const std::string& text) {
    if (!comparison_) return;
    const QString shown = FromUtf8(text);
    if (comparison_->statusLine()->text() != shown) comparison_->statusLine()->setText(shown);
}

std::string FrontEnd::LabelText(Label) {
    return comparison_ ? ToUtf8(comparison_->statusLine()->text()) : std::string();
}

void FrontEnd::SetClipboardText(const std::string& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(FromUtf8(text));
}

void FrontEnd::SetMenuItemCaption(MenuItem item, const std::string& caption) {
    QAction* action = nullptr;
    if (item == MenuItem::LockRow || item == MenuItem::CopyAll) {
        if (comparison_) action = comparison_->Item(item);
    } else if (main_) {
        action = main_->Item(item);
    }
    if (action) action->setText(FromUtf8(caption));
}

void FrontEnd::PopUpMenu(Window, Menu m) {
    const QPoint at = QCursor::pos() + QPoint(layout::kPopUpOffset, layout::kPopUpOffset);
    if (m == Menu::Comparison) {
        if (!comparison_) return;
        QPointer<ComparisonWindow> window = comparison_;
        QAction* chosen = comparison_->comparisonMenu()->exec(at);
        MenuItem item{};
        if (chosen && window && window->ItemOf(chosen, &item) && sink_) sink_->OnMenuItemChosen(item);
        return;
    }
    // regionMenu belongs to MainWindow whichever window asks.
    if (!main_) return;
    QPointer<MainWindow> window = main_;
    QAction* chosen = main_->regionMenu()->exec(at);
    MenuItem item{};
    if (chosen && window && window->ItemOf(chosen, &item) && sink_) sink_->OnMenuItemChosen(item);
}

void FrontEnd::MessageBox(const std::string& text, const std::string& title) {
    QString shown = FromUtf8(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The box belongs to the program's active window (LatencyWindow while it
    // is shown, else MainWindow while it is shown), so the window manager
    // keeps it above that window and gives the focus back to it.
    QWidget* owner = nullptr;
    QWidget* active = QApplication::activeWindow();
    for (QWidget* window : {static_cast<QWidget*>(latency_.data()), static_cast<QWidget*>(main_.data())}) {
        if (window && window->isVisible() && window == active) owner = window;
    }
    for (QWidget* window : {static_cast<QWidget*>(latency_.data()), static_cast<QWidget*>(main_.data())}) {
        if (!owner && window && window->isVisible()) owner = window;
    }
    // On the heap: the box goes with its owner should that go first.
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::NoIcon, FromUtf8(title), shown, QMessageBox::Ok, owner);
    // Folder names and the like are shown as they are, never as markup.
    box->setTextFormat(Qt::PlainText);
    // Some styles put an icon on the button; the box has none at all.
    box->button(QMessageBox::Ok)->setIcon(QIcon());
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    delete box.data();
}

void FrontEnd::OpenWindow(Window w, bool modal) {
    if (ProgramWindow* open = WindowOf(w)) {
        open->raise();
        open->activateWindow();
        return;
    }
    QPointer<ProgramWindow> window = Create(w);
    if (sink_) {
        sink_->OnControlsCreated(w);
        sink_->OnWindowCreated(w);
    }
    if (!window) return;
    if (modal) window->setWindowModality(Qt::ApplicationModal);
    window->ShowCentred();
    if (!modal) return;
    QEventLoop loop;
    modalLoop_ = &loop;
    loop.exec();
    modalLoop_ = nullptr;
#ifdef __GLIBC__
    // A long answer list leaves freed blocks all over the heap; hand them
    // back so closing the window returns the memory it took.
    malloc_trim(0);
#endif
}

void FrontEnd::RunEventLoop() {
    if (!AnyWindowOpen()) return;
    QEventLoop loop;
    programLoop_ = &loop;
    loop.exec();
}

void FrontEnd::AppendText(TextBox, const std::string& text) {
    if (latency_) latency_->AppendResult(FromUtf8(text));
}

std::string FrontEnd::TextBoxContent(TextBox) {
    return latency_ ? ToUtf8(latency_->ResultText()) : std::string();
}

void FrontEnd::SetTimerPeriod(Timer t, int ms) {
    if (t == Timer::Round) {
        if (comparison_) comparison_->SetRoundPeriod(ms);
        return;
    }
    if (latency_) latency_->SetProbePeriod(ms);
}

void FrontEnd::SetControlButtons(Window w, bool on) {
    if (ProgramWindow* window = WindowOf(w)) window->SetControlButtons(on);
}

void FrontEnd::SetEscapeCloses(Window w, bool on) {
    if (ProgramWindow* window = WindowOf(w)) window->SetEscapeCloses(on);
}

void FrontEnd::WaitWithEvents(int ms) {
    if (ms <= 0) return;
    const qint64 span = static_cast<qint64>(ms) * 1000000;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The loop sleeps until an event or the deadline comes; it is run again
    // should it be woken before "more than ms" has passed.
    for (qint64 left = span - clock.nsecsElapsed(); left >= 0; left = span - clock.nsecsElapsed()) {
        deadline.start(static_cast<int>(left / 1000000) + 1);
        loop.exec();
    }
}

void FrontEnd::WatchSocket(OsSocket s, std::function<void()> onReadable) {
    UnwatchSocket(s);
    auto* notifier = new QSocketNotifier(static_cast<qintptr>(s), QSocketNotifier::Read, this);
    QPointer<QSocketNotifier> guard(notifier);
    connect(notifier, &QSocketNotifier::activated, this, [guard, callback = std::move(onReadable)] {
        if (guard && guard->isEnabled()) callback();
    });
    sockets_[s] = notifier;
}

void FrontEnd::UnwatchSocket(OsSocket s) {
    auto it = sockets_.find(s);
    if (it == sockets_.end()) return;
    if (QSocketNotifier* notifier = it->second) {
        // It may be running its own callback now: switch it off at once and
        // let the event loop delete it.
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    sockets_.erase(it);
}

void FrontEnd::Post(std::function<void()> task) {
    // Thread-safe: the call is queued to the thread this object lives on.
    QMetaObject::invokeMethod(this, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

}  // namespace kestrova::qt
