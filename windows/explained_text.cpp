#include "windows/explained_text.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QLineEdit>

#include <functional>

namespace kestra::windows {

namespace {

class ExplanationKeeper;

// Each control's keeper, found at once: readouts are set several times a
// second, and a search of the control's children by name is not free.
QHash<const QObject*, ExplanationKeeper*>& keepers()
{
    static QHash<const QObject*, ExplanationKeeper*> all;
    return all;
}

// Watches one control and takes its tooltip away once the text it explains is gone.
class ExplanationKeeper : public QObject {
public:
    ExplanationKeeper(QWidget* control, std::function<QString()> currentText)
        : QObject(control), control_(control), currentText_(std::move(currentText))
    {
        setObjectName(QString::fromLatin1(KeeperName));
        control->installEventFilter(this);
        keepers().insert(control, this);
    }
    ~ExplanationKeeper() override { keepers().remove(control_); }
    ExplanationKeeper(const ExplanationKeeper&) = delete;
    ExplanationKeeper& operator=(const ExplanationKeeper&) = delete;

    static constexpr const char* KeeperName = "ExplanationKeeper";

    void explain(const QString& text, const QString& explanation)
    {
        explained_ = text;
        active_ = !explanation.isEmpty();
        // A readout shown again as it was changes nothing a tooltip shows.
        if (control_->toolTip() != explanation)
            control_->setToolTip(explanation);
    }

    // false when the explanation no longer matches the text, which drops it.
    bool stillExplains()
    {
        if (active_ && currentText_() != explained_) {
            active_ = false;
            control_->setToolTip(QString());
        }
        return active_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == control_) {
            if (event->type() == QEvent::ToolTip) {
                const bool had = active_;
                if (had && !stillExplains())
                    return true; // the stale tooltip is never shown
            } else if (event->type() == QEvent::Paint) {
                stillExplains();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* control_;
    std::function<QString()> currentText_;
    QString explained_;
    bool active_ = false;
};

ExplanationKeeper* keeperOf(QWidget* control, const std::function<QString()>& currentText, bool* made = nullptr)
{
    ExplanationKeeper* keeper = keepers().value(control, nullptr);
    if (made)
        *made = keeper == nullptr;
    return keeper != nullptr ? keeper : new ExplanationKeeper(control, currentText);
}

} // namespace

void setExplainedText(QLabel* control, const QString& text, const QString& explanation)
{
    ExplanationKeeper* keeper = keeperOf(control, [control] { return control->text(); });
    control->setText(text);
    keeper->explain(text, explanation);
}

void setExplainedText(QLineEdit* control, const QString& text, const QString& explanation)
{
    bool first = false;
    ExplanationKeeper* keeper = keeperOf(
        control, [control] { return control->text(); }, &first);
    if (first)
        QObject::connect(control, &QLineEdit::textChanged, keeper, [keeper] { keeper->stillExplains(); });
    // A box's text set again as it stands would be laid out, announced and
    // painted anew for nothing, several times a second during a run.
    if (control->text() != text)
        control->setText(text);
    keeper->explain(text, explanation);
}

void setExplainedText(QAbstractButton* control, const QString& text, const QString& explanation)
{
    ExplanationKeeper* keeper = keeperOf(control, [control] { return control->text(); });
    control->setText(text);
    keeper->explain(text, explanation);
}

} // namespace kestra::windows
