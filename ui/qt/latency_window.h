// LatencyWindow: the probe timer and the read-only answer box.
#pragma once

#include "ui/qt/front_end.h"

class QPlainTextEdit;
class QTimer;

namespace kestrova::qt {

class LatencyWindow final : public ProgramWindow {
    Q_OBJECT
public:
    // The timer runs from here: its first tick comes one period later.
    LatencyWindow();

    QTimer* probeTimer() const { return probeTimer_; }
    QPlainTextEdit* resultBox() const { return resultBox_; }

    // 0 or less stops the timer; a positive value restarts it unless it is
    // the current one, which changes nothing.
    void SetProbePeriod(int ms);
    int ProbePeriod() const { return period_; }

    // Caret to the end, text inserted there, end scrolled into view.
    void AppendResult(const QString& text);
    // The whole text with lines separated by CR LF.
    QString ResultText() const;

private:
    QTimer* probeTimer_;
    QPlainTextEdit* resultBox_;
    int period_ = 0;
};

}  // namespace kestrova::qt
