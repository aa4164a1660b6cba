// The numeric edit field as a user meets it: a real Qt widget on a real form, typed into with key
// events, focused and left, entered and left by the pointer (offscreen platform).
#include "kit/decimal_separator.h"
#include "kit/edit_field.h"
#include "kit/edit_field_base.h"

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace pellora;

namespace {

// Each test gets a form whose decimal separator is a point, so the expected texts below can spell
// decimals with '.'. Fields made by MakeField have the form as owner, and most tests leave them to
// it. TearDown restores the process setting, so a test that switches to a comma does not leak into
// the next one.
class EditFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDecimalSeparator('.');
        form_ = std::make_unique<QWidget>();
        // 300 by 200 leaves room for the spots the tests use: a field at (10, 10) or (20, 20), a
        // second editor at (10, 100) and pointer moves to (200, 60) that land outside every field.
        form_->resize(300, 200);
    }
    void TearDown() override { ResetDecimalSeparator(); }

    // The form is the owner. Loop tests delete each field themselves, so that fields from earlier
    // cases do not pile up on the form between cases.
    EditField* MakeField() { return new EditField(form_.get()); }

    // Shows the form and makes it the active window, so that focus changes send focus events.
    void ActivateForm()
    {
        // Without an active window, setFocus sends no focus events, and the colour and font
        // switches and onEnter/onExit under test would never happen.
        form_->show();
        QApplication::setActiveWindow(form_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    }

    // Processes events until the condition holds, for at most two seconds.
    template <typename Condition>
    static bool WaitUntil(Condition condition)
    {
        // 200 rounds of 10 ms come to the two seconds. The condition is checked once more after
        // the loop, so it also counts if it turns true during the last wait.
        for (int i = 0; i < 200 && !condition(); ++i) QTest::qWait(10);
        return condition();
    }

    static std::string TextOf(const EditField* field) { return field->Text().toStdString(); }
    // The key goes to the inner editor, not to the field, because that is where typed keys arrive.
    // Return is the key that makes the field normalise its text.
    static void PressEnter(EditField* field) { QTest::keyClick(field->Editor(), Qt::Key_Return); }
    static void PointerEnters(QWidget* widget)
    {
        // The enter and leave events are built by hand and sent straight to the widget. They
        // bypass Qt's hover tracking, so each step happens at once and in a known order. Real
        // pointer dispatch is covered by PointerMovesOverTheInnerEditorReachTheField.
        QEnterEvent event(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
        QApplication::sendEvent(widget, &event);
    }
    static void PointerLeaves(QWidget* widget)
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(widget, &event);
    }

    std::unique_ptr<QWidget> form_;
};

TEST_F(EditFieldTest, CreationGivesTheDefaultValues)
{
    // The font goes on the form before the field is made, because the field takes its normal font
    // from its owner at creation. The check of NormalFont().font against formFont depends on this
    // order.
    QFont formFont("Sans", 13);
    form_->setFont(formFont);
    EditField* field = MakeField();

    EXPECT_TRUE(field->version.startsWith("r1.11/")) << field->version.toStdString();
    EXPECT_GT(field->version.size(), 6);
    EXPECT_EQ(field->EditMode(), mTextEdit);
    EXPECT_EQ(field->Decimals(), 2);
    EXPECT_FALSE(field->Wordwrap());
    EXPECT_EQ(field->Alignment(), EditField::taLeftJustify);
    EXPECT_FALSE(field->Multiline());
    EXPECT_EQ(field->ColorIn(), RGBColor(202, 255, 202));
    EXPECT_EQ(field->ColorOut(), clWhite);
    EXPECT_EQ(field->ColorMouse(), RGBColor(255, 255, 183));
    EXPECT_FALSE(field->ValueRange());
    EXPECT_EQ(field->ValueMin(), 0.0);
    EXPECT_EQ(field->ValueMax(), 0.0);
    EXPECT_EQ(field->Color(), clWhite);
    EXPECT_FALSE(field->MouseInside());
    EXPECT_EQ(field->NormalFont().font, formFont);
    EXPECT_EQ(field->NormalFont().color, clWindowText);
    EXPECT_EQ(field->FontEditing(), field->NormalFont());
    EXPECT_EQ(field->FontMouseOver(), field->NormalFont());
    EXPECT_EQ(field->size(), QSize(80, 22));
    EXPECT_EQ(field->Text(), "");
    EXPECT_TRUE(qobject_cast<QLineEdit*>(field->Editor()));
    EXPECT_EQ(field->Editor()->palette().color(QPalette::Base), QColor(255, 255, 255));
}

TEST_F(EditFieldTest, CreationNeedsAFormAsOwner)
{
    // The form is checked before anything is attached. The panel's children are empty after the
    // refused construction, so a failed creation leaves no half-made widget behind.
    EXPECT_THROW(EditField(nullptr), std::invalid_argument);
    QWidget* panel = new QWidget(form_.get());
    // Braces make this a temporary. With parentheses, `EditField(panel);` would parse as a
    // declaration of a new variable named panel, and nothing would be constructed from the panel.
    EXPECT_THROW(EditField{panel}, std::invalid_argument);
    EXPECT_TRUE(panel->children().isEmpty());

    // A form owns it; a panel on the form may hold it.
    EditField* field = new EditField(form_.get(), panel);
    EXPECT_EQ(field->parentWidget(), panel);
}

TEST_F(EditFieldTest, LoadedTakesTheFieldsOwnFontAsNormalFont)
{
    EditField* field = MakeField();
    const FontWithColor own{QFont("Serif", 9), clRed};
    // SetFont changes the field's own font, but NormalFont keeps what it took at creation until
    // Loaded copies the current font into it.
    field->SetFont(own);
    EXPECT_NE(field->NormalFont(), own);
    field->Loaded();
    EXPECT_EQ(field->NormalFont(), own);
}

// One row per case: the settings, the text set, and the text expected after Enter.
struct NormalizeCase {
    EditFieldMode mode;
    bool range;
    double min;
    double max;
    int32_t decimals;
    const char* text;
    const char* expected;
};

const std::string kFourteenZeros(14, '0');

const NormalizeCase kNormalizeCases[] = {
    // Integers: cut before the first character outside the set; sign texts are no numbers only
    // when they must be parsed for a range.
    {mNumEdit, false, 0, 0, 2, "12a34", "12"},
    {mNumEdit, false, 0, 0, 2, "", "0"},
    {mNumEdit, false, 0, 0, 2, "1-2", "1-2"},
    {mNumEdit, false, 0, 0, 2, "+", "+"},
    {mNumEdit, false, 0, 0, 2, "007", "007"},
    {mNumEdit, false, 0, 0, 2, "7.5", "7"},
    {mNumEdit, true, 0, 100, 2, "1-2", "0"},
    {mNumEdit, true, 0, 100, 2, "+", "0"},
    {mNumEdit, true, 0, 100, 2, "150", "100"},
    {mNumEdit, true, 0, 100, 2, "-5", "0"},
    {mNumEdit, true, 0, 100, 2, "+42", "+42"},
    {mNumEdit, true, 0, 100, 2, "12345678901", "0"},
    {mNumEdit, true, 0, 10.5, 2, "15", "10"},
    {mNumEdit, true, 0, 11.5, 2, "15", "12"},
    {mNumEdit, true, -20, 20, 2, "-25", "-20"},
    {mNumEdit, true, 0, 0, 2, "42", "0"},
    {mNumEdit, true, 0, 0, 2, "-3", "0"},
    // Decimal numbers with two decimals.
    {mFloatEdit, false, 0, 0, 2, "3.14159", "3.14"},
    {mFloatEdit, false, 0, 0, 2, "2.999", "3.00"},
    {mFloatEdit, false, 0, 0, 2, "0.125", "0.13"},
    {mFloatEdit, false, 0, 0, 2, "-0.125", "-0.13"},
    {mFloatEdit, false, 0, 0, 2, ".", "0.00"},
    // Only a lone separator is read as "0."; a text that merely starts with one keeps its digits.
    {mFloatEdit, false, 0, 0, 2, ".5", "0.50"},
    {mFloatEdit, false, 0, 0, 2, ".x", "0.00"},
    {mFloatEdit, false, 0, 0, 2, "1.2.3", "0.00"},
    {mFloatEdit, false, 0, 0, 2, "abc", "0.00"},
    {mFloatEdit, false, 0, 0, 2, "12a.5", "12.00"},
    {mFloatEdit, false, 0, 0, 2, "-", "0.00"},
    // No fixed format with 0 (or fewer) decimals.
    {mFloatEdit, false, 0, 0, 0, ".", "0."},
    {mFloatEdit, false, 0, 0, 0, ".5", ".5"},
    {mFloatEdit, false, 0, 0, 0, ".x", "."},
    {mFloatEdit, false, 0, 0, 0, "1.2.3", "0"},
    {mFloatEdit, false, 0, 0, 0, "1.5x.3", "0"},
    {mFloatEdit, false, 0, 0, 0, "1.5x3", "1.5"},
    {mFloatEdit, false, 0, 0, 0, "abc", ""},
    {mFloatEdit, false, 0, 0, -1, "3.14159", "3.14159"},
    {mFloatEdit, true, 0, 2.5, 0, "7", "2.5"},
    {mFloatEdit, true, 0, 2.5, 0, "-1", "0"},
    {mFloatEdit, true, 0, 2.5, 0, "1.5", "1.5"},
    {mFloatEdit, true, 0, 2.5, 0, ".25", ".25"},
    {mFloatEdit, true, 0, 2.5, 2, "7", "2.50"},
    {mFloatEdit, true, 0, 2.5, 0, "1.5\r", "0"},
    // Hexadecimal numbers: bounds in upper case with leading zeros, four bits per digit.
    {mHexEdit, false, 0, 0, 2, "1fz9", "1f"},
    {mHexEdit, false, 0, 0, 2, "-1", ""},
    {mHexEdit, true, 0, 255, 2, "1FF", "00000000000000FF"},
    {mHexEdit, true, 0, 255, 2, "ff", "ff"},
    {mHexEdit, true, 0, 255, 2, "00000000000000FF", "00000000000000FF"},
    {mHexEdit, true, 0, 15, 2, "FF", "F"},
    {mHexEdit, true, 0, 255, 2, "FFFFFFFF", "0"},
    {mHexEdit, true, 0, 255, 2, "123456789", "0"},
    {mHexEdit, true, 0, 255, 2, "x1", "0"},
    // Free text is never touched.
    {mTextEdit, false, 0, 0, 2, "12a34", "12a34"},
    {mTextEdit, true, 0, 100, 2, "abc", "abc"},
};

TEST_F(EditFieldTest, EnterNormalisesTheTextPerModeRangeAndDecimals)
{
    // Setup order matters. The maximum goes first, because a minimum is only taken below the
    // current maximum; the ASSERTs stop a case whose bounds were not taken. The case's text is set
    // after the other setters, so only the Enter normalises it.
    for (const NormalizeCase& c : kNormalizeCases) {
        EditField* field = MakeField();
        field->SetValueMax(c.max);
        field->SetValueMin(c.min);
        ASSERT_EQ(field->ValueMin(), c.min);
        ASSERT_EQ(field->ValueMax(), c.max);
        field->SetValueRange(c.range);
        field->SetDecimals(c.decimals);
        field->SetEditMode(c.mode);
        field->SetText(c.text);
        PressEnter(field);
        EXPECT_EQ(TextOf(field), c.expected) << "mode " << int(c.mode) << (c.range ? " range " : " ") << c.min << ".."
                                             << c.max << " decimals " << c.decimals << " text '" << c.text << "'";
        delete field;
    }
}

TEST_F(EditFieldTest, ATextStartingOutsideTheSetEmptiesTheFieldAndTheNextNormalisationGivesZero)
{
    EditField* field = MakeField();
    field->SetEditMode(mNumEdit);
    // "a12" is cut before its first character, 'a', which leaves nothing. The second Enter then
    // treats the empty text the way the table's "" row does and gives "0".
    field->SetText("a12");
    PressEnter(field);
    EXPECT_EQ(TextOf(field), "");
    PressEnter(field);
    EXPECT_EQ(TextOf(field), "0");
}

TEST_F(EditFieldTest, TheDecimalSeparatorComesFromTheProcessSetting)
{
    // The separator is set before the field is made. With ',' active the point is outside the set:
    // "3.5" is cut to "3" and shown as "3,00", and typing "1.5,25" drops the point, leaving
    // "15,25".
    SetDecimalSeparator(',');
    EditField* field = MakeField();
    field->SetEditMode(mFloatEdit);
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"3,14159", "3,14"}, {"3.5", "3,00"}, {",", "0,00"}, {",5", "0,50"}, {"1,2,3", "0,00"},
    };
    for (const auto& c : cases) {
        field->SetText(c.text);
        PressEnter(field);
        EXPECT_EQ(TextOf(field), c.expected) << c.text;
    }
    field->SetText("");
    QTest::keyClicks(field->Editor(), "1.5,25");
    EXPECT_EQ(TextOf(field), "15,25");
}

TEST_F(EditFieldTest, SettersNormaliseButCreationTextAndRangeSwitchDoNot)
{
    EditField* field = MakeField();
    // SetText stores the text as given. Only the later setters normalise, so the text mode keeps
    // "12a34" until SetEditMode(mNumEdit) cuts it to "12".
    field->SetText("12a34");
    EXPECT_EQ(TextOf(field), "12a34");
    field->SetEditMode(mNumEdit);
    EXPECT_EQ(TextOf(field), "12");

    field->SetText("150");
    // Switching the range on does not clamp "150". The clamp only comes with SetValueMax(100),
    // which changes a bound.
    field->SetValueRange(true);
    EXPECT_EQ(TextOf(field), "150");
    field->SetValueMax(100);
    EXPECT_EQ(TextOf(field), "100");

    field->SetText("-5");
    field->SetValueMin(1);
    EXPECT_EQ(TextOf(field), "1");

    // Values not taken, and values equal to the current ones, do not normalise.
    field->SetText("-5");
    // 1 equals the current minimum, 200 lies above the maximum 100, 0.5 lies below the minimum 1,
    // and 100 equals the current maximum. None of the four is a change that is taken, so "-5"
    // stays.
    field->SetValueMin(1);
    field->SetValueMin(200);
    field->SetValueMax(0.5);
    field->SetValueMax(100);
    EXPECT_EQ(TextOf(field), "-5");
    EXPECT_EQ(field->ValueMin(), 1.0);
    EXPECT_EQ(field->ValueMax(), 100.0);

    field->SetEditMode(mFloatEdit);
    field->SetText("50.5");
    // 2 is already the decimals count, so "50.5" keeps its single decimal. Changing to 3
    // normalises and pads it to "50.500".
    field->SetDecimals(2);
    EXPECT_EQ(TextOf(field), "50.5");
    field->SetDecimals(3);
    EXPECT_EQ(TextOf(field), "50.500");
}

// A bound equal to the other is refused as well as one past it: min 5 against max 5 and min 10
// against max 10 are both rejected. The minimum must stay strictly below the maximum.
TEST_F(EditFieldTest, RangeBoundsAreTakenOnlyInAnOrderThatKeepsMinimumBelowMaximum)
{
    EditField* field = MakeField();
    field->SetValueMin(5);
    EXPECT_EQ(field->ValueMin(), 0.0); // not below the maximum 0
    field->SetValueMax(10);
    field->SetValueMin(5);
    EXPECT_EQ(field->ValueMin(), 5.0);
    EXPECT_EQ(field->ValueMax(), 10.0);
    field->SetValueMax(5);
    EXPECT_EQ(field->ValueMax(), 10.0); // not above the minimum 5
    field->SetValueMin(10);
    EXPECT_EQ(field->ValueMin(), 5.0);
    field->SetValueMin(-3);
    EXPECT_EQ(field->ValueMin(), -3.0);
}

TEST_F(EditFieldTest, ChangeEventOnlyWhenNormalisationChangesTheText)
{
    EditField* field = MakeField();
    field->SetEditMode(mNumEdit);
    int changes = 0;
    // The handler is assigned after SetEditMode, so any normalisation that call makes is not
    // counted.
    field->onChange = [&](QObject* sender) {
        EXPECT_EQ(sender, field);
        ++changes;
    };
    field->SetText("12");
    EXPECT_EQ(changes, 1);
    // Setting "12" again and pressing Enter on a valid "12" both leave the text as it was, so
    // neither adds to the count, which stays 1.
    field->SetText("12");
    PressEnter(field);
    // The field keeps only what comes before a NUL.
    field->SetText(QString("12") + QChar(0) + "x");
    EXPECT_EQ(TextOf(field), "12");
    EXPECT_EQ(changes, 1);
    // SetText raises the second change ("12" to "12x"), and Enter's cut back to "12" raises the
    // third.
    field->SetText("12x");
    PressEnter(field);
    EXPECT_EQ(changes, 3);
}

TEST_F(EditFieldTest, TypingDropsCharactersOutsideTheModeAndTheKeyEventSeesZero)
{
    EditField* field = MakeField();
    field->SetEditMode(mNumEdit);
    field->SetText("");
    std::vector<int> seen;
    // Each typed key is reported before filtering. A key outside the mode's set reaches the
    // handler as 0, as 'a' and '.' do in the number mode.
    field->onKeyPress = [&](QObject* sender, char& key) {
        EXPECT_EQ(sender, field);
        seen.push_back(key);
    };
    QTest::keyClicks(field->Editor(), "1a2-+.");
    EXPECT_EQ(TextOf(field), "12-+");
    EXPECT_EQ(seen, (std::vector<int>{'1', 0, '2', '-', '+', 0}));

    seen.clear();
    // Backspace and Return show up as their control codes 8 and 13. SetText raises no key event,
    // which is why the vector ends up as exactly {8, 13}.
    QTest::keyClick(field->Editor(), Qt::Key_Backspace);
    EXPECT_EQ(TextOf(field), "12-");
    field->SetText("12a34");
    PressEnter(field);
    EXPECT_EQ(TextOf(field), "12");
    EXPECT_EQ(seen, (std::vector<int>{8, 13}));

    // Keys that type no character (cursor movement, Delete) always reach the editor.
    QTest::keyClick(field->Editor(), Qt::Key_Home);
    QTest::keyClick(field->Editor(), Qt::Key_Delete);
    QTest::keyClick(field->Editor(), '7');
    EXPECT_EQ(TextOf(field), "72");
}

TEST_F(EditFieldTest, TypingPerModeAndControlKeysDroppedOnlyWhenFiltered)
{
    const struct {
        EditFieldMode mode;
        const char* typed;
        const char* expected;
    } cases[] = {
        {mNumEdit, "-12e3", "-123"},
        {mFloatEdit, "-1.5e3", "-1.53"},
        {mHexEdit, "1fz9G+A", "1f9A"},
        {mTextEdit, "a b!", "a b!"},
    };
    for (const auto& c : cases) {
        EditField* field = MakeField();
        field->SetEditMode(c.mode);
        field->SetText("");
        QTest::keyClicks(field->Editor(), c.typed);
        EXPECT_EQ(TextOf(field), c.expected) << c.typed;
        delete field;
    }

    QApplication::clipboard()->setText("99");
    for (const EditFieldMode mode : {mNumEdit, mFloatEdit, mHexEdit, mTextEdit}) {
        EditField* field = MakeField();
        field->SetEditMode(mode);
        field->SetText("1");
        std::vector<int> seen;
        field->onKeyPress = [&](QObject*, char& key) { seen.push_back(key); };
        // Ctrl+V arrives as control code 22. The filtering modes report it as 0 and block the
        // paste, while text mode passes 22 on and pastes "99" after the "1".
        QTest::keyClick(field->Editor(), Qt::Key_V, Qt::ControlModifier);
        const bool filtered = mode != mTextEdit;
        EXPECT_EQ(TextOf(field), filtered ? "1" : "199") << int(mode);
        EXPECT_EQ(seen, std::vector<int>{filtered ? 0 : 22}) << int(mode);
        delete field;
    }
}

TEST_F(EditFieldTest, AKeyChangedByTheKeyEventIsTypedInstead)
{
    EditField* field = MakeField();
    // The handler may rewrite the key: 'a' is typed as 'b', and setting the key to 0 drops 'x',
    // leaving "bc". The field is in its default text mode, so no mode filter is involved.
    field->onKeyPress = [](QObject*, char& key) {
        if (key == 'a') key = 'b';
        if (key == 'x') key = 0;
    };
    QTest::keyClicks(field->Editor(), "axc");
    EXPECT_EQ(TextOf(field), "bc");
}

TEST_F(EditFieldTest, LookFollowsFocusAndPointerStepByStep)
{
    QLineEdit* other = new QLineEdit(form_.get());
    other->move(10, 100);
    EditField* field = MakeField();
    field->move(10, 10);
    field->SetEditMode(mNumEdit);
    field->SetColorIn(clLime);
    field->SetColorOut(RGBColor(250, 250, 250));
    field->SetColorMouse(clYellow);
    FontWithColor editing = field->NormalFont();
    editing.font.setBold(true);
    editing.color = clBlue;
    FontWithColor over = field->NormalFont();
    over.font.setItalic(true);
    over.color = clRed;
    field->SetFontEditing(editing);
    field->SetFontMouseOver(over);
    // Setting the editing and mouse-over fonts does not touch NormalFont, so this copy is still
    // the font shown at rest.
    const FontWithColor normal = field->NormalFont();

    std::vector<std::string> log;
    field->onEnter = [&](QObject* sender) { log.push_back(sender == field ? "enter" : "enter?"); };
    field->onExit = [&](QObject* sender) { log.push_back(sender == field ? "exit" : "exit?"); };
    field->onMouseEnter = [&](QObject* sender) {
        log.push_back(sender == field && field->MouseInside() ? "mouse in" : "mouse in?");
    };
    field->onMouseLeave = [&](QObject* sender) {
        log.push_back(sender == field && !field->MouseInside() ? "mouse out" : "mouse out?");
    };
    // On losing the focus the text is normalised after the background and before the font change.
    field->onChange = [&](QObject*) {
        // SetText while the field is focused also raises onChange. This guard keeps only the
        // normalisation that happens on focus loss.
        if (field->Focused()) return;
        log.push_back(field->Color() == RGBColor(250, 250, 250) && field->Font() == editing ? "normalised"
                                                                                            : "normalised?");
    };
    ActivateForm();
    // Focus starts on the other editor, so the later setFocus on the field is a real focus gain
    // that raises onEnter.
    other->setFocus();
    ASSERT_TRUE(other->hasFocus());

    // Checks both the look the field reports and what its inner editor actually paints, meaning
    // the palette base, text colour and font.
    const auto expectLook = [&](const char* step, ColorValue color, const FontWithColor& font) {
        EXPECT_EQ(field->Color(), color) << step;
        EXPECT_EQ(field->Font(), font) << step;
        EXPECT_EQ(field->Editor()->palette().color(QPalette::Base), ColorToQColor(color, field->palette())) << step;
        EXPECT_EQ(field->Editor()->palette().color(QPalette::Text), ColorToQColor(font.color, field->palette()))
            << step;
        EXPECT_EQ(field->Editor()->font(), font.font) << step;
    };

    PointerEnters(field);
    expectLook("pointer enters, unfocused", clYellow, over);
    PointerLeaves(field);
    expectLook("pointer leaves, unfocused", RGBColor(250, 250, 250), normal);

    field->setFocus();
    EXPECT_TRUE(field->Focused());
    expectLook("focus gained", clLime, editing);
    PointerEnters(field);
    // While focused, the pointer keeps ColorIn but shows the normal font, and leaving brings the
    // editing font back.
    expectLook("pointer enters, focused", clLime, normal);
    PointerLeaves(field);
    expectLook("pointer leaves, focused", clLime, editing);

    // The text is set while focused, so only the focus loss normalises "12a34" to "12".
    field->SetText("12a34");
    other->setFocus();
    EXPECT_FALSE(field->Focused());
    expectLook("focus lost", RGBColor(250, 250, 250), normal);
    EXPECT_EQ(TextOf(field), "12");

    // Losing the focus always shows ColorOut, even with the pointer still over the field.
    field->setFocus();
    PointerEnters(field);
    other->setFocus();
    EXPECT_TRUE(field->MouseInside());
    expectLook("focus lost with the pointer over the field", RGBColor(250, 250, 250), normal);
    PointerLeaves(field);

    // The second "enter" is not followed by "mouse in" until after it, and "normalised" comes
    // before "exit". The final "mouse out" comes from the PointerLeaves after focus was already
    // lost.
    EXPECT_EQ(log, (std::vector<std::string>{"mouse in", "mouse out", "enter", "mouse in", "mouse out", "normalised",
                                             "exit", "enter", "mouse in", "exit", "mouse out"}));
}

TEST_F(EditFieldTest, NewColoursAndFontsShowOnlyAtTheNextFocusOrPointerChange)
{
    QLineEdit* other = new QLineEdit(form_.get());
    other->move(10, 100);
    EditField* field = MakeField();
    ActivateForm();
    field->setFocus();
    ASSERT_TRUE(field->Focused());
    // 202, 255, 202 is the default ColorIn, so it shows that focus was gained.
    EXPECT_EQ(field->Color(), RGBColor(202, 255, 202));

    FontWithColor editing = field->FontEditing();
    editing.font.setBold(true);
    field->SetColorIn(clLime);
    field->SetFontEditing(editing);
    // Changing ColorIn and FontEditing while focused leaves the current look as it was.
    EXPECT_EQ(field->Color(), RGBColor(202, 255, 202));
    EXPECT_NE(field->Font(), editing);

    // Losing and regaining focus is the next change, and it applies the new colour and font.
    other->setFocus();
    field->setFocus();
    EXPECT_EQ(field->Color(), clLime);
    EXPECT_EQ(field->Font(), editing);
}

TEST_F(EditFieldTest, TextModeIsLeftAloneOnEnterAndFocusLoss)
{
    QLineEdit* other = new QLineEdit(form_.get());
    other->move(10, 100);
    EditField* field = MakeField();
    // A range of 0..10 is on, but text mode ignores it. Neither Enter nor the focus loss touches
    // the text, not even its trailing space.
    field->SetValueMax(10);
    field->SetValueRange(true);
    ActivateForm();
    field->setFocus();
    field->SetText("12a34 ");
    PressEnter(field);
    other->setFocus();
    EXPECT_EQ(TextOf(field), "12a34 ");
}

TEST_F(EditFieldTest, StyleChangesShowAtOnceAndKeepTextFocusAndEvents)
{
    QLineEdit* other = new QLineEdit(form_.get());
    other->move(10, 100);
    EditField* field = MakeField();
    field->SetEditMode(mNumEdit);
    field->SetText("12345");
    ActivateForm();
    field->setFocus();
    int enters = 0;
    int exits = 0;
    field->onEnter = [&](QObject*) { ++enters; };
    field->onExit = [&](QObject*) { ++exits; };

    // Changing the alignment rebuilds the inner editor. The checks confirm the new editor kept the
    // text, the focus and the focused background.
    field->SetAlignment(EditField::taRightJustify);
    auto* line = qobject_cast<QLineEdit*>(field->Editor());
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->alignment() & Qt::AlignRight);
    EXPECT_EQ(field->WindowStyle(), EditField::ES_RIGHT | EditField::ES_AUTOHSCROLL);
    EXPECT_EQ(TextOf(field), "12345");
    EXPECT_TRUE(field->Editor()->hasFocus());
    EXPECT_EQ(field->Editor()->palette().color(QPalette::Base), ColorToQColor(field->ColorIn(), field->palette()));

    field->SetMultiline(true);
    auto* multi = qobject_cast<QTextEdit*>(field->Editor());
    ASSERT_TRUE(multi);
    EXPECT_EQ(TextOf(field), "12345");
    EXPECT_TRUE(multi->hasFocus());
    EXPECT_TRUE(multi->document()->defaultTextOption().alignment() & Qt::AlignRight);
    // Multi-line without word wrap does not wrap. SetWordwrap switches to wrapping at the widget's
    // width and drops ES_AUTOHSCROLL from the style.
    EXPECT_EQ(multi->lineWrapMode(), QTextEdit::NoWrap);

    field->SetWordwrap(true);
    multi = qobject_cast<QTextEdit*>(field->Editor());
    ASSERT_TRUE(multi);
    EXPECT_EQ(multi->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(field->WindowStyle(), EditField::ES_RIGHT | EditField::ES_MULTILINE);
    field->SetAlignment(EditField::taCenter);
    EXPECT_TRUE(qobject_cast<QTextEdit*>(field->Editor())->document()->defaultTextOption().alignment() &
                Qt::AlignHCenter);

    // Typing still goes through the field's filter, and re-creation was no focus change.
    QTest::keyClicks(field->Editor(), "a6");
    EXPECT_EQ(TextOf(field), "123456");
    EXPECT_EQ(enters, 0);
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(field->Focused());

    // Line breaks of a multi-line field read as CR LF.
    field->SetEditMode(mTextEdit);
    // The multi-line editor stores its own line breaks, yet Text gives CR LF back.
    field->SetText("1\r\n2");
    EXPECT_EQ(TextOf(field), "1\r\n2");

    // After all the rebuilds, this first real focus loss is the only exit.
    other->setFocus();
    EXPECT_EQ(exits, 1);
}

TEST_F(EditFieldTest, WordwrapOnASingleLineFieldStopsTypingAtTheVisibleWidth)
{
    EditField* field = MakeField();
    field->SetEditMode(mNumEdit);
    field->SetText("");
    ActivateForm();
    // Without word wrap the single-line editor scrolls sideways, so all 40 digits fit.
    QTest::keyClicks(field->Editor(), QString(40, '1'));
    EXPECT_EQ(field->Text().size(), 40);

    field->SetText("");
    // A word-wrapped single-line field has no ES_AUTOHSCROLL. Typing stops once the 80-pixel-wide
    // field is full, so more than 3 and fewer than 40 digits get in.
    field->SetWordwrap(true);
    EXPECT_EQ(field->WindowStyle(), EditField::ES_LEFT);
    QTest::keyClicks(field->Editor(), QString(40, '1'));
    const qsizetype typed = field->Text().size();
    EXPECT_GT(typed, 3);
    EXPECT_LT(typed, 40);
    // Deleting stays possible.
    QTest::keyClick(field->Editor(), Qt::Key_Backspace);
    EXPECT_EQ(field->Text().size(), typed - 1);
}

TEST_F(EditFieldTest, PointerMovesOverTheInnerEditorReachTheField)
{
    QLineEdit* other = new QLineEdit(form_.get());
    other->move(10, 100);
    EditField* field = MakeField();
    // At (20, 20) with its 80 by 22 size, the field covers x 20 to 100 and y 20 to 42. So (60, 30)
    // and (70, 32) are inside it and (200, 60) is outside.
    field->move(20, 20);
    int enters = 0;
    int leaves = 0;
    field->onMouseEnter = [&](QObject*) { ++enters; };
    field->onMouseLeave = [&](QObject*) { ++leaves; };
    ActivateForm();
    other->setFocus();

    // Qt's own enter and leave dispatch, from pointer moves on the form's window (on a real
    // display the moves arrive asynchronously).
    QTest::mouseMove(form_.get(), QPoint(200, 60));
    QTest::mouseMove(form_.get(), QPoint(60, 30)); // over the inner editor, inside the field
    EXPECT_TRUE(WaitUntil([&] { return field->MouseInside(); }));
    EXPECT_EQ(field->Color(), field->ColorMouse());
    // This move stays inside the inner editor, so it adds no second enter. The counts end at one
    // enter and one leave.
    QTest::mouseMove(form_.get(), QPoint(70, 32));
    QTest::mouseMove(form_.get(), QPoint(200, 60));
    EXPECT_TRUE(WaitUntil([&] { return !field->MouseInside(); }));
    EXPECT_EQ(field->Color(), field->ColorOut());
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 1);
}

TEST(CustomEditTest, RaisesThePointerEventsWithTheFieldAsSender)
{
    QWidget form;
    // The base is tested alone, on a plain widget, with no form owner needed.
    EditFieldBase* edit = new EditFieldBase(&form);
    std::vector<std::string> log;
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QEvent leave(QEvent::Leave);
    // Sent before any handler is assigned, the enter event must be ignored without failing and
    // must log nothing.
    QApplication::sendEvent(edit, &enter); // no handler assigned: nothing happens
    edit->onMouseEnter = [&](QObject* sender) { log.push_back(sender == edit ? "in" : "in?"); };
    edit->onMouseLeave = [&](QObject* sender) { log.push_back(sender == edit ? "out" : "out?"); };
    QApplication::sendEvent(edit, &enter);
    QApplication::sendEvent(edit, &leave);
    EXPECT_EQ(log, (std::vector<std::string>{"in", "out"}));
}

} // namespace
