#pragma once
#include <QMenu>
#include <QObject>
#include <QString>

class QWidget;

namespace kestra {

// The ways to the TREND window and to "About KESTRA": Ctrl+T on the panel
// and on the cycle window, and a menu on the panel's background (a right
// click). The menu pops up and returns at once: a menu or a box of its own
// event loop would hold a run's waits for as long as it stays open.
class SessionMenu : public QObject {
    Q_OBJECT
public:
    static inline const QString TrendItem = QStringLiteral("TREND");
    static inline const QString AboutItem = QStringLiteral("About KESTRA");

    explicit SessionMenu(QObject* parent = nullptr);

    // Ctrl+T in `window` asks for the trend.
    void addTrendShortcut(QWidget* window);
    // A right click on `window`'s background (anywhere no control takes it) opens the menu.
    void addMenuTo(QWidget* window);

    QMenu& menu() { return menu_; }

signals:
    void trendAsked();
    void aboutAsked();

private:
    QMenu menu_;
};

} // namespace kestra
