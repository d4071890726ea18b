/*
 * Checks how a raw import failure becomes a text that a user can act on. Raw texts may be PTSL
 * error JSON, an exception text or plain words, and humanizeImportError picks the first rule that
 * fits, ending in a general text. failureTextForUser is narrower: it rewords a lost connection and
 * hands other texts back as they are. _extractField, tested last, reads a single quoted value out
 * of such a text even when the whole is not valid JSON.
 */
#include "engines/daw/import_error_texts.h"

#include "ptsl/ptsl_errors.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Starts with the full stop because it is joined straight onto a sentence that may end in Pro
// Tools' own message, as in: import parameter (bad "rate"). Close any open Pro Tools
// dialog/window.
const QString closeDialogs = u". Close any open Pro Tools dialog/window, then try again."_s;
// Expected both for a time-out named in the error type and for the words "timed out" in a plain
// text.
const QString timeoutText =
    u"Pro Tools did not respond in time. It may still be busy importing or converting files (large sessions and "
    u"slow/external drives take longer), or a dialog/window is blocking automation. Check Pro Tools, close any open "
    u"dialog, and try again."_s;
// Shared by humanizeImportError and failureTextForUser, which must word a lost connection alike.
const QString connectionText =
    u"Zelta lost the connection to Pro Tools. Make sure Pro Tools is running with a session open, then try again."_s;
// The last resort, for a text with neither a rule that fits nor a message to quote; an empty text
// ends here too.
const QString genericText =
    u"Pro Tools could not complete the import. Make sure no Pro Tools dialog or window is open, then try again."_s;

// What the PTSL client throws when Pro Tools is gone: nothing listens on its port any more.
QString goneText() {
    // Goes through the real exception class, so the test follows whatever form what() gives to the
    // code and message.
    return QString::fromUtf8(
        PtslRpcError(14, "failed to connect to all addresses; last error: UNKNOWN: ipv4:127.0.0.1:31416: Failed to "
                         "connect to remote host: Connection refused")
            .what());
}

// Puts type and message in as they stand, without escaping. A caller that wants a quote or line
// break in the message must pass it already escaped for JSON, as the "rate" and "line one" cases
// do.
QString ptslError(const QString &type, const QString &message) {
    return uR"({"errors":[{"command_error_type":"%1","command_error_message":"%2","is_warning":false}]})"_s.arg(
        type, message);
}

// The order of the rules matters where two could apply. A PT_HostIsBusy error whose message speaks
// of the maximum number of audio tracks must give the track limit text, not the busy one. The
// memory location rule looks at the message field alone and takes the marker number, 999 here,
// from it. Codes are matched by case, so pt_hostisbusy falls through to the text for unknown
// codes, which quotes the message.
TEST(HumanizeImportError, TheFirstRuleThatAppliesGivesTheText) {
    const struct {
        const char *name;
        QString raw;
        QString expected;
    } cases[] = {
        {"track limit anywhere, before a code", ptslError(u"PT_HostIsBusy"_s, u"Maximum Number of Audio Tracks"_s),
         u"You've reached the maximum number of audio tracks for the current Pro Tools configuration. Free up "
         u"tracks or open a session with available track slots, then try again."_s},
        {"memory location taken, in the message",
         ptslError(u"PT_InvalidParameter"_s, u"Memory location number 999 is already used"_s),
         u"A Pro Tools memory location used by Zelta is already taken. Clear marker #999 in Pro Tools (or reopen "
         u"the session), then try again."_s},
        {"memory location words outside the message don't count",
         uR"(memory location already used {"command_error_type":"PT_HostIsBusy"})"_s,
         u"Pro Tools is busy. Wait for the current operation to finish, or close any open dialog/window, then try "
         u"again."_s},
        {"an exception text without JSON", u"Not connected. Call connect() first."_s, connectionText},
        {"Pro Tools gone: nothing answers on its port", goneText(), connectionText},
        {"a time-out in the type comes before the codes", ptslError(u"PT_CommandTimeout"_s, u""_s), timeoutText},
        {"timed out", u"Import timed out after 600 s"_s, timeoutText},
        {"a code with an empty message", ptslError(u"PT_NoOpenedSession"_s, u""_s),
         u"No Pro Tools session is open. Open or create a session, then try again."_s},
        {"a code sharing its row's text", ptslError(u"PT_DeprecatedParameterValue"_s, u"x"_s),
         u"This Pro Tools version does not support the import command Zelta used. Update Pro Tools (or Zelta), "
         u"then try again."_s},
        {"a rejected parameter with its message", ptslError(u"PT_ArgumentOutOfRange"_s, u"bad \\\"rate\\\""_s),
         u"Pro Tools rejected an import parameter (bad \"rate\")"_s + closeDialogs},
        {"a rejected parameter without one", ptslError(u"PT_InvalidSelection"_s, u""_s),
         u"Pro Tools rejected an import parameter"_s + closeDialogs},
        {"a code in other case is no code", ptslError(u"pt_hostisbusy"_s, u"Busy"_s),
         u"Pro Tools could not complete the import: Busy"_s + closeDialogs},
        {"an unknown code with a message, line breaks as blanks", ptslError(u"PT_Unknown"_s, u"line one\\nline two"_s),
         u"Pro Tools could not complete the import: line one line two"_s + closeDialogs},
        {"nothing to go on", u"boom"_s, genericText},
        {"empty", u""_s, genericText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(humanizeImportError(c.raw), c.expected);
    }
}

// The raw text stays for the log; the user reads a gone Pro Tools in plain words.
TEST(FailureTextForUser, NamesAGoneProToolsInPlainWordsAndKeepsEveryOtherText) {
    EXPECT_EQ(failureTextForUser(goneText()), connectionText);
    // Another RPC code, a plain sentence with the word "gone" in it and an empty text must all
    // pass unchanged.
    for (const QString &other : {QString::fromUtf8(PtslRpcError(13, "internal").what()),
                                 u"The session file is gone"_s, QString()}) {
        // humanizeImportError would replace such texts with the general one; here the text itself
        // has to survive.
        EXPECT_EQ(failureTextForUser(other), other);
    }
}

// An absent field, a name in other case and a value without quotes all give an empty text, so a
// caller can't tell them apart from an empty value. The name must not act as a pattern: if the dot
// in a.b matched any character, the last case would find "axb" first and return w instead of v.
TEST(ExtractField, ReadsTheFirstQuotedValueWithoutParsingJson) {
    const struct {
        const char *name;
        // Need not be a whole JSON document: several cases are bare pairs, and one sits inside an
        // exception text.
        QString raw;
        QString field;
        QString expected;
    } cases[] = {
        {"plain", uR"({"a": "b"})"_s, u"a"_s, u"b"_s},
        {"blanks around the colon, trimmed value", uR"("a"  :	"  b c  ")"_s, u"a"_s, u"b c"_s},
        {"escaped quotes stay inside", uR"("a":"say \"hi\" now","b":"x")"_s, u"a"_s, u"say \"hi\" now"_s},
        {"escaped line break", uR"("a":"one\ntwo")"_s, u"a"_s, u"one two"_s},
        {"the first match", uR"("a":"1" "a":"2")"_s, u"a"_s, u"1"_s},
        {"inside an exception text", uR"(Import failed: {"a":"v"} (code 3))"_s, u"a"_s, u"v"_s},
        {"case-sensitive name", uR"("A":"v")"_s, u"a"_s, u""_s},
        {"a value that isn't text", uR"("a": 3)"_s, u"a"_s, u""_s},
        {"missing", u"no fields"_s, u"a"_s, u""_s},
        {"a name is matched literally", uR"("axb":"w" "a.b":"v")"_s, u"a.b"_s, u"v"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_extractField(c.raw, c.field), c.expected);
    }
}

} // namespace
} // namespace kavrin
