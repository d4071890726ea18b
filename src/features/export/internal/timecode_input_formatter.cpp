/*
 * Rebuilds the whole text on every edit: it filters the characters, splits at the colons, fills
 * four fields from the right and puts the caret at the end.
 */
#include "features/export/internal/timecode_input_formatter.h"

#include <QStringList>

namespace kavrin {

namespace {

constexpr int kParts = 4;

} // namespace

// For example, "1:75:3:120" becomes "01:59:03:20": the frames keep their last two digits and the
// minutes are capped. An empty text becomes "00:00:00:00".
TimecodeEditValue TimecodeInputFormatter::formatEditUpdate(const TimecodeEditValue &, const TimecodeEditValue &newValue) {
    QString kept;
    for (const QChar c : newValue.text) {
        if ((c >= u'0' && c <= u'9') || c == u':') {
            kept.append(c);
        }
    }
    const QStringList parts = kept.split(u':');
    QStringList fields;
    // From the frames backwards; anything in front of the hours is dropped.
    for (qsizetype i = parts.size() - 1; i >= 0 && fields.size() < kParts; --i) {
        QString part = parts.at(i);
        if (part.size() > 2) {
            part = part.right(2);
        }
        // Frames run to 99; the other fields stop at 59.
        bool isNumber = false;
        // The last part is the frames field, so it skips the cap. An empty part fails the
        // conversion and is padded to "00" below.
        if (i != parts.size() - 1 && part.toInt(&isNumber) >= 60 && isNumber) {
            part = QStringLiteral("59");
        }
        fields.prepend(part.rightJustified(2, u'0'));
    }
    while (fields.size() < kParts) {
        fields.prepend(QStringLiteral("00"));
    }
    TimecodeEditValue out;
    out.text = fields.join(u':');
    out.selectionStart = out.selectionEnd = int(out.text.size());
    return out;
}

} // namespace kavrin
