// A tooltip given with a text goes when the text does.
#include "windows/caption_button.h"
#include "windows/caption_label.h"
#include "windows/explained_text.h"

#include <QLineEdit>
#include <QToolTip>
#include <QtTest>

using namespace kestra::windows;

namespace {

// Asks the control for its tooltip as a hovering mouse does; true when the event was
// taken by the control (a tooltip shown or suppressed) rather than left unhandled.
void hover(QWidget* control)
{
    QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), control->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(control, &event);
}

} // namespace

class ExplainedText : public QObject {
    Q_OBJECT

private slots:
    void textBoxDropsTheExplanationWithItsText();
    void labelDropsTheExplanationWithItsText();
    void buttonDropsTheExplanationWithItsText();
    void newExplanationReplacesTheOld();
    void otherTooltipsAreLeftAlone();
    void sameReadingLeavesTheOperatorsSelection();
};

void ExplainedText::textBoxDropsTheExplanationWithItsText()
{
    QWidget window;
    auto* box = new QLineEdit("DAT", &window);
    window.show();
    setExplainedText(box, "DAT 0-255", "Register values are 0 to 255; nothing was sent.");
    QCOMPARE(box->text(), QString("DAT 0-255"));
    QCOMPARE(box->toolTip(), QString("Register values are 0 to 255; nothing was sent."));
    box->setText("17"); // an ordinary result, set the plain way
    QVERIFY(box->toolTip().isEmpty());
    // The operator's typing drops it as well.
    setExplainedText(box, "ADD 0-63", "Register numbers are 0 to 63.");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Backspace);
    QVERIFY(box->toolTip().isEmpty());
}

void ExplainedText::labelDropsTheExplanationWithItsText()
{
    QWidget window;
    auto* label = new CaptionLabel("RUN CYCLE", &window);
    label->resize(200, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    setExplainedText(label, "RUNNING !", "A run is already in progress.");
    QCOMPARE(label->toolTip(), QString("A run is already in progress."));
    label->setText("RUN CYCLE");
    // Never shown for the new text, and gone from the label.
    hover(label);
    QVERIFY(QToolTip::text().isEmpty());
    QVERIFY(label->toolTip().isEmpty());

    // A label that repaints with its new text drops it too, without being hovered.
    setExplainedText(label, "RUNNING !", "A run is already in progress.");
    label->setText("WAIT !!!");
    label->repaint();
    QVERIFY(label->toolTip().isEmpty());
}

void ExplainedText::buttonDropsTheExplanationWithItsText()
{
    QWidget window;
    auto* button = new CaptionButton("STOP AND EXIT", &window);
    button->resize(190, 33);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    setExplainedText(button, "WAIT !!!!", "The drive is being brought to rest.");
    QCOMPARE(button->toolTip(), QString("The drive is being brought to rest."));
    button->setText("STOP AND EXIT");
    button->repaint();
    QVERIFY(button->toolTip().isEmpty());
}

void ExplainedText::newExplanationReplacesTheOld()
{
    QWidget window;
    auto* box = new QLineEdit(&window);
    window.show();
    setExplainedText(box, "LINE LOST", "the adapter was unplugged");
    setExplainedText(box, "NO ANSWER", "the drive did not answer");
    QCOMPARE(box->toolTip(), QString("the drive did not answer"));
    setExplainedText(box, "Drive OK & ON");
    QVERIFY(box->toolTip().isEmpty());
    QCOMPARE(box->text(), QString("Drive OK & ON"));
}

// A tooltip set the plain way explains the control, not a text, and stays.
void ExplainedText::otherTooltipsAreLeftAlone()
{
    QWidget window;
    auto* box = new QLineEdit("2", &window);
    window.show();
    box->setToolTip("seconds, 0 to 3276");
    box->setText("5");
    QCOMPARE(box->toolTip(), QString("seconds, 0 to 3276"));
}

// An operator copying a readout out during a run selects it first: the same
// reading shown again meanwhile must not take the selection away.
void ExplainedText::sameReadingLeavesTheOperatorsSelection()
{
    QLineEdit box;
    setExplainedText(&box, "NO ANSWER", "the drive did not answer");
    box.selectAll();
    setExplainedText(&box, "NO ANSWER", "the drive did not answer");
    QCOMPARE(box.selectedText(), QString("NO ANSWER"));
    QCOMPARE(box.toolTip(), QString("the drive did not answer"));
    setExplainedText(&box, "37", QString());
    QCOMPARE(box.text(), QString("37"));
    QVERIFY(!box.hasSelectedText());
    QVERIFY(box.toolTip().isEmpty());
}

QTEST_MAIN(ExplainedText)
#include "tst_explained_text.moc"
