// The link label: its shadow, its colour under the pointer, its command line on click and its
// following of a linked control. Runs on Qt's offscreen platform; pointer entry and exit are sent
// to the label as the events a desktop would deliver.
#include "kit/link_label.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace pellora;

namespace {

void SendEnter(QWidget& widget)
{
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&widget, &event);
}

void SendLeave(QWidget& widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

void SendClick(QWidget& widget, QPoint press, QPoint release)
{
    QMouseEvent down(QEvent::MouseButtonPress, press, widget.mapToGlobal(press), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, release, widget.mapToGlobal(release), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(&widget, &up);
}

QColor PaletteText(const QWidget& widget)
{
    return widget.palette().color(QPalette::Active, QPalette::WindowText);
}

TEST(KitLabel, StartsWithItsRevisionAndDefaults)
{
    LinkLabel label;
    EXPECT_EQ(label.version.toStdString(), "r1.03/kit@pellora.example");
    EXPECT_EQ(label.LinkedTo(), nullptr);
    EXPECT_EQ(label.ColorMouse(), clBlue);
    EXPECT_TRUE(label.Shadow());
    EXPECT_EQ(label.ShadowOffset(), -2);
    EXPECT_TRUE(label.GotoUrl().isEmpty());
    EXPECT_EQ(label.FontColor(), clBlack);
    EXPECT_EQ(label.NormalFontColor(), clBlack);
    EXPECT_EQ(label.FontShadow().font, label.font());
    EXPECT_EQ(label.FontShadow().color, clGray);
    EXPECT_TRUE(label.Transparent());
    EXPECT_EQ(PaletteText(label), QColor(0, 0, 0));
    EXPECT_EQ(label.alignment(), Qt::AlignLeft | Qt::AlignTop);
}

TEST(KitColor, PlainColoursAreRedFirstAndSystemColoursComeFromThePalette)
{
    EXPECT_EQ(RGBColor(202, 255, 183), 0xB7FFCA);
    EXPECT_EQ(ColorToQColor(RGBColor(1, 2, 3), QPalette()), QColor(1, 2, 3));
    EXPECT_EQ(ColorToQColor(clBlue, QPalette()), QColor(0, 0, 255));
    EXPECT_EQ(clWindow, -16777211);

    QPalette palette;
    palette.setColor(QPalette::Window, QColor(10, 0, 0));
    palette.setColor(QPalette::WindowText, QColor(20, 0, 0));
    palette.setColor(QPalette::Base, QColor(30, 0, 0));
    EXPECT_EQ(ColorToQColor(clBtnFace, palette), QColor(10, 0, 0));
    EXPECT_EQ(ColorToQColor(clWindowText, palette), QColor(20, 0, 0));
    EXPECT_EQ(ColorToQColor(clWindow, palette), QColor(30, 0, 0));
}

// ---- Shadow -------------------------------------------------------------------------------------

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kGray = qRgb(128, 128, 128);

// A label whose caption and shadow are drawn without smoothing, so that every pixel is either the
// background, the caption's black or the shadow's grey.
std::unique_ptr<LinkLabel> CrispLabel(QWidget* parent, const QString& caption)
{
    auto label = std::make_unique<LinkLabel>(parent);
    QFont font("DejaVu Sans");
    font.setPixelSize(20);
    font.setStyleStrategy(QFont::NoAntialias);
    label->setFont(font);
    label->SetFontShadow({font, clGray});
    label->setText(caption);
    label->setGeometry(10, 10, 90, 60);
    return label;
}

QImage Render(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int CountPixels(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == colour;
    return count;
}

// Checks that the grey in `withShadow` is exactly the caption of `captionOnly` moved by `shift`
// pixels right and down, where the caption does not cover it, and that the caption is unchanged.
void ExpectShadowMovedBy(const QImage& withShadow, const QImage& captionOnly, int shift)
{
    ASSERT_EQ(withShadow.size(), captionOnly.size());
    const QRect bounds = captionOnly.rect();
    int shadowPixels = 0;
    for (int y = 0; y < bounds.height(); ++y) {
        for (int x = 0; x < bounds.width(); ++x) {
            const QRgb shown = withShadow.pixel(x, y);
            const bool caption = captionOnly.pixel(x, y) == kBlack;
            if (caption) {
                ASSERT_EQ(shown, kBlack) << "caption pixel " << x << "," << y;
                continue;
            }
            const QPoint source(x - shift, y - shift);
            const bool expected = bounds.contains(source) && captionOnly.pixel(source) == kBlack;
            ASSERT_EQ(shown == kGray, expected) << "pixel " << x << "," << y;
            if (!expected) {
                ASSERT_EQ(shown, captionOnly.pixel(x, y)) << "background " << x << "," << y;
            }
            shadowPixels += expected;
        }
    }
    if (shift != 0) {
        EXPECT_GT(shadowPixels, 20);
    }
}

TEST(KitLabel, ShadowIsTheCaptionMovedByMinusTheOffset)
{
    struct Case {
        QString caption;
        Qt::Alignment alignment;
        int offset;
        int width = 90;
    };
    const std::vector<Case> cases = {
        {"Pellora", Qt::AlignLeft, -2}, // 2 right and down
        {"Pellora", Qt::AlignLeft, 3}, // 3 left and up, partly clipped
        {"Pellora", Qt::AlignLeft, 0}, // exactly under the caption, hidden by it
        {"Pe", Qt::AlignRight, -2},       {"Pe", Qt::AlignHCenter, -2},
        {"A\tB", Qt::AlignLeft, -2, 190}, // tabs expanded alike
        {"P&ellora", Qt::AlignLeft, -2}, // "&" marks the next letter in both
        {"A&&B", Qt::AlignLeft, -2}, // "&&" shows one "&" in both
    };
    QWidget form;
    form.resize(200, 100);
    form.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString() + " offset " + std::to_string(c.offset));
        auto label = CrispLabel(&form, c.caption);
        label->setAlignment(c.alignment | Qt::AlignTop);
        label->SetShadowOffset(c.offset);
        label->resize(c.width, label->height());
        label->show();
        const QImage withShadow = Render(*label);
        label->SetShadow(false);
        const QImage captionOnly = Render(*label);
        ASSERT_GT(CountPixels(captionOnly, kBlack), 20);
        ExpectShadowMovedBy(withShadow, captionOnly, -c.offset);
        if (c.offset == 0) {
            EXPECT_EQ(withShadow, captionOnly);
        }
    }
}

TEST(KitLabel, ALabelThatIsNotTransparentCoversItsShadow)
{
    QWidget form;
    form.resize(200, 100);
    form.show();
    auto label = CrispLabel(&form, "Pellora");
    label->SetTransparent(false);
    label->SetColor(clWhite);
    label->show();
    const QImage withShadow = Render(*label);
    label->SetShadow(false);
    const QImage captionOnly = Render(*label);

    EXPECT_EQ(CountPixels(withShadow, kGray), 0);
    EXPECT_EQ(withShadow, captionOnly);
    EXPECT_EQ(withShadow.pixel(withShadow.width() - 1, withShadow.height() - 1), qRgb(255, 255, 255));
}

// ---- Pointer ------------------------------------------------------------------------------------

TEST(KitLabel, PointerOverTheLabelShowsColorMouseThenRaisesTheEvents)
{
    LinkLabel label;
    std::vector<std::pair<std::string, ColorValue>> seen;
    label.onMouseEnter = [&](QObject* sender) {
        EXPECT_EQ(sender, &label);
        seen.emplace_back("enter", label.FontColor());
    };
    label.onMouseLeave = [&](QObject* sender) {
        EXPECT_EQ(sender, &label);
        seen.emplace_back("leave", label.FontColor());
    };

    SendEnter(label);
    EXPECT_EQ(label.FontColor(), clBlue);
    EXPECT_EQ(PaletteText(label), QColor(0, 0, 255));
    SendLeave(label);
    EXPECT_EQ(label.FontColor(), clBlack);
    EXPECT_EQ(PaletteText(label), QColor(0, 0, 0));
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, ColorValue>>{{"enter", clBlue}, {"leave", clBlack}}));
}

// The colour to restore is taken only on an entry that changes the colour.
TEST(KitLabel, NormalFontColorIsRememberedOnlyOnAnEntryThatChangesTheColour)
{
    LinkLabel label;
    // Set to ColorMouse after creation: entering changes and remembers nothing; leaving restores
    // the colour remembered at creation.
    label.SetFontColor(clBlue);
    SendEnter(label);
    EXPECT_EQ(label.FontColor(), clBlue);
    EXPECT_EQ(label.NormalFontColor(), clBlack);
    SendLeave(label);
    EXPECT_EQ(label.FontColor(), clBlack);

    // A red font is remembered by the next entry and restored on leaving.
    label.SetFontColor(clRed);
    SendEnter(label);
    EXPECT_EQ(label.NormalFontColor(), clRed);
    SendLeave(label);
    EXPECT_EQ(label.FontColor(), clRed);

    // Set to ColorMouse again: the remembered colour is now red.
    label.SetFontColor(clBlue);
    SendEnter(label);
    SendLeave(label);
    EXPECT_EQ(label.FontColor(), clRed);

    // A colour set after the last entry is replaced on leaving by the remembered one.
    label.SetFontColor(clGreen);
    SendLeave(label);
    EXPECT_EQ(label.FontColor(), clRed);
}

TEST(KitLabel, TheLabelRaisesItsOwnPointerEventsNotTheBaseOnes)
{
    LinkLabelBase plain;
    int plainEnters = 0, plainLeaves = 0;
    plain.onMouseEnter = [&](QObject* sender) { plainEnters += sender == &plain; };
    plain.onMouseLeave = [&](QObject* sender) { plainLeaves += sender == &plain; };
    SendEnter(plain);
    SendLeave(plain);
    EXPECT_EQ(plainEnters, 1);
    EXPECT_EQ(plainLeaves, 1);

    LinkLabel label;
    int baseEvents = 0;
    LinkLabelBase& base = label;
    base.onMouseEnter = [&](QObject*) { ++baseEvents; };
    base.onMouseLeave = [&](QObject*) { ++baseEvents; };
    SendEnter(label);
    SendLeave(label);
    EXPECT_EQ(baseEvents, 0);
}

// The same through Qt's own pointer dispatch: moves over the form's window become entry and exit.
TEST(KitLabel, PointerMovesOnTheWindowChangeTheColour)
{
    QWidget form;
    form.resize(200, 100);
    auto* label = new LinkLabel(&form);
    label->setText("Pellora");
    label->setGeometry(20, 20, 80, 20);
    int enters = 0, leaves = 0;
    label->onMouseEnter = [&](QObject*) { ++enters; };
    label->onMouseLeave = [&](QObject*) { ++leaves; };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    const auto waitUntil = [](auto condition) {
        for (int i = 0; i < 200 && !condition(); ++i) QTest::qWait(10);
        return condition();
    };
    QTest::mouseMove(&form, QPoint(150, 80));
    QTest::mouseMove(&form, QPoint(30, 25));
    EXPECT_TRUE(waitUntil([&] { return label->FontColor() == clBlue; }));
    QTest::mouseMove(&form, QPoint(150, 80));
    EXPECT_TRUE(waitUntil([&] { return label->FontColor() == clBlack; }));
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 1);
}

// ---- Click --------------------------------------------------------------------------------------

bool WaitForFile(const std::filesystem::path& file)
{
    for (int i = 0; i < 100 && !std::filesystem::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::filesystem::exists(file);
}

TEST(KitLabel, ClickRunsGotoUrlWithoutAShellThenRaisesOnClick)
{
    TempFolder temp;
    // A shell would end the command at ";" and replace $HOME.
    const std::filesystem::path made = temp / "made by;label $HOME";
    LinkLabel label;
    label.resize(60, 20);
    int clicks = 0;
    label.onClick = [&](QObject* sender) { clicks += sender == &label; };

    label.SetGotoUrl(QString::fromStdString("touch \"" + made.string() + "\""));
    SendClick(label, {5, 5}, {5, 5});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(WaitForFile(made));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), std::filesystem::directory_iterator()),
              1);

    // Released outside the label: no click.
    SendClick(label, {5, 5}, {200, 5});
    EXPECT_EQ(clicks, 1);

    // A program that does not exist is ignored; an empty command only raises onClick.
    label.SetGotoUrl("/nonexistent/program --flag");
    SendClick(label, {5, 5}, {5, 5});
    label.SetGotoUrl("");
    SendClick(label, {5, 5}, {5, 5});
    EXPECT_EQ(clicks, 3);
}

TEST(KitLabel, ADoubleClickIsOneClickAndOneDoubleClick)
{
    TempFolder temp;
    const std::filesystem::path log = temp / "runs";
    LinkLabel label;
    label.resize(60, 20);
    std::vector<std::string> events;
    label.onClick = [&](QObject*) { events.push_back("click"); };
    label.onDblClick = [&](QObject* sender) { events.push_back(sender == &label ? "dblclick" : "?"); };
    // Each run of the command adds one line to the file.
    label.SetGotoUrl(QString::fromStdString("sh -c \"echo run >> '" + log.string() + "'\""));

    // What a widget receives of a double click: the second press arrives as the double click.
    SendClick(label, {5, 5}, {5, 5});
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(5, 5), label.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&label, &second);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), label.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&label, &release);
    EXPECT_EQ(events, (std::vector<std::string>{"click", "dblclick"}));
    ASSERT_TRUE(WaitForFile(log));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a second run would have written by now
    EXPECT_EQ(ReadBytes(log), "run\n");

    // A single click after it is a click again.
    label.SetGotoUrl("");
    SendClick(label, {5, 5}, {5, 5});
    EXPECT_EQ(events.back(), "click");
}

// ---- Link ---------------------------------------------------------------------------------------

class KitLabelLinkTest : public ::testing::Test {
protected:
    KitLabelLinkTest()
    {
        form_.resize(400, 300);
        control_ = new QLineEdit(&form_);
        control_->setGeometry(80, 8, 80, 22);
        label_ = new LinkLabel(&form_);
        label_->setText("Service Port:");
        label_->setGeometry(8, 8, 66, 13);
    }

    QWidget form_;
    QPointer<QLineEdit> control_;
    QPointer<LinkLabel> label_;
};

TEST_F(KitLabelLinkTest, FollowsMovesAndSizeChangesAtTheKeptDistance)
{
    form_.show();
    label_->SetLinkedTo(control_);
    EXPECT_EQ(label_->LinkedTo(), control_.data());
    EXPECT_EQ(label_->LinkOffsetX(), -72);
    EXPECT_EQ(label_->LinkOffsetY(), 0);
    EXPECT_EQ(label_->pos(), QPoint(8, 8)) << "linking does not move the label";

    control_->move(150, 40);
    EXPECT_EQ(label_->geometry(), QRect(78, 40, 66, 13));
    control_->setGeometry(20, 100, 200, 50);
    EXPECT_EQ(label_->geometry(), QRect(-52, 100, 66, 13)) << "own size kept";
    control_->resize(10, 10);
    EXPECT_EQ(label_->geometry(), QRect(-52, 100, 66, 13));
    EXPECT_EQ(label_->LinkOffsetX(), -72);
    EXPECT_EQ(label_->LinkOffsetY(), 0);
}

TEST_F(KitLabelLinkTest, MovedByHandKeepsTheNewDistance)
{
    form_.show();
    label_->SetLinkedTo(control_);
    label_->move(30, 50);
    EXPECT_EQ(label_->LinkOffsetX(), -50);
    EXPECT_EQ(label_->LinkOffsetY(), 42);
    label_->resize(100, 20);
    EXPECT_EQ(label_->LinkOffsetX(), -50);

    control_->move(200, 100);
    EXPECT_EQ(label_->pos(), QPoint(150, 142));
}

TEST_F(KitLabelLinkTest, FollowsMovesMadeBeforeTheFormIsShown)
{
    label_->SetLinkedTo(control_);
    control_->move(100, 60);
    // Shown after the label: the label hears of its own position before it hears of the move.
    control_->raise();
    form_.show();
    EXPECT_EQ(label_->pos(), QPoint(28, 60));
    EXPECT_EQ(label_->LinkOffsetX(), -72);
}

TEST_F(KitLabelLinkTest, TakesOverTheEnabledStateOfTheControl)
{
    form_.show();
    label_->SetLinkedTo(control_);
    control_->setEnabled(false);
    EXPECT_FALSE(label_->isEnabled());
    control_->setEnabled(true);
    EXPECT_TRUE(label_->isEnabled());
}

TEST_F(KitLabelLinkTest, RelinkingLetsGoOfThePreviousControl)
{
    form_.show();
    auto* other = new QLineEdit(&form_);
    other->setGeometry(100, 100, 50, 20);
    label_->SetLinkedTo(control_);
    label_->SetLinkedTo(other);
    EXPECT_EQ(label_->LinkOffsetX(), -92);
    EXPECT_EQ(label_->LinkOffsetY(), -92);

    control_->move(300, 200);
    control_->setEnabled(false);
    EXPECT_EQ(label_->pos(), QPoint(8, 8));
    EXPECT_TRUE(label_->isEnabled());

    label_->SetLinkedTo(nullptr);
    other->move(0, 0);
    EXPECT_EQ(label_->pos(), QPoint(8, 8));
}

TEST_F(KitLabelLinkTest, DestroyedControlLeavesTheLabelUnlinkedWhereItIs)
{
    form_.show();
    label_->SetLinkedTo(control_);
    control_->move(100, 20);
    delete control_;
    EXPECT_EQ(label_->LinkedTo(), nullptr);
    EXPECT_EQ(label_->pos(), QPoint(28, 20));
    label_->move(5, 5); // no distance to take any more
    EXPECT_EQ(label_->pos(), QPoint(5, 5));
}

TEST_F(KitLabelLinkTest, DestroyedLabelLeavesTheControlWorking)
{
    form_.show();
    label_->SetLinkedTo(control_);
    delete label_;
    control_->move(120, 30);
    control_->resize(90, 25);
    control_->setEnabled(false);
    control_->setEnabled(true);
    control_->setText("8080");
    EXPECT_EQ(control_->geometry(), QRect(120, 30, 90, 25));
    EXPECT_EQ(control_->text(), "8080");
}

} // namespace
