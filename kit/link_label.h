#pragma once
// The kit's caption label: a label with a drop shadow in a font of its own, a font colour that
// changes while the pointer is over it, a command line run on click, and a link to another
// control whose moves and size changes it follows at a kept distance and whose enabled state it
// takes over.
#include "kit/color.h"
#include "kit/events.h"
#include "kit/font_with_color.h"
#include "kit/link_label_base.h"

#include <QPoint>
#include <QPointer>
#include <QString>

namespace pellora {

class LinkLabel : public LinkLabelBase {
    Q_OBJECT
    Q_PROPERTY(QWidget* LinkedTo READ LinkedTo WRITE SetLinkedTo)
    Q_PROPERTY(int ColorMouse READ ColorMouse WRITE SetColorMouse)
    Q_PROPERTY(bool Shadow READ Shadow WRITE SetShadow)
    Q_PROPERTY(int ShadowOffset READ ShadowOffset WRITE SetShadowOffset)
    Q_PROPERTY(QString GotoUrl READ GotoUrl WRITE SetGotoUrl)

public:
    explicit LinkLabel(QWidget* parent = nullptr);
    ~LinkLabel() override;

    // The control the label follows; none (nullptr) for no link. Linking takes the current
    // distance between the two as the distance to keep.
    QWidget* LinkedTo() const { return linkedTo_; }
    void SetLinkedTo(QWidget* control);

    // Font colour while the pointer is over the label.
    ColorValue ColorMouse() const { return colorMouse_; }
    void SetColorMouse(ColorValue value) { colorMouse_ = value; }

    bool Shadow() const { return shadow_; }
    void SetShadow(bool value);

    // The shadow is drawn at minus this many pixels in both directions (-2: 2 right and down).
    int32_t ShadowOffset() const { return shadowOffset_; }
    void SetShadowOffset(int32_t value) { shadowOffset_ = value; }

    // Command line run when the label is clicked; empty: none.
    const QString& GotoUrl() const { return gotoUrl_; }
    void SetGotoUrl(const QString& value) { gotoUrl_ = value; }

    // Face, size, style and colour of the shadow text.
    const FontWithColor& FontShadow() const { return fontShadow_; }
    void SetFontShadow(const FontWithColor& value);

    // The colour of the caption text (the label's font colour).
    ColorValue FontColor() const { return fontColor_; }
    void SetFontColor(ColorValue value);

    // Whether the label leaves its background unpainted (on after creation); a label that is not
    // transparent fills its area with `Color` first.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    ColorValue Color() const { return color_; }
    void SetColor(ColorValue value);

    // The font colour restored when the pointer leaves.
    ColorValue NormalFontColor() const { return normalFontColor_; }
    // Label position minus linked control position, in the parent's pixels.
    int32_t LinkOffsetX() const { return linkOffsetX_; }
    int32_t LinkOffsetY() const { return linkOffsetY_; }

    // Moves the label to the linked control's position plus the kept distance, keeping its size.
    virtual void FollowLinkedControl();

    // These hide the base's pair: they are raised after the colour change.
    NotifyEvent onMouseLeave;
    NotifyEvent onMouseEnter;
    // The standard label's click event, raised after `GotoUrl` has been started.
    NotifyEvent onClick;
    // The standard label's double-click event. A double click is one click and one double click: the
    // second press starts no click of its own.
    NotifyEvent onDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // A completed click: runs `GotoUrl`, then raises `onClick`.
    virtual void Click();
    // After every change of the label's own bounds: a position the label was given by hand (not by
    // following) sets a new distance to the linked control.
    virtual void Resize();

private:
    void MeasureLinkOffsets();
    void LinkedControlDestroyed();
    void ApplyFontColor();
    void ApplyBackground();

    QPointer<QWidget> linkedTo_;
    ColorValue colorMouse_ = clBlue;
    bool shadow_ = true;
    int32_t shadowOffset_ = -2;
    FontWithColor fontShadow_;
    ColorValue fontColor_ = clBlack;
    ColorValue normalFontColor_ = clBlack;
    bool transparent_ = true;
    ColorValue color_ = clBtnFace;
    QString gotoUrl_;
    int32_t linkOffsetX_ = 0;
    int32_t linkOffsetY_ = 0;
    QPoint knownPos_; // where the label stood when the distance was last taken or kept
    bool pressedInside_ = false;
};

} // namespace pellora
