// ComparisonWindow on the real Qt widgets: its layout, the bar its list
// draws (crisp at 96 and 144 DPI), and the contract's operations on it.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include "tests/qt/qt_helpers.h"
#include "ui/layout.h"
#include "ui/qt/comparison_window.h"

namespace kestrova::testing {
namespace {

using qt::FrontEnd;

// A FrontEnd with MainWindow and ComparisonWindow open (not modal: the test
// acts on it directly), the list holding three rows.
struct ComparisonWindowTest : ::testing::Test {
    RecordingSink sink;
    FrontEnd ui;

    void SetUp() override {
        ui.Bind(&sink);
        ui.OpenWindow(Window::Main, false);
        ui.OpenWindow(Window::Comparison, false);
        ASSERT_NE(Window(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
        for (const char* code : {"eastus", "westus", "japanwest"}) ui.AppendRow(List::Comparison, code);
        sink.events.clear();
    }
    qt::ComparisonWindow* Window() { return ui.Comparison(); }
    qt::ComparisonList* List() { return ui.Comparison()->comparisonList(); }

    // The bar cell of a row painted by the list's own delegate into an image
    // at the given device pixel ratio.
    QImage PaintBarCell(int row, qreal ratio) {
        const QModelIndex index = List()->model()->index(row, layout::kBarColumn);
        const QSize size(layout::kComparisonColumns[layout::kBarColumn].width, List()->rowHeight(row));
        QImage image(QSize(qRound(size.width() * ratio), qRound(size.height() * ratio)), QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.initFrom(List()->viewport());
        option.rect = QRect(QPoint(0, 0), size);
        option.state &= ~QStyle::State_Selected;
        List()->itemDelegateForColumn(layout::kBarColumn)->paint(&painter, option, index);
        painter.end();
        return image;
    }
};

TEST_F(ComparisonWindowTest, WindowListAndStatusLineAreLaidOutAsDesigned) {
    qt::ComparisonWindow* w = Window();
    EXPECT_EQ(w->objectName(), "ComparisonWindow");
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("R6S全部区域延迟对比"));
    EXPECT_EQ(w->OuterSize(), QSize(layout::kComparisonWidth, layout::kComparisonHeight));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "fixed size";
    EXPECT_TRUE(w->EscapeCloses()) << "Escape closes it at any time";
    EXPECT_TRUE(w->ControlButtons());
    EXPECT_TRUE(w->roundTimer()->isActive());
    EXPECT_EQ(w->roundTimer()->interval(), layout::kRoundTimerPeriodMs);

    const layout::Rect& place = layout::kComparisonList;
    EXPECT_EQ(List()->geometry(), QRect(place.x, place.y, place.width, place.height));
    ASSERT_EQ(List()->columnCount(), 8);
    const char* headers[] = {"区域代码", "地理位置", "中位延迟(ms)", "最低", "最高", "抖动", "丢包率", ""};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(List()->horizontalHeaderItem(i)->text(), QString::fromUtf8(headers[i]));
        EXPECT_EQ(List()->horizontalHeader()->sectionSize(i), layout::kComparisonColumns[i].width);
    }
    EXPECT_FALSE(List()->horizontalHeader()->sectionsMovable());
    EXPECT_FALSE(List()->isSortingEnabled());
    const layout::Rect& line = layout::kStatusLine;
    EXPECT_EQ(w->statusLine()->geometry(), QRect(line.x, line.y, line.width, line.height));

    // Thirteen rows and the header fit without scrolling at 96 DPI.
    for (int i = 3; i < 13; ++i) ui.AppendRow(List::Comparison, "australiasoutheast");
    EXPECT_LE(List()->horizontalHeader()->height() + 13 * List()->rowHeight(0), place.height - 4);
    EXPECT_LE(List()->horizontalHeader()->length(), List()->viewport()->width());

    QMenu* menu = w->comparisonMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->objectName(), "lockRowItem");
    EXPECT_EQ(menu->actions()[1]->text(), QString::fromUtf8("复制全部结果"));
}

TEST_F(ComparisonWindowTest, TheBarIsTheRowsShareInItsColourAndCrispAtBothScales) {
    ui.SetRowBar(List::Comparison, 0, 1000, BarColour::Good);
    ui.SetRowBar(List::Comparison, 1, 500, BarColour::Fair);
    ui.SetRowBar(List::Comparison, 2, -1, BarColour::Poor);
    for (const qreal ratio : {1.0, 1.5}) {
        SCOPED_TRACE(ratio);
        struct Case {
            int row;
            QColor colour;
            double share;  // of the inner width
        } cases[] = {
            {0, QColor::fromRgb(layout::kBarRgb[0]), 1.0},
            {1, QColor::fromRgb(layout::kBarRgb[1]), 0.5},
            {2, QColor(Qt::white), 0.0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.row);
            const QImage image = PaintBarCell(c.row, ratio);
            const int y = image.height() / 2;
            const int inset = qRound(layout::kBarInset * ratio);
            const int inner = image.width() - 2 * inset;
            int coloured = 0;
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Crisp: every pixel is the bar's colour or the background,
                // never a blend of the two.
                EXPECT_TRUE(pixel == c.colour || pixel == QColor(Qt::white)) << x << " " << pixel.name().toStdString();
                coloured += pixel == c.colour && c.colour != QColor(Qt::white);
            }
            EXPECT_NEAR(coloured, inner * c.share, 2.0);
            if (c.share > 0) {
                EXPECT_EQ(image.pixelColor(inset - 1, y), QColor(Qt::white)) << "the inset stays clear";
                EXPECT_EQ(image.pixelColor(inset, y), c.colour);
            }
        }
    }
}

TEST_F(ComparisonWindowTest, CellsSelectionStatusClipboardAndTheCopyKey) {
    ui.SetCellText(List::Comparison, 1, 2, "45");
    ui.SetCellText(List::Comparison, 1, 6, "50%");
    EXPECT_EQ(ui.CellText(List::Comparison, 1, 2), "45");
    EXPECT_EQ(ui.CellText(List::Comparison, 1, 6), "50%");
    EXPECT_EQ(ui.CellText(List::Comparison, 7, 0), "");
    EXPECT_EQ(ui.CellText(List::Region, 1, 0), "") << "the lists are apart";

    ui.SelectRow(List::Comparison, 2);
    EXPECT_EQ(ui.SelectedRow(List::Comparison), 2);
    ui.SelectRow(List::Comparison, -1);
    EXPECT_EQ(ui.SelectedRow(List::Comparison), -1);

    ui.SetLabelText(Label::Status, "正在测试: 第 4/10 轮");
    EXPECT_EQ(ui.LabelText(Label::Status), "正在测试: 第 4/10 轮");
    EXPECT_EQ(Window()->statusLine()->text(), QString::fromUtf8("正在测试: 第 4/10 轮"));

    ui.SetClipboardText("区域代码\t丢包率\r\neastus\t0%\r\n");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("区域代码\t丢包率\r\neastus\t0%\r\n"));

    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_C);
    QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(sink.Count("copy key"), 1);
}

TEST_F(ComparisonWindowTest, RoundTimerTicksUntilStoppedAndEscapeClosesMidTest) {
    ui.SetTimerPeriod(Timer::Round, 40);
    ASSERT_TRUE(PumpUntil([&] { return sink.Count("round tick") >= 3; }, 2000));
    EXPECT_EQ(sink.Count("tick"), 0);
    QTest::keyClick(List(), Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return ui.Comparison() == nullptr; }, 2000));
    const int ticks = sink.Count("round tick");
    QTest::qWait(200);
    EXPECT_EQ(sink.Count("round tick"), ticks) << "no tick once the window is gone";
    EXPECT_EQ(sink.Count("destroyed Comparison"), 1);
    EXPECT_NE(ui.Main(), nullptr);
}

TEST_F(ComparisonWindowTest, ThePopUpShowsItsTwoItemsAndRaisesTheChoice) {
    ui.SetMenuItemCaption(MenuItem::LockRow, "锁定匹配区域为 : 美国弗吉尼亚");
    QString shownCaption;
    Soon([&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        shownCaption = menu->actions()[0]->text();
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    ui.PopUpMenu(Window::Comparison, Menu::Comparison);
    EXPECT_EQ(shownCaption, QString::fromUtf8("锁定匹配区域为 : 美国弗吉尼亚"));
    EXPECT_EQ(sink.events, (std::vector<std::string>{"chosen CopyAll"}));
}

}  // namespace
}  // namespace kestrova::testing
