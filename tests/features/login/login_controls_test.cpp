/*
 * Exercises the parts of the login form, and the checks on data that reaches it as JSON: a
 * partner's sign-in button and the backend's variables. The button tests check when the button
 * appears, how its colours are painted and which address it opens. The variables tests apply a row
 * to a copy of the default links and check which of them changed. Small helpers build the JSON, so
 * a case need spell out only what matters to it.
 */
#include "base/config/app_info.h"
#include "features/login/login_form_controls.h"
#include "ui/controls/zelta_text_button.h"
#include "features/login/internal/partner_sign_in.h"
#include "features/login/remote_variables.h"
#include "log_capture.h"
#include "ui/theme/apple_hig_theme.h"
#include "ui/theme/zelta_theme.h"
#include "widget_harness.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

// Builds a complete, valid description of the button and then applies the overrides key by key. A
// null override removes the key instead of storing null, so {"text", nullptr} gives a button with
// no text entry at all, while {"text", ""} keeps an empty one. An empty object leaves the valid
// description as it is.
ordered_json partner(ordered_json overrides) {
    ordered_json button = {{"is_active", true},          {"url", "https://samply.app/auth/{appname}"},
                           {"button_color", 0xFF000000u}, {"text_color", 0xFFFFFFFFu},
                           {"icon_url", ""},              {"text", "Sign in with Samply"}};
    for (const auto &[key, value] : overrides.items()) {
        if (value.is_null()) {
            button.erase(key);
        } else {
            button[key] = value;
        }
    }
    // The JSON library reads a list of pairs that start with a string as an object, so the double
    // braces give an object with one key, not an array.
    return {{"login_button", button}};
}

TEST(LoginActionsSection, ShowsThePartnerButtonOnlyForAWellFormedActiveOne) {
    test::InstalledTheme theme;
    // The value beyond 32 bits is chosen with care: the low 32 bits of 0x1FF000000 are 0xFF000000,
    // a valid opaque black, so a reader that merely cut the number down would accept it. A colour
    // of 0 is valid and must not be taken for a missing one.
    const struct {
        const char *name;
        ordered_json components;
        bool shown;
    } cases[] = {
        {"no login_button", ordered_json::object(), false},
        {"not an object", {{"login_button", "yes"}}, false},
        {"inactive", partner({{"is_active", false}}), false},
        {"active as text", partner({{"is_active", "true"}}), false},
        {"no text", partner({{"text", nullptr}}), false},
        {"colour as text", partner({{"button_color", "0xFF000000"}}), false},
        {"colour beyond 32 bits", partner({{"button_color", 0x1FF000000ull}}), false},
        {"negative colour", partner({{"text_color", -1}}), false},
        {"icon_url missing", partner({{"icon_url", nullptr}}), false},
        {"http address", partner({{"url", "http://samply.app/auth"}}), false},
        {"a script address", partner({{"url", "javascript:alert(1)"}}), false},
        {"well formed", partner(ordered_json::object()), true},
        {"transparent", partner({{"button_color", 0}}), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoginActionsSection section;
        section.setDynamicComponents(c.components);
        section.adjustSize();
        EXPECT_EQ(section.partnerButton() != nullptr, c.shown);
        // The separator stands between the partner's button and the rest of the form, so it must
        // come and go with the button.
        EXPECT_EQ(section.orSeparator()->isVisibleTo(&section), c.shown);
        // The rest of the form is drawn whatever the partner sent.
        EXPECT_TRUE(section.loginButton()->isVisibleTo(&section));
        EXPECT_TRUE(section.signUpButton()->isVisibleTo(&section));
    }
}

TEST(PartnerButton, PaintsThePartnersColoursReadAs32BitArgb) {
    test::InstalledTheme theme;
    // Alpha is the top byte: 0x80FF0000 has 0x80, which is 128, over full red. 0x00000000 must
    // stay fully transparent and not turn into opaque black.
    for (const auto &[colour, alpha] : {std::pair{0xFF000000u, 255}, std::pair{0x00000000u, 0}, std::pair{0x80FF0000u, 128}}) {
        SCOPED_TRACE(colour);
        // Empty text keeps letters away from the middle pixel, so the sample below sees the
        // background colour alone.
        const auto button = loginButtonOf(partner({{"button_color", colour}, {"text", ""}}));
        ASSERT_TRUE(button.has_value());
        PartnerButton widget(*button);
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        // The transparent fill and the DrawChildren flag belong together: without the fill the
        // pixels would start undefined, and the default flags would also paint the window
        // background, which would hide the button's own alpha.
        image.fill(Qt::transparent);
        widget.render(&image, {}, {}, QWidget::DrawChildren);
        const QColor middle = image.pixelColor(widget.width() / 2, widget.height() / 2);
        EXPECT_EQ(middle.alpha(), alpha);
        EXPECT_EQ(widget.size(), QSize(300, 30));
        // The colour is compared only when opaque. Premultiplied pixels lose colour precision as
        // alpha falls, and at alpha 0 they hold no colour at all.
        if (alpha == 255) {
            EXPECT_EQ(middle.rgb(), QColor(Qt::black).rgb());
        }
    }
}

TEST(PartnerSignIn, NamesTheAppByItsExecutable) {
    // The name put into the address is zeltabeta when the executable's name contains "beta" in any
    // case, and zelta otherwise in these cases; "Kavrin-BETA" gives zeltabeta, so it isn't simply
    // the name in lower case. Each {appname} is replaced, and an address without one stays
    // unchanged.
    const struct {
        QString executable;
        QString url;
        QString opened;
    } cases[] = {
        {u"/Applications/Zelta Beta.app/Contents/MacOS/Zelta Beta"_s, u"https://samply.app/auth/{appname}?a={appname}"_s,
         u"https://samply.app/auth/zeltabeta?a=zeltabeta"_s},
        {u"/Applications/Zelta.app/Contents/MacOS/Zelta"_s, u"https://samply.app/auth/{appname}"_s,
         u"https://samply.app/auth/zelta"_s},
        // Only the executable's own name counts, not the folders above it.
        {u"/Users/beta/Zelta.app/Contents/MacOS/Zelta"_s, u"https://samply.app/{appname}"_s, u"https://samply.app/zelta"_s},
        {u"/opt/kavrin/Kavrin-BETA"_s, u"https://samply.app/{appname}"_s, u"https://samply.app/zeltabeta"_s},
        {u"/Applications/Zelta.app/Contents/MacOS/Zelta"_s, u"https://samply.app/plain"_s, u"https://samply.app/plain"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.executable.toStdString());
        LoginButton button;
        button.url = c.url;
        EXPECT_EQ(partnerSignInAddress(button, c.executable), c.opened);
    }
}

TEST(LoginTextField, TurnsItsBorderRedWhileAnErrorShows) {
    test::InstalledTheme installed;
    LoginEmailField field(u"Email"_s);
    const AppleHigTheme theme = appTheme(&field);
    // An empty message counts as no error, just like an absent one. The same field is used for all
    // three, so the border must also return to its normal colour after the first has turned it
    // red.
    for (const auto &[error, shows] : {std::pair{std::optional<QString>(u"Enter your email"_s), true},
                                       std::pair{std::optional<QString>(u""_s), false},
                                       std::pair{std::optional<QString>(), false}}) {
        field.setError(error);
        EXPECT_EQ(field.borderColor(), shows ? theme.errorRed : theme.opaqueSeparator);
        EXPECT_EQ(field.errorLabel()->isVisibleTo(&field), shows);
    }
    LoginPasswordField password(u"Password"_s);
    EXPECT_EQ(password.input()->echoMode(), QLineEdit::Password);
    QTest::mouseClick(password.eyeButton(), Qt::LeftButton); // the owner decides
    EXPECT_EQ(password.input()->echoMode(), QLineEdit::Password);
    // A click on the eye leaves the field as it was; only this call changes the echo mode and the
    // state of the eye.
    password.setObscured(false);
    EXPECT_EQ(password.input()->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(password.eyeButton()->obscured());
}

TEST(LoginActionsSection, DrawsTheStatusLineOnlyWhenThereIsOne) {
    test::InstalledTheme installed;
    LoginActionsSection section;
    section.setStatus(u""_s);
    EXPECT_FALSE(section.statusLabel()->isVisibleTo(&section));
    section.setStatus(u"Incorrect email or password. Please try again!"_s);
    EXPECT_TRUE(section.statusLabel()->isVisibleTo(&section));
    // The label's text colour comes from the WindowText role of its palette, so this is the colour
    // the message is drawn in.
    EXPECT_EQ(section.statusLabel()->palette().color(QPalette::WindowText), appTheme(&section).errorRed);
}

// ---- the backend's variables ----

ordered_json utilsRow(ordered_json variables, ordered_json samply) {
    // The two halves of the row are passed separately, so a case can spoil one and keep the other
    // valid.
    return {{"variables", std::move(variables)}, {"samply", std::move(samply)}};
}

TEST(RemoteVariables, TakesOnlyTheInstallationsOwnHttpsAddresses) {
    const ordered_json goodSamply = {{"active", true}, {"loginUrl", "https://samply.app/login"}, {"apiUrl", "https://api.samply.app"}};
    const ordered_json goodVariables = {{"domain", "https://www.kavrin.app"}, {"domain_no_scheme", "www.kavrin.app"}};
    const struct {
        const char *name;
        ordered_json row;
        bool domainSet;
        bool samplySet;
    } cases[] = {
        {"all good", utilsRow(goodVariables, goodSamply), true, true},
        {"no domain_no_scheme", utilsRow({{"domain", "https://kavrin.app"}}, goodSamply), false, false},
        {"domain over http", utilsRow({{"domain", "http://kavrin.app"}, {"domain_no_scheme", "kavrin.app"}}, goodSamply),
         false, false},
        {"a foreign domain", utilsRow({{"domain", "https://evil.example"}, {"domain_no_scheme", "evil.example"}}, goodSamply),
         false, false},
        {"a look-alike host", utilsRow({{"domain", "https://evilkavrin.app"}, {"domain_no_scheme", "evilkavrin.app"}}, goodSamply),
         false, false},
        {"no_scheme of another host",
         utilsRow({{"domain", "https://kavrin.app"}, {"domain_no_scheme", "evil.example"}}, goodSamply), false, false},
        {"Samply on a foreign host",
         utilsRow(goodVariables, {{"active", true}, {"loginUrl", "https://evil.example/login"}, {"apiUrl", "https://samply.app"}}),
         true, false},
        {"Samply's flag as text",
         utilsRow(goodVariables, {{"active", "true"}, {"loginUrl", "https://samply.app/login"}, {"apiUrl", "https://samply.app"}}),
         true, false},
        {"no variables", ordered_json{{"samply", goodSamply}}, false, false},
    };
    const LinkGlobals defaults = LinkGlobals::defaults();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        // A new copy for each case, so that values accepted in one can't make the next one pass.
        LinkGlobals globals = defaults;
        bool failed = false;
        try {
            applyRemoteVariables(c.row, globals, defaults);
        } catch (const std::exception &) {
            failed = true;
        }
        // A refusal is reported by an exception, but it doesn't undo what was already taken: with
        // a bad Samply half the call throws and the domain has still changed.
        EXPECT_EQ(failed, !(c.domainSet && c.samplySet));
        // Each case that sets the domain uses goodVariables, so one fixed expected address is
        // enough.
        EXPECT_EQ(globals.domainName, c.domainSet ? u"https://www.kavrin.app"_s : defaults.domainName);
        EXPECT_EQ(globals.domainNameNoScheme, c.domainSet ? u"www.kavrin.app"_s : defaults.domainNameNoScheme);
        EXPECT_EQ(globals.isSamplyActive, c.samplySet);
        EXPECT_EQ(globals.samplyBaseApiUrl, c.samplySet ? u"https://api.samply.app"_s : defaults.samplyBaseApiUrl);
        // The line must be absent when the Samply values are refused, so the log doesn't claim a
        // setting that didn't take effect.
        EXPECT_EQ(log.contains(u"Setting samply variables: isActive=true, loginUrl=https://samply.app/login, apiUrl=https://api.samply.app"_s),
                  c.samplySet);
        // The line names the default addresses even where the domain is replaced, and is expected
        // whether the variables are accepted or refused. A row without variables isn't checked for
        // it.
        if (c.row.contains("variables")) {
            EXPECT_TRUE(log.contains(u"domain name "_s + defaults.domainName + u" domain no scheme "_s +
                                     defaults.domainNameNoScheme));
        }
    }
}

} // namespace
} // namespace kavrin
