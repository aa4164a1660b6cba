#include "kit/QEL_label.h"

#include "kit/QEL_contact.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QProcess>
#include <QStringList>

TQEL_label::TQEL_label(QWidget* parent) : TQEL_Custom_Label(parent)
{
    // A standard label places its caption at the top left.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fontColor_ = clBlack;
    ApplyFontColor();
    Version = QStringLiteral("r1.03/") + QString::fromLatin1(kKitContactAddress);
    fontShadow_.Font = font();
    fontShadow_.Color = clGray;
    normalFontColor_ = fontColor_;
}

TQEL_label::~TQEL_label()
{
    // Stop watching a control that outlives the label.
    if (linkedTo_) {
        linkedTo_->removeEventFilter(this);
        disconnect(linkedTo_, &QObject::destroyed, this, nullptr);
    }
}

void TQEL_label::SetLinkedTo(QWidget* control)
{
    if (control == linkedTo_) return;
    if (linkedTo_) {
        linkedTo_->removeEventFilter(this);
        disconnect(linkedTo_, &QObject::destroyed, this, nullptr);
    }
    linkedTo_ = control;
    if (control == nullptr) return;
    connect(control, &QObject::destroyed, this, [this] { LinkedControlDestroyed(); });
    control->installEventFilter(this);
    MeasureLinkOffsets();
}

void TQEL_label::LinkedControlDestroyed()
{
    // Qt drops the event filter of a destroyed object itself; the label stays where it is.
    linkedTo_ = nullptr;
}

void TQEL_label::MeasureLinkOffsets()
{
    linkOffsetX_ = x() - linkedTo_->x();
    linkOffsetY_ = y() - linkedTo_->y();
    knownPos_ = pos();
}

void TQEL_label::FollowLinkedControl()
{
    if (!linkedTo_) return;
    const QPoint target(linkedTo_->x() + linkOffsetX_, linkedTo_->y() + linkOffsetY_);
    // Recorded before the move, so the move it causes is not taken for a move by hand.
    knownPos_ = target;
    move(target);
}

void TQEL_label::Resize()
{
    // Only a position the label did not get from following sets a new distance. A widget that is
    // not shown reports its moves later, when it is shown; comparing with the last known position
    // keeps such a late report from taking a distance against a control that moved meanwhile.
    if (linkedTo_ && pos() != knownPos_) MeasureLinkOffsets();
}

void TQEL_label::moveEvent(QMoveEvent* event)
{
    TQEL_Custom_Label::moveEvent(event);
    Resize();
}

void TQEL_label::resizeEvent(QResizeEvent* event)
{
    TQEL_Custom_Label::resizeEvent(event);
    Resize();
}

bool TQEL_label::eventFilter(QObject* watched, QEvent* event)
{
    if (linkedTo_ && watched == linkedTo_.data()) {
        switch (event->type()) {
        case QEvent::EnabledChange:
            // The control's own setting, not the state it inherits from a disabled parent.
            setEnabled(!linkedTo_->testAttribute(Qt::WA_ForceDisabled));
            break;
        case QEvent::Move:
        case QEvent::Resize:
            FollowLinkedControl();
            break;
        default:
            break;
        }
    }
    return TQEL_Custom_Label::eventFilter(watched, event); // the control handles every event as before
}

void TQEL_label::SetShadow(bool value)
{
    if (value == shadow_) return;
    shadow_ = value;
    update();
}

void TQEL_label::SetFontShadow(const TQEL_font& value)
{
    if (value == fontShadow_) return;
    fontShadow_ = value;
    update();
}

void TQEL_label::SetFontColor(TColor value)
{
    if (value == fontColor_) return;
    fontColor_ = value;
    ApplyFontColor();
}

void TQEL_label::SetTransparent(bool value)
{
    if (value == transparent_) return;
    transparent_ = value;
    update();
}

void TQEL_label::SetColor(TColor value)
{
    if (value == color_) return;
    color_ = value;
    update();
}

// System colours take their shade from the palette the label would have without its own colours.
static QPalette SystemPalette(const QWidget* widget)
{
    return widget->parentWidget() != nullptr ? widget->parentWidget()->palette() : QApplication::palette(widget);
}

void TQEL_label::ApplyFontColor()
{
    QPalette palette = this->palette();
    const QColor shade = ColorToQColor(fontColor_, SystemPalette(this));
    // The disabled group keeps the desktop's greyed text colour.
    palette.setColor(QPalette::Active, QPalette::WindowText, shade);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, shade);
    setPalette(palette);
    update();
}

void TQEL_label::paintEvent(QPaintEvent* event)
{
    const QString caption = text();
    // The client rectangle moved by minus the offset; what falls outside is clipped.
    const QRect shadowRect = rect().translated(-shadowOffset_, -shadowOffset_);
    const QColor background = ColorToQColor(color_, SystemPalette(this));
    {
        QPainter painter(this);
        painter.setBackground(background);
        painter.setBackgroundMode(transparent_ ? Qt::TransparentMode : Qt::OpaqueMode);
        if (shadow_) {
            int flags = Qt::AlignLeft;
            const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
            if (horizontal & Qt::AlignRight) flags = Qt::AlignRight;
            else if (horizontal & Qt::AlignHCenter) flags = Qt::AlignHCenter;
            // Always from the top: the shadow has no vertical placement of its own.
            flags |= Qt::AlignTop | Qt::TextExpandTabs | Qt::TextWordWrap | Qt::TextShowMnemonic;
            painter.setFont(fontShadow_.Font);
            painter.setPen(ColorToQColor(fontShadow_.Color, SystemPalette(this)));
            painter.drawText(shadowRect, flags, caption);
        }
        // A label that is not transparent fills its area before the caption, over the shadow.
        if (!transparent_) painter.fillRect(rect(), background);
    }
    TQEL_Custom_Label::paintEvent(event);
}

void TQEL_label::enterEvent(QEnterEvent* event)
{
    // Replaces the base's handling: the colour changes first, then this label's own event.
    QLabel::enterEvent(event);
    if (fontColor_ != colorMouse_) {
        normalFontColor_ = fontColor_;
        SetFontColor(colorMouse_);
    }
    RaiseEvent(OnMouseEnter, this);
}

void TQEL_label::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    if (fontColor_ != normalFontColor_) SetFontColor(normalFontColor_);
    RaiseEvent(OnMouseLeave, this);
}

void TQEL_label::mousePressEvent(QMouseEvent* event)
{
    TQEL_Custom_Label::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) pressedInside_ = true;
}

void TQEL_label::mouseReleaseEvent(QMouseEvent* event)
{
    TQEL_Custom_Label::mouseReleaseEvent(event);
    const bool click = event->button() == Qt::LeftButton && pressedInside_ && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) pressedInside_ = false;
    if (click) Click();
}

void TQEL_label::Click()
{
    if (!gotoUrl_.isEmpty()) {
        // Run as a command line of its own, without a shell and without waiting; the outcome is
        // not reported.
        QStringList arguments = QProcess::splitCommand(gotoUrl_);
        if (!arguments.isEmpty()) {
            const QString program = arguments.takeFirst();
            QProcess::startDetached(program, arguments);
        }
    }
    RaiseEvent(OnClick, this);
}
