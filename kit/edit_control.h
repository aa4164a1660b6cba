#pragma once
// The standard edit control that the kit's edit fields build on: one text field whose inner Qt
// editor is made from window styles (single-line or multi-line, alignment, horizontal scrolling) and
// made anew when a style changes, keeping the text and the focus. It reports the platform's hooks to
// derived classes as overridable steps: a typed character (which may be dropped), the field
// becoming or ceasing to be the form's active control, and the pointer entering or leaving it.
// Texts are QStrings; line breaks in a multi-line field read as CR LF.
#include "kit/color.h"
#include "kit/events.h"
#include "kit/font_with_color.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QKeyEvent;
class QLineEdit;
class QTextEdit;

namespace pellora {
class FitWidthValidator;

class EditControl : public QWidget {
    Q_OBJECT

public:
    // A typed character as a windows-1252 byte; the handler may change it, or set it to 0 to drop it.
    using KeyPressEvent = std::function<void(QObject* sender, char& key)>;

    // Horizontal alignment of the text.
    enum TAlignment : uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

    // Window styles that decide what kind of editor is made.
    static constexpr uint32_t ES_LEFT = 0x0;
    static constexpr uint32_t ES_CENTER = 0x1;
    static constexpr uint32_t ES_RIGHT = 0x2;
    static constexpr uint32_t ES_MULTILINE = 0x4;
    static constexpr uint32_t ES_AUTOHSCROLL = 0x80;

    explicit EditControl(QWidget* parent);
    ~EditControl() override;

    // The field's text. Writing keeps only the characters before the first NUL and changes the
    // field (raising onChange) only when the result differs from the current text.
    QString Text() const;
    void SetText(const QString& text);

    // Background colour.
    ColorValue Color() const { return color_; }
    void SetColor(ColorValue value);

    // Face, size, style and colour of the text.
    const FontWithColor& Font() const { return font_; }
    void SetFont(const FontWithColor& value);

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);

    // Whether the field is the form's active control: set when it gains the focus, cleared when the
    // focus moves to another control. Switching to another window or opening a context menu keeps it.
    bool Focused() const { return entered_; }

    // The current inner Qt editor (a QLineEdit, or a QTextEdit for a multi-line field). It is
    // replaced when a style changes; do not keep the pointer across style changes.
    QWidget* Editor() const { return editor_; }

    // The styles the current editor was made with.
    uint32_t WindowStyle() const { return style_; }

    // Called after the field's stored settings have all been applied.
    virtual void Loaded() {}

    NotifyEvent onChange; // the text changed
    NotifyEvent onEnter; // the field became the active control
    NotifyEvent onExit; // the field stopped being the active control
    KeyPressEvent onKeyPress; // a character was typed (0 when a filter dropped it)

protected:
    // The styles for a new editor; the standard edit has left alignment and horizontal scrolling.
    virtual void CreateParams(uint32_t& style);
    // Makes the inner editor anew with the current styles, keeping text, colours, font, read-only
    // state, tab position and focus.
    void RecreateWnd();

    // Focus gained and lost (raise onEnter and onExit).
    virtual void DoEnter();
    virtual void DoExit();
    // A typed character; setting it to 0 drops it before it reaches the editor. Raises onKeyPress.
    virtual void KeyPress(char& key);
    // The pointer entered or left the field; the standard edit does nothing.
    virtual void CMMouseEnter() {}
    virtual void CMMouseLeave() {}

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* CreateEditor(uint32_t style);
    void ReleaseEditor(QWidget* editor);
    void ApplyLook();
    bool FilterKeyPress(QKeyEvent* event);
    void ReplayCharacters(const std::string& characters, const QKeyEvent& original);
    void RaiseChange();
    void SetLineEditText(const QString& text);

    QWidget* editor_ = nullptr;
    QLineEdit* lineEdit_ = nullptr;
    QTextEdit* textEdit_ = nullptr;
    FitWidthValidator* fitWidth_ = nullptr; // only without automatic horizontal scrolling
    uint32_t style_ = ES_LEFT | ES_AUTOHSCROLL;
    ColorValue color_ = clWindow;
    FontWithColor font_;
    bool readOnly_ = false;
    bool entered_ = false;
    bool recreating_ = false;
    bool replaying_ = false;
};

} // namespace pellora
