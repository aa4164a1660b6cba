#pragma once
// The activity view: a multi-line text field that shows the activity lines, with word wrap and no
// scroll bars, editable like any text field. It counts and trims its lines as it displays them: an
// entry wider than the view is one row per displayed line, and so is text the user typed. The
// window's timer appends the queued lines and then keeps the newest rows. Main thread only.
#include <QPlainTextEdit>

#include <string_view>

namespace pellora {

class ActivityView : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit ActivityView(QWidget* parent = nullptr);

    // Appends one activity line (windows-1252 bytes) as the last line; a line break inside it (CR LF,
    // or a lone CR or LF) starts a further line.
    void AppendLine(std::string_view line);
    // The rows as displayed at the view's current width; an empty view has none.
    int DisplayedRows() const;
    // Deletes the first displayed row while more than `maxRows` rows are displayed. A wrapped entry
    // loses its first row, and the rest of it wraps anew.
    void KeepNewestRows(int maxRows);

private:
    // Rows of the first block, laid out at the current width.
    int RowsOf(const QTextBlock& block) const;
};

} // namespace pellora
