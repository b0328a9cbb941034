// The Qt 6 Widgets front end: the three windows built from ui/layout.h and the
// toolkit contract of ui/toolkit.h on top of them.
#pragma once

#include <QMargins>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <map>
#include <string>

#include "ui/toolkit.h"

class QEventLoop;
class QSocketNotifier;

namespace kestrova::qt {

class MainWindow;
class LatencyWindow;
class ComparisonWindow;
class ComparisonList;

// UTF-8 at the core's edge, QString inside.
inline QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string ToUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// What both lists with a pop-up share: whole rows, one at a time; a
// right-click selects the row under the mouse first, or none on the empty
// part, and then raises onRightClick; a press on the empty part leaves no row
// selected. Only the mouse counts: the menu key is not a right-click.
class RowList : public QTableWidget {
public:
    explicit RowList(QWidget* parent) : QTableWidget(parent) {}

    std::function<void()> onRightClick;

    // The selected row, -1 for none.
    int SelectedRow() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void SelectNone();
};

// What both program windows share: a fixed outer size (frame included), a
// title bar without minimize and maximize buttons whose system menu and close
// box can be switched off, Escape-to-close that can be switched on and off,
// the program's icon, centring on the primary screen, and destruction on
// close.
class ProgramWindow : public QWidget {
    Q_OBJECT
public:
    ProgramWindow(const char* title, int outerWidth, int outerHeight, bool escapeCloses);
    ~ProgramWindow() override;

    // Off removes the system menu and close box and refuses close requests
    // from the window manager; on restores both.
    void SetControlButtons(bool on);
    bool ControlButtons() const { return windowFlags().testFlag(Qt::WindowCloseButtonHint); }
    void SetEscapeCloses(bool on) { escapeCloses_ = on; }
    bool EscapeCloses() const { return escapeCloses_; }

    // The outer size the window keeps, frame included.
    QSize OuterSize() const { return outer_; }
    // Where the frame's top-left corner goes so that the outer size is
    // centred on the primary screen.
    QPoint CentredPlace() const;
    // Moves the window there and shows it.
    void ShowCentred();

    // The window flags for the given state of the control buttons.
    static Qt::WindowFlags FlagsWith(bool controlButtons);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Sizes the client area so that client plus frame is the outer size, once
    // the window manager has told the frame's extents.
    void FitOuterSize();

    QSize outer_;
    bool escapeCloses_;
    bool closingByEscape_ = false;
    QMargins fittedMargins_;
};

class FrontEnd final : public QObject, public Toolkit {
public:
    FrontEnd();
    ~FrontEnd() override;
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    void Bind(EventSink* sink) override { sink_ = sink; }

    int SelectedRow(List l) override;
    std::string CellText(List l, int row, int column) override;
    int AppendRow(List l, const std::string& column0) override;
    void SetCellText(List l, int row, int column, const std::string& text) override;
    void SelectRow(List l, int row) override;
    void SetRowBar(List l, int row, int permille, BarColour colour) override;
    void SetLabelText(Label l, const std::string& text) override;
    std::string LabelText(Label l) override;
    void SetClipboardText(const std::string& text) override;

    void SetMenuItemCaption(MenuItem item, const std::string& caption) override;
    void PopUpMenu(Window owner, Menu m) override;

    void MessageBox(const std::string& text, const std::string& title) override;
    void OpenWindow(Window w, bool modal) override;
    void RunEventLoop() override;

    void AppendText(TextBox b, const std::string& text) override;
    std::string TextBoxContent(TextBox b) override;

    void SetTimerPeriod(Timer t, int ms) override;
    void SetControlButtons(Window w, bool on) override;
    void SetEscapeCloses(Window w, bool on) override;

    void WaitWithEvents(int ms) override;

    void WatchSocket(OsSocket s, std::function<void()> onReadable) override;
    void UnwatchSocket(OsSocket s) override;

    // Any thread: a queued call on this object, which lives on the GUI
    // thread; dropped with the object.
    void Post(std::function<void()> task) override;

    // The open windows, or null.
    MainWindow* Main() const;
    LatencyWindow* Latency() const;
    ComparisonWindow* Comparison() const;

private:
    ProgramWindow* WindowOf(Window w) const;
    // The list's widget while its window is open, else null.
    QTableWidget* ListOf(List l) const;
    // Builds the window and its controls, hidden, and wires their events.
    ProgramWindow* Create(Window w);
    void Destroyed(Window w);
    bool AnyWindowOpen() const;

    EventSink* sink_ = nullptr;
    QPointer<MainWindow> main_;
    QPointer<LatencyWindow> latency_;
    QPointer<ComparisonWindow> comparison_;
    // The loops that wait for windows to go: the modal window's and the
    // program's.
    QPointer<QEventLoop> modalLoop_;
    QPointer<QEventLoop> programLoop_;
    std::map<OsSocket, QPointer<QSocketNotifier>> sockets_;
};

}  // namespace kestrova::qt
