/*
 * Turns the raw text of a failed Pro Tools import into a sentence the user can act on.
 * humanizeImportError first pulls the error type and message out of the text by pattern, then runs
 * its tests in a fixed order: telltale wording, the table of known codes, the codes for rejected
 * parameters, the bare message, and last a general text. The first test that matches decides, so
 * moving one changes which advice wins. failureTextForUser shares the test and the text for an
 * unreachable Pro Tools but leaves other failures as they are.
 */
#include "engines/daw/import_error_texts.h"

#include <QRegularExpression>

#include <array>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// Both pointers refer to string literals, so the table holds no QString; QString::fromUtf16 makes
// the copy when a text is returned and reads up to the terminating null.
struct CodeText {
    const char16_t *type;
    const char16_t *message;
};

// This text and the three after it each serve several codes in the table, so a change of wording
// here reaches all of those codes.
constexpr char16_t forbidden[] =
    u"Pro Tools does not allow importing onto this track type. Check the target track and routing, then try again.";
constexpr char16_t noTrack[] =
    u"The target track could not be found in the Pro Tools session. Refresh the session, then try again.";
constexpr char16_t noSelection[] =
    u"Nothing was available to import. Check your selection and tracks, then try again.";
constexpr char16_t unsupported[] =
    u"This Pro Tools version does not support the import command Zelta used. Update Pro Tools (or Zelta), then "
    u"try again.";

// Compared exactly, case included: a code in other case is not Pro Tools' code.
constexpr std::array<CodeText, 18> codeTexts{{
    {u"PT_HostIsBusy",
     u"Pro Tools is busy. Wait for the current operation to finish, or close any open dialog/window, then try again."},
    {u"PT_HostNotReady",
     u"Pro Tools is not ready to receive commands. Make sure no dialog/window is open and a session is loaded, then "
     u"try again."},
    {u"PT_NoOpenedSession", u"No Pro Tools session is open. Open or create a session, then try again."},
    {u"PT_ReadOnlySession", u"The Pro Tools session is read-only. Save it as a writable session, then try again."},
    {u"PT_RecordDrive",
     u"The session audio drive is not valid for import. Check the session storage location, then try again."},
    {u"PT_FileNotFound",
     u"One or more audio files could not be found. Check that the files still exist, then try again."},
    {u"PT_SampleRateMismatch",
     u"The audio sample rate does not match the session. Convert the files or change the session sample rate, then "
     u"try again."},
    {u"PT_Forbidden", forbidden},
    {u"PT_ForbiddenTrackType", forbidden},
    {u"PT_NoTrackFound", noTrack},
    {u"PT_NoTracksFound", noTrack},
    {u"PT_NoSelection", noSelection},
    {u"PT_NoClipsFound", noSelection},
    {u"PT_NoDspHardwareFound", u"No audio hardware was found by Pro Tools. Check your audio device, then try again."},
    {u"PT_UnsupportedCommand", unsupported},
    {u"PT_DeprecatedParameter", unsupported},
    {u"PT_DeprecatedParameterValue", unsupported},
    {u"PT_ResponseLengthExceeded",
     u"Pro Tools returned more data than Zelta can handle. Import fewer tracks at a time, then try again."},
}};

constexpr char16_t lostConnection[] =
    u"Zelta lost the connection to Pro Tools. Make sure Pro Tools is running with a session open, then try again.";

// The gRPC status of a service that isn't there, as the PTSL client words it.
bool namesUnreachableProTools(const QString &raw) { return raw.contains(u"codeName: UNAVAILABLE"_s); }

// Kept out of codeTexts because their answer isn't fixed: it quotes Pro Tools' own message when
// there is one.
constexpr std::array<const char16_t *, 4> rejectedParameterTypes{
    u"PT_InvalidParameter", u"PT_ArgumentOutOfRange", u"PT_InvalidTask", u"PT_InvalidSelection"};

// Begins with a full stop because it is appended to a sentence that has none yet.
constexpr char16_t closeDialogs[] = u". Close any open Pro Tools dialog/window, then try again.";

} // namespace

// Takes the first match in the text. A value such as ` Track \"Kick\"\nfailed ` comes back as
// `Track "Kick" failed`: quotes are unescaped, the written \n becomes a blank, then the ends are
// trimmed.
QString _extractField(const QString &raw, const QString &field) {
    // The field name is escaped so that it matches literally. The value part steps over a
    // backslash together with the character after it, so an escaped quote doesn't end the value
    // early.
    const QRegularExpression pattern(u"\""_s + QRegularExpression::escape(field) +
                                     u"\"\\s*:\\s*\"((?:[^\"\\\\]|\\\\.)*)\""_s,
                                     QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(raw);
    if (!match.hasMatch()) {
        return {};
    }
    QString value = match.captured(1);
    value.replace(u"\\\""_s, u"\""_s).replace(u"\\n"_s, u" "_s);
    qsizetype begin = 0;
    qsizetype end = value.size();
    // Both loops stop when the ends meet, so a value of nothing but blanks gives an empty string.
    while (begin < end && value[begin] == u' ') {
        ++begin;
    }
    while (end > begin && value[end - 1] == u' ') {
        --end;
    }
    return value.mid(begin, end - begin);
}

QString humanizeImportError(const QString &raw) {
    const QString type = _extractField(raw, u"command_error_type"_s);
    const QString message = _extractField(raw, u"command_error_message"_s);
    const QString lowered = raw.toLower();
    const QString loweredMessage = message.toLower();

    // The wording tests come before the code table: a text with type PT_Forbidden that also speaks
    // of the maximum number of audio tracks gets the advice on track slots, not the one on track
    // types.
    if (lowered.contains(u"maximum number of audio tracks"_s)) {
        return u"You've reached the maximum number of audio tracks for the current Pro Tools configuration. Free up "
               u"tracks or open a session with available track slots, then try again."_s;
    }
    // Looks at the extracted message alone, so these words elsewhere in the raw text don't count,
    // and a text without a message field can't match.
    if (loweredMessage.contains(u"memory location"_s) && loweredMessage.contains(u"already used"_s)) {
        return u"A Pro Tools memory location used by Zelta is already taken. Clear marker #999 in Pro Tools (or "
               u"reopen the session), then try again."_s;
    }
    if (lowered.contains(u"not connected"_s) || namesUnreachableProTools(raw)) {
        return QString::fromUtf16(lostConnection);
    }
    if (lowered.contains(u"timeout"_s) || lowered.contains(u"timed out"_s)) {
        return u"Pro Tools did not respond in time. It may still be busy importing or converting files (large "
               u"sessions and slow/external drives take longer), or a dialog/window is blocking automation. Check "
               u"Pro Tools, close any open dialog, and try again."_s;
    }
    // A text without a type field leaves `type` empty, which equals no code here or in the next
    // loop and so falls through to the message.
    for (const CodeText &code : codeTexts) {
        if (type == QStringView(code.type)) {
            return QString::fromUtf16(code.message);
        }
    }
    // With the message "bad path" the user reads: Pro Tools rejected an import parameter (bad
    // path). Close any open Pro Tools dialog/window, then try again.
    for (const char16_t *rejected : rejectedParameterTypes) {
        if (type == QStringView(rejected)) {
            QString text = u"Pro Tools rejected an import parameter"_s;
            if (!message.isEmpty()) {
                text += u" ("_s + message + u")"_s;
            }
            return text + QString::fromUtf16(closeDialogs);
        }
    }
    if (!message.isEmpty()) {
        return u"Pro Tools could not complete the import: "_s + message + QString::fromUtf16(closeDialogs);
    }
    return u"Pro Tools could not complete the import. Make sure no Pro Tools dialog or window is open, then try "
           u"again."_s;
}

// Narrower than humanizeImportError: a text that merely says "not connected" is returned
// unchanged.
QString failureTextForUser(const QString &raw) {
    return namesUnreachableProTools(raw) ? QString::fromUtf16(lostConnection) : raw;
}

} // namespace kavrin
