#include "ui/qt/latency_window.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

#include "ui/layout.h"

namespace kestrova::qt {

LatencyWindow::LatencyWindow()
    : ProgramWindow(layout::kLatencyTitle, layout::kLatencyWidth, layout::kLatencyHeight, /*escapeCloses=*/false) {
    setObjectName(QStringLiteral("LatencyWindow"));

    probeTimer_ = new QTimer(this);
    probeTimer_->setObjectName(QStringLiteral("probeTimer"));
    probeTimer_->setTimerType(Qt::PreciseTimer);

    resultBox_ = new QPlainTextEdit(this);
    resultBox_->setObjectName(QStringLiteral("resultBox"));
    const layout::Rect& place = layout::kResultBox;
    resultBox_->setGeometry(place.x, place.y, place.width, place.height);
    // Read-only for the user, who can still select and copy.
    resultBox_->setReadOnly(true);
    resultBox_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    resultBox_->setFocusPolicy(Qt::StrongFocus);
    resultBox_->setUndoRedoEnabled(false);
    // Long lines wrap at the box's width, even inside a word, so nothing ever
    // scrolls sideways; no scroll bars at all.
    resultBox_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    resultBox_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    resultBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    resultBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Black on white while read-only too; the selection shows only while the
    // box has the focus.
    QPalette colours = resultBox_->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, Qt::white);
        colours.setColor(group, QPalette::Text, Qt::black);
    }
    colours.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    resultBox_->setPalette(colours);

    SetProbePeriod(layout::kProbeTimerPeriodMs);
}

void LatencyWindow::SetProbePeriod(int ms) {
    if (ms <= 0) {
        probeTimer_->stop();
        period_ = 0;
        return;
    }
    if (ms == period_) return;
    period_ = ms;
    probeTimer_->start(ms);
}

void LatencyWindow::AppendResult(const QString& text) {
    QTextCursor caret = resultBox_->textCursor();
    caret.movePosition(QTextCursor::End);
    caret.insertText(text);
    resultBox_->setTextCursor(caret);
    resultBox_->ensureCursorVisible();
}

QString LatencyWindow::ResultText() const {
    return resultBox_->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

}  // namespace kestrova::qt
