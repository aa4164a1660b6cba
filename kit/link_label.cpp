#include "kit/link_label.h"

#include "kit/contact.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QProcess>
#include <QStringList>
#include <QStyle>

namespace pellora {

LinkLabel::LinkLabel(QWidget* parent) : LinkLabelBase(parent)
{
    // A standard label places its caption at the top left.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fontColor_ = clBlack;
    ApplyFontColor();
    version = QStringLiteral("r1.03/") + QString::fromLatin1(kKitContactAddress);
    fontShadow_.font = font();
    fontShadow_.color = clGray;
    normalFontColor_ = fontColor_;
}

LinkLabel::~LinkLabel()
{
    // Stop watching a control that outlives the label.
    if (linkedTo_) {
        linkedTo_->removeEventFilter(this);
        disconnect(linkedTo_, &QObject::destroyed, this, nullptr);
    }
}

void LinkLabel::SetLinkedTo(QWidget* control)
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

void LinkLabel::LinkedControlDestroyed()
{
    // Qt drops the event filter of a destroyed object itself; the label stays where it is.
    linkedTo_ = nullptr;
}

void LinkLabel::MeasureLinkOffsets()
{
    linkOffsetX_ = x() - linkedTo_->x();
    linkOffsetY_ = y() - linkedTo_->y();
    knownPos_ = pos();
}

void LinkLabel::FollowLinkedControl()
{
    if (!linkedTo_) return;
    const QPoint target(linkedTo_->x() + linkOffsetX_, linkedTo_->y() + linkOffsetY_);
    // Recorded before the move, so the move it causes is not taken for a move by hand.
    knownPos_ = target;
    move(target);
}

void LinkLabel::Resize()
{
    // Only a position the label did not get from following sets a new distance. A widget that is
    // not shown reports its moves later, when it is shown; comparing with the last known position
    // keeps such a late report from taking a distance against a control that moved meanwhile.
    if (linkedTo_ && pos() != knownPos_) MeasureLinkOffsets();
}

void LinkLabel::moveEvent(QMoveEvent* event)
{
    LinkLabelBase::moveEvent(event);
    Resize();
}

void LinkLabel::resizeEvent(QResizeEvent* event)
{
    LinkLabelBase::resizeEvent(event);
    Resize();
}

bool LinkLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (linkedTo_ && watched == linkedTo_.data()) {
        switch (event->type()) {
        case QEvent::EnabledChange:
            // The control's own setting, not the state it inherits from a disabled parent.
            setEnabled(!linkedTo_->testAttribute(Qt::WA_ForceDisabled));
            break;
        case QEvent::Move:
        case QEvent::Resize: FollowLinkedControl(); break;
        default: break;
        }
    }
    return LinkLabelBase::eventFilter(watched, event); // the control handles every event as before
}

void LinkLabel::SetShadow(bool value)
{
    if (value == shadow_) return;
    shadow_ = value;
    update();
}

void LinkLabel::SetFontShadow(const FontWithColor& value)
{
    if (value == fontShadow_) return;
    fontShadow_ = value;
    update();
}

void LinkLabel::SetFontColor(ColorValue value)
{
    if (value == fontColor_) return;
    fontColor_ = value;
    ApplyFontColor();
}

void LinkLabel::SetTransparent(bool value)
{
    if (value == transparent_) return;
    transparent_ = value;
    update();
}

void LinkLabel::SetColor(ColorValue value)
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

void LinkLabel::ApplyFontColor()
{
    QPalette palette = this->palette();
    const QColor shade = ColorToQColor(fontColor_, SystemPalette(this));
    // The disabled group keeps the desktop's greyed text colour.
    palette.setColor(QPalette::Active, QPalette::WindowText, shade);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, shade);
    setPalette(palette);
    update();
}

void LinkLabel::paintEvent(QPaintEvent*)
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
            if (horizontal & Qt::AlignRight)
                flags = Qt::AlignRight;
            else if (horizontal & Qt::AlignHCenter)
                flags = Qt::AlignHCenter;
            // Always from the top: the shadow has no vertical placement of its own.
            flags |= Qt::AlignTop | Qt::TextExpandTabs | Qt::TextWordWrap | Qt::TextShowMnemonic;
            painter.setFont(fontShadow_.font);
            painter.setPen(ColorToQColor(fontShadow_.color, SystemPalette(this)));
            painter.drawText(shadowRect, flags, caption);
        }
        // A label that is not transparent fills its area before the caption, over the shadow.
        if (!transparent_) painter.fillRect(rect(), background);
        // The caption, with "&" marking the next character as the shadow does (the standard label's
        // own painting shows it as it is, unless the label has a buddy).
        int flags = static_cast<int>(alignment()) | Qt::TextExpandTabs | Qt::TextShowMnemonic;
        if (wordWrap()) flags |= Qt::TextWordWrap;
        painter.setFont(font());
        style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), caption, foregroundRole());
    }
}

void LinkLabel::enterEvent(QEnterEvent* event)
{
    // Replaces the base's handling: the colour changes first, then this label's own event.
    QLabel::enterEvent(event);
    if (fontColor_ != colorMouse_) {
        normalFontColor_ = fontColor_;
        SetFontColor(colorMouse_);
    }
    RaiseEvent(onMouseEnter, this);
}

void LinkLabel::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    if (fontColor_ != normalFontColor_) SetFontColor(normalFontColor_);
    RaiseEvent(onMouseLeave, this);
}

void LinkLabel::mousePressEvent(QMouseEvent* event)
{
    LinkLabelBase::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) pressedInside_ = true;
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    LinkLabelBase::mouseReleaseEvent(event);
    const bool click =
        event->button() == Qt::LeftButton && pressedInside_ && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) pressedInside_ = false;
    if (click) Click();
}

void LinkLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Not the base's handling, which takes the second press for a new one and so clicks again.
    if (event->button() == Qt::LeftButton) {
        pressedInside_ = false;
        RaiseEvent(onDblClick, this);
    }
    event->accept();
}

void LinkLabel::Click()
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
    RaiseEvent(onClick, this);
}

} // namespace pellora
