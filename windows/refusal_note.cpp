#include "windows/refusal_note.h"

#include "windows/caption_fit.h"
#include "windows/explained_text.h"
#include "windows/panel_controls.h"
#include "windows/twips.h"

#include <QLabel>
#include <QLineEdit>

namespace kestra::windows {

namespace {

// The free strip under the address and data boxes. It ends a little short of the
// "5 kHz" label, so the two never read as one.
constexpr int NoteLeft = 5160, NoteTop = 2100, NoteWidth = 1800, NoteHeight = 255;

struct RefusalWords {
    TypedRefusal refusal;
    QLineEdit* PanelControls::*box; // the box whose text is refused
    const char* note;               // short enough for the note's strip
    const char* why;                // the box's tooltip
};

const RefusalWords Refusals[] = {
    {TypedRefusal::Address, &PanelControls::address, "NOT SENT: ADD 0-63",
     "Register numbers are 0 to 63, typed as digits; nothing was sent. Correct the address and click again."},
    {TypedRefusal::Value, &PanelControls::data, "NOT SENT: DAT 0-255",
     "Register values are 0 to 255; nothing was sent. Correct the value and click WR again."},
    {TypedRefusal::NotANumber, &PanelControls::data, "NOT SENT: NO NUMBER",
     "The data box holds no number, and WR writes only a value that was typed; nothing was sent."},
};

const RefusalWords& refusalWords(TypedRefusal refusal)
{
    for (const auto& r : Refusals)
        if (r.refusal == refusal)
            return r;
    return Refusals[0];
}

} // namespace

RefusalNote::RefusalNote(QWidget& panel, const PanelControls& controls) : panel_(panel), controls_(controls) {}

void RefusalNote::showRefusal(TypedRefusal refusal)
{
    clear();
    const RefusalWords& words = refusalWords(refusal);
    QLineEdit* box = controls_.*words.box;
    refusedBox_ = box;
    // A red frame and text (shown even for an empty box), by a style sheet
    // rather than the palette: the window's colours are applied to
    // the palettes again whenever the panel's background changes.
    box->setStyleSheet(QStringLiteral("QLineEdit { color: red; border: 2px solid red; }"));
    box->setToolTip(QString::fromLatin1(words.why));
    showNote(QString::fromLatin1(words.note), QString::fromLatin1(words.why));
}

void RefusalNote::showNote(const QString& note, const QString& why)
{
    if (!note_) {
        note_ = new QLabel(&panel_);
        note_->setObjectName("RefusalNote");
        note_->setGeometry(twipsToPixels(NoteLeft), twipsToPixels(NoteTop), twipsToPixels(NoteWidth),
                           twipsToPixels(NoteHeight));
        QPalette p = note_->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        note_->setPalette(p);
    }
    // Whole inside its strip, in a narrower face if need be, clear of the labels beside it.
    note_->setFont(fittingFont(controls_.address->font(), note, note_->contentsRect(), int(note_->alignment())));
    setExplainedText(note_, note, why);
    note_->show();
    note_->raise();
}

void RefusalNote::showNotSent()
{
    showNote(QStringLiteral("NOT SENT: LINE LOST"), NotSentWhy);
    notSentShown_ = true;
}

void RefusalNote::clearNotSent()
{
    if (notSentShown_)
        clear();
}

void RefusalNote::clear()
{
    notSentShown_ = false;
    if (note_) {
        note_->hide();
        setExplainedText(note_, QString());
    }
    if (refusedBox_) {
        refusedBox_->setStyleSheet(QString());
        refusedBox_->setToolTip(QString());
        refusedBox_ = nullptr;
    }
}

} // namespace kestra::windows
