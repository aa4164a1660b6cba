#include "app/activity_view.h"

#include "platform/cp1252.h"

#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <string>

namespace pellora {

ActivityView::ActivityView(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control, as in a memo that does not want tabs.
    setTabChangesFocus(true);
    // The view runs for days; an undo history of every line it ever showed would only grow.
    setUndoRedoEnabled(false);
}

void ActivityView::AppendLine(std::string_view line)
{
    QString text = QString::fromStdString(Cp1252ToUtf8(line));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));

    // A reader at the end keeps seeing the newest line; one who scrolled back stays where he is.
    QScrollBar* scroll = verticalScrollBar();
    const bool atEnd = scroll->value() >= scroll->maximum();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (!document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(text);
    if (atEnd) scroll->setValue(scroll->maximum());
}

int ActivityView::RowsOf(const QTextBlock& block) const
{
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
    if (layout != nullptr) layout->ensureBlockLayout(block);
    const int rows = block.layout() != nullptr ? block.layout()->lineCount() : 0;
    return rows > 0 ? rows : 1;
}

int ActivityView::DisplayedRows() const
{
    if (document()->isEmpty()) return 0;
    int rows = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) rows += RowsOf(block);
    return rows;
}

void ActivityView::KeepNewestRows(int maxRows)
{
    int excess = DisplayedRows() - maxRows;
    if (excess <= 0) return;

    // Whole entries first, in one cut: every leading entry whose rows all lie in the excess.
    QTextBlock block = document()->begin();
    int wholeRows = 0;
    while (block.isValid() && wholeRows + RowsOf(block) <= excess) {
        wholeRows += RowsOf(block);
        block = block.next();
    }
    QTextCursor cursor(document());
    if (wholeRows > 0) {
        if (block.isValid())
            cursor.setPosition(block.position(), QTextCursor::KeepAnchor);
        else
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }

    // Then single rows of the first entry; the rest of it wraps anew after each cut.
    while ((excess = DisplayedRows() - maxRows) > 0) {
        const QTextBlock first = document()->begin();
        const int rows = RowsOf(first); // also lays the entry out
        cursor.setPosition(first.position());
        if (rows == 1 && first.next().isValid()) {
            cursor.setPosition(first.next().position(), QTextCursor::KeepAnchor);
        } else {
            const QTextLine row = first.layout()->lineAt(0);
            cursor.setPosition(first.position() + row.textStart() + row.textLength(), QTextCursor::KeepAnchor);
        }
        if (!cursor.hasSelection()) break;
        cursor.removeSelectedText();
    }
}

} // namespace pellora
