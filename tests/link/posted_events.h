#pragma once
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace kestra::test {

// Counts the events posted to it, as a window counts what reaches it: each
// is delivered only by a round of the event loop (or sendPostedEvents).
class PostedEvents : public QObject {
public:
    int delivered = 0;
    void post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++delivered;
        return true;
    }
};

} // namespace kestra::test
