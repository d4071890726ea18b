#pragma once

#include <QString>

namespace kavrin {

// A text field's text with its selection (caret = an empty selection).
struct TimecodeEditValue {
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;

    bool operator==(const TimecodeEditValue &) const = default;
};

// Keeps a timecode field in the form HH:MM:SS:FF whatever is typed or pasted into it.
struct TimecodeInputFormatter {
    // Only the new value counts: the old one is there so the field can hand over both.
    static TimecodeEditValue formatEditUpdate(const TimecodeEditValue &oldValue, const TimecodeEditValue &newValue);
};

} // namespace kavrin
