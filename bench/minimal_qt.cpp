// The yardstick for Kestrova's start-up on Qt: one window holding one list,
// nothing else. Escape closes it.
#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("KestrovaBenchMinimal"));
    window.resize(248, 278);
    auto* list = new QTreeWidget(&window);
    list->setHeaderLabels({QStringLiteral("a"), QStringLiteral("b")});
    for (int i = 0; i < 14; ++i) new QTreeWidgetItem(list, {QString::number(i), QStringLiteral("row")});
    auto* box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(list);
    new QShortcut(QKeySequence(Qt::Key_Escape), &window, [&window] { window.close(); });
    window.show();
    return app.exec();
}
