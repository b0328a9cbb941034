// Both windows as they are when created, read back from the real widgets.
#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>

#include "tests/qt/qt_helpers.h"
#include "ui/layout.h"
#include "ui/qt/latency_window.h"
#include "ui/qt/main_window.h"

namespace kestrova::testing {
namespace {

using qt::FrontEnd;

QRect Rect(const layout::Rect& r) { return {r.x, r.y, r.width, r.height}; }

QPoint CentredOn(QScreen* screen, QSize outer) {
    const QRect area = screen->geometry();
    return {area.x() + layout::CentredOrigin(area.width(), outer.width()),
            area.y() + layout::CentredOrigin(area.height(), outer.height())};
}

// What every program window shares.
void ExpectProgramWindow(qt::ProgramWindow* w, const char* title, int width, int height) {
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(title));
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->parentWidget(), nullptr) << "no owner: its own taskbar button";
    const Qt::WindowFlags flags = w->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "only the buttons asked for";
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "fixed frame";
    EXPECT_EQ(w->frameGeometry().size(), QSize(width, height)) << "outer size, frame included";
    EXPECT_EQ(w->frameGeometry().topLeft(), CentredOn(QGuiApplication::primaryScreen(), QSize(width, height)));
    EXPECT_FALSE(w->windowIcon().isNull());
    EXPECT_EQ(w->font(), QApplication::font()) << "the system's default UI font";
    EXPECT_EQ(w->findChildren<QMenuBar*>().size(), 0);
}

TEST(MainWindowLayout, WindowListAndMenuAsCreated) {
    RecordingSink sink;
    FrontEnd ui;
    ui.Bind(&sink);
    bool hiddenAtCreation = false;
    sink.onCreated = [&](Window) { hiddenAtCreation = !ui.Main()->isVisible(); };
    ui.OpenWindow(Window::Main, false);

    EXPECT_EQ(sink.events, (std::vector<std::string>{"controls Main", "created Main"}));
    EXPECT_TRUE(hiddenAtCreation);
    qt::MainWindow* w = ui.Main();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->objectName(), "MainWindow");
    ExpectProgramWindow(w, layout::kMainTitle, layout::kMainWidth, layout::kMainHeight);

    qt::RegionList* list = w->findChild<qt::RegionList*>("regionList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->geometry(), Rect(layout::kRegionList));
    EXPECT_TRUE(list->isVisible() && list->isEnabled());
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(ui.SelectedRow(List::Region), -1);
    ASSERT_EQ(list->columnCount(), 3);
    const QHeaderView* header = list->horizontalHeader();
    EXPECT_TRUE(header->isVisible());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list->horizontalHeaderItem(i)->text(), QString::fromUtf8(layout::kRegionColumns[i].caption));
        EXPECT_EQ(list->columnWidth(i), layout::kRegionColumns[i].width);
        EXPECT_FALSE(list->isColumnHidden(i)) << "column 2 exists, only with width 0";
    }
    EXPECT_TRUE(header->defaultAlignment() & Qt::AlignLeft);
    EXPECT_FALSE(header->sectionsClickable());
    EXPECT_FALSE(header->sectionsMovable());
    EXPECT_FALSE(list->verticalHeader()->isVisible());
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(list->isSortingEnabled());
    EXPECT_TRUE(list->showGrid());
    EXPECT_FALSE(list->hasMouseTracking() || list->viewport()->hasMouseTracking());
    EXPECT_EQ(list->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    EXPECT_EQ(list->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(list->palette().color(QPalette::Text), QColor(Qt::black));

    QMenu* menu = w->findChild<QMenu*>("regionMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QString::fromUtf8(layout::kRegionMenuCaption));
    EXPECT_FALSE(menu->isVisible());
    const QList<QAction*> items = menu->actions();
    const std::pair<const char*, const char*> expected[] = {
        {"lockItem", layout::kLockItemCaption},
        {"testItem", layout::kTestItemCaption},
        {"compareItem", layout::kCompareItemCaption},
        {"aboutItem", layout::kAboutItemCaption},
    };
    ASSERT_EQ(items.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(items[i]->objectName(), expected[i].first);
        EXPECT_EQ(items[i]->text(), QString::fromUtf8(expected[i].second));
        EXPECT_TRUE(items[i]->isVisible() && items[i]->isEnabled());
        EXPECT_FALSE(items[i]->isChecked());
        EXPECT_TRUE(items[i]->shortcut().isEmpty());
    }
}

TEST(LatencyWindowLayout, TimerRunsFromCreationAndBoxIsEmptyAndReadOnly) {
    RecordingSink sink;
    FrontEnd ui;
    ui.Bind(&sink);
    ui.OpenWindow(Window::Main, false);
    bool hiddenAtCreation = false;
    bool timerRanAtCreation = false;
    sink.onCreated = [&](Window w) {
        if (w != Window::Latency) return;
        hiddenAtCreation = !ui.Latency()->isVisible();
        timerRanAtCreation = ui.Latency()->probeTimer()->isActive();
    };
    bool inspected = false;
    Soon([&] {
        qt::LatencyWindow* w = ui.Latency();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        inspected = true;
        EXPECT_EQ(w->objectName(), "LatencyWindow");
        ExpectProgramWindow(w, layout::kLatencyTitle, layout::kLatencyWidth, layout::kLatencyHeight);
        EXPECT_TRUE(w->isModal());
        EXPECT_FALSE(w->EscapeCloses());

        QTimer* timer = w->findChild<QTimer*>("probeTimer");
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), layout::kProbeTimerPeriodMs);

        QPlainTextEdit* box = w->findChild<QPlainTextEdit*>("resultBox");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->geometry(), Rect(layout::kResultBox));
        EXPECT_TRUE(box->toPlainText().isEmpty());
        EXPECT_TRUE(box->isReadOnly());
        EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        EXPECT_FALSE(box->textInteractionFlags() & Qt::TextEditable);
        EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        EXPECT_EQ(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(box->maximumBlockCount(), 0) << "no length limit";
        EXPECT_EQ(box->palette().color(QPalette::Base), QColor(Qt::white));
        EXPECT_EQ(box->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
        w->close();
    });
    ui.OpenWindow(Window::Latency, true);

    EXPECT_TRUE(inspected);
    EXPECT_TRUE(hiddenAtCreation);
    EXPECT_TRUE(timerRanAtCreation);
    EXPECT_EQ(ui.Latency(), nullptr) << "destroyed before the modal call returns";
    EXPECT_EQ(sink.events, (std::vector<std::string>{"controls Main", "created Main", "controls Latency",
                                                     "created Latency", "destroyed Latency"}));
}

TEST(LatencyWindowLayout, EveryOpeningStartsAfreshAndCentred) {
    RecordingSink sink;
    FrontEnd ui;
    ui.Bind(&sink);
    ui.OpenWindow(Window::Main, false);
    const QSize outer(layout::kLatencyWidth, layout::kLatencyHeight);
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        Soon([&] {
            qt::LatencyWindow* w = ui.Latency();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
            EXPECT_EQ(w->frameGeometry().topLeft(), CentredOn(QGuiApplication::primaryScreen(), outer));
            EXPECT_TRUE(w->resultBox()->toPlainText().isEmpty());
            EXPECT_EQ(w->ProbePeriod(), layout::kProbeTimerPeriodMs);
            EXPECT_TRUE(w->ControlButtons());
            EXPECT_FALSE(w->EscapeCloses());
            // What the last opening leaves behind must not carry over.
            ui.AppendText(TextBox::Result, "left over\r\n");
            ui.SetTimerPeriod(Timer::Probe, 0);
            ui.SetEscapeCloses(Window::Latency, true);
            w->move(w->pos() + QPoint(40, 30));
            PumpUntil([&] { return w->frameGeometry().topLeft() != CentredOn(QGuiApplication::primaryScreen(), outer); },
                      1000);
            w->close();
        });
        ui.OpenWindow(Window::Latency, true);
    }
    EXPECT_EQ(sink.Count("destroyed Latency"), 2);
}

}  // namespace
}  // namespace kestrova::testing
