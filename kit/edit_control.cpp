#include "kit/edit_control.h"

#include "kit/fit_width_validator.h"
#include "platform/cp1252.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextOption>

namespace pellora {

namespace {

constexpr char kBackspace = 8;
constexpr char kEnter = 13;

Qt::Alignment HorizontalAlignment(uint32_t style)
{
    if (style & EditControl::ES_RIGHT) return Qt::AlignRight;
    if (style & EditControl::ES_CENTER) return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

// The characters a key press types, as windows-1252 bytes, the way an edit window receives them:
// Backspace and Enter as 8 and 13, Ctrl with a letter as the control character of that letter (so
// copy, paste, cut and undo arrive as 3, 22, 24 and 26), printable text as itself. Keys that type
// nothing (arrows, Delete, Tab, Escape, function keys) give an empty text: they are no characters
// and always reach the editor.
std::string TypedCharacters(const QKeyEvent& event)
{
    const int key = event.key();
    if (key == Qt::Key_Backspace) return std::string(1, kBackspace);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return std::string(1, kEnter);

    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier); // Ctrl+Alt types AltGr characters
    if (control && !alt && !modifiers.testFlag(Qt::MetaModifier)) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, static_cast<char>(key - Qt::Key_A + 1));
        return {};
    }

    QString printable;
    for (const QChar c : event.text())
        if (c.unicode() >= 32 && c.unicode() != 127) printable += c;
    if (printable.isEmpty()) return {};
    return Utf8ToCp1252(printable.toStdString());
}

} // namespace

EditControl::EditControl(QWidget* parent) : QWidget(parent)
{
    font_.font = QWidget::font();
    font_.color = clWindowText;
    editor_ = CreateEditor(style_);
    setFocusProxy(editor_);
    ApplyLook();
}

EditControl::~EditControl()
{
    // The editor goes first, while this object is still whole: its last focus events must not
    // reach the overridden steps of a half-destroyed field.
    if (editor_) {
        ReleaseEditor(editor_);
        delete editor_;
        editor_ = nullptr;
    }
}

QString EditControl::Text() const
{
    if (lineEdit_) return lineEdit_->text();
    QString text = textEdit_->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void EditControl::SetText(const QString& text)
{
    // The window keeps only the characters before the first NUL.
    const qsizetype firstNul = text.indexOf(QChar(0));
    QString kept = firstNul < 0 ? text : text.left(firstNul);
    if (kept == Text()) return;
    if (lineEdit_) {
        SetLineEditText(kept);
    } else {
        kept.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        textEdit_->setPlainText(kept);
        textEdit_->moveCursor(QTextCursor::End);
    }
}

void EditControl::SetLineEditText(const QString& text)
{
    if (fitWidth_)
        fitWidth_->SetTextUnchecked(text);
    else
        lineEdit_->setText(text);
}

void EditControl::SetColor(ColorValue value)
{
    if (value == color_) return;
    color_ = value;
    ApplyLook();
}

void EditControl::SetFont(const FontWithColor& value)
{
    if (&value == &font_) return;
    font_ = value;
    ApplyLook();
}

void EditControl::SetReadOnly(bool value)
{
    if (value == readOnly_) return;
    readOnly_ = value;
    if (lineEdit_) lineEdit_->setReadOnly(value);
    if (textEdit_) textEdit_->setReadOnly(value);
}

void EditControl::CreateParams(uint32_t& style)
{
    style = ES_LEFT | ES_AUTOHSCROLL;
}

void EditControl::RecreateWnd()
{
    uint32_t style = 0;
    CreateParams(style);
    const QString text = Text();
    QWidget* const old = editor_;
    QWidget* const form = window();
    const bool hadFocus = form && form->focusWidget() == old;

    // Focus moves from the old editor to the new one; neither move is a focus change of the field.
    recreating_ = true;
    ReleaseEditor(old);
    editor_ = CreateEditor(style);
    style_ = style;
    {
        // Carrying the text over is no change of the text.
        const QSignalBlocker quiet(editor_);
        if (lineEdit_) {
            SetLineEditText(text);
        } else {
            QString plain = text;
            plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            textEdit_->setPlainText(plain);
            textEdit_->moveCursor(QTextCursor::End);
        }
    }
    ApplyLook();
    setFocusProxy(editor_);
    QWidget::setTabOrder(old, editor_);
    editor_->setGeometry(rect());
    editor_->show();
    if (hadFocus) editor_->setFocus(Qt::OtherFocusReason);
    old->hide();
    // Deleted later: this may run inside one of the old editor's own event handlers.
    old->deleteLater();
    recreating_ = false;
    update();
}

QWidget* EditControl::CreateEditor(uint32_t style)
{
    const Qt::Alignment alignment = HorizontalAlignment(style);
    lineEdit_ = nullptr;
    textEdit_ = nullptr;
    fitWidth_ = nullptr;
    QWidget* editor = nullptr;
    if (style & ES_MULTILINE) {
        textEdit_ = new QTextEdit(this);
        textEdit_->setAcceptRichText(false);
        textEdit_->setTabChangesFocus(true);
        textEdit_->setReadOnly(readOnly_);
        // An edit window has no scroll bars of its own; without automatic horizontal scrolling its
        // lines wrap at the window's width.
        textEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        textEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        textEdit_->setLineWrapMode((style & ES_AUTOHSCROLL) ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
        QTextOption option = textEdit_->document()->defaultTextOption();
        option.setAlignment(alignment);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        textEdit_->document()->setDefaultTextOption(option);
        connect(textEdit_, &QTextEdit::textChanged, this, &EditControl::RaiseChange);
        editor = textEdit_;
    } else {
        lineEdit_ = new QLineEdit(this);
        lineEdit_->setAlignment(alignment | Qt::AlignVCenter);
        lineEdit_->setReadOnly(readOnly_);
        if (!(style & ES_AUTOHSCROLL)) {
            fitWidth_ = new FitWidthValidator(lineEdit_);
            lineEdit_->setValidator(fitWidth_);
        }
        connect(lineEdit_, &QLineEdit::textChanged, this, &EditControl::RaiseChange);
        editor = lineEdit_;
    }
    editor->setMinimumSize(0, 0);
    editor->setGeometry(rect());
    editor->installEventFilter(this);
    return editor;
}

void EditControl::ReleaseEditor(QWidget* editor)
{
    editor->removeEventFilter(this);
    editor->disconnect(this);
}

void EditControl::ApplyLook()
{
    QWidget::setFont(font_.font);
    if (!editor_) return;
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Base, ColorToQColor(color_, QWidget::palette()));
    palette.setColor(QPalette::Text, ColorToQColor(font_.color, QWidget::palette()));
    editor_->setPalette(palette);
    editor_->setFont(font_.font);
    editor_->update();
}

void EditControl::RaiseChange()
{
    RaiseEvent(onChange, this);
}

void EditControl::DoEnter()
{
    RaiseEvent(onEnter, this);
}

void EditControl::DoExit()
{
    RaiseEvent(onExit, this);
}

void EditControl::KeyPress(char& key)
{
    if (onKeyPress) onKeyPress(this, key);
}

bool EditControl::event(QEvent* event)
{
    if (event->type() == QEvent::Enter)
        CMMouseEnter();
    else if (event->type() == QEvent::Leave)
        CMMouseLeave();
    return QWidget::event(event);
}

void EditControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (editor_) editor_->setGeometry(rect());
}

bool EditControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != editor_ || recreating_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        if (!entered_) {
            entered_ = true;
            DoEnter();
        }
        break;
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Another window becoming active, or a context menu opening, leaves the field the active
        // control of its form.
        if (entered_ && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            entered_ = false;
            DoExit();
        }
        break;
    }
    case QEvent::KeyPress:
        if (!replaying_) return FilterKeyPress(static_cast<QKeyEvent*>(event));
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

bool EditControl::FilterKeyPress(QKeyEvent* event)
{
    const std::string typed = TypedCharacters(*event);
    if (typed.empty()) return false;
    std::string passed;
    for (const char c : typed) {
        char key = c;
        KeyPress(key);
        if (key != 0) passed += key;
    }
    if (passed == typed) return false; // the editor handles the key as it came
    if (!passed.empty()) ReplayCharacters(passed, *event);
    return true; // the original key press never reaches the editor
}

void EditControl::ReplayCharacters(const std::string& characters, const QKeyEvent& original)
{
    QWidget* const target = editor_;
    replaying_ = true;
    for (const char c : characters) {
        int key = Qt::Key_unknown;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        if (c == kBackspace)
            key = Qt::Key_Backspace;
        else if (c == kEnter)
            key = Qt::Key_Return;
        else if (c >= 1 && c <= 26) {
            key = Qt::Key_A + c - 1;
            modifiers = Qt::ControlModifier;
        }
        const QString text = QString::fromStdString(Cp1252ToUtf8(std::string(1, c)));
        QKeyEvent replacement(QEvent::KeyPress, key, modifiers, text, original.isAutoRepeat());
        QCoreApplication::sendEvent(target, &replacement);
    }
    replaying_ = false;
}

} // namespace pellora
