/*
 * Drives the Pro Tools language check without a real Pro Tools: every `defaults` and `pgrep`
 * answer is scripted, and a temporary directory stands in for the applications folder. The
 * fixture's helpers register the answers and create the language folders, and both must be in
 * place before the check runs, because it reads them while it runs. The runner records each call,
 * which lets tests assert the order of reads and where the check stops early, besides the result.
 * The cases go from the full decision through the single readers and parsing functions to the
 * entry points that warn the user.
 */
#include "engines/daw/protools/pro_tools_language.h"

#include "base/async/one_shot.h"
#include "engines/daw/daw_services.h"
#include "fake_clock.h"
#include "fake_daw_view.h"
#include "fake_process_runner.h"
#include "log_capture.h"
#include "run_task.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "state/utility_states.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// What one `defaults` or `pgrep` call answers: output and status, or a failure to start.
struct Reply {
    int exitCode = 0;
    QString out;
    bool failsToStart = false;
};

Reply printed(const QString &out) {
    return Reply{0, out, false};
}
// The message goes into the normal output, so a reader that ignored the exit status would take
// this text for a value.
Reply missing() {
    return Reply{1, u"The domain/default pair does not exist"_s, false};
}
// Status and output look like an empty success here. Only the flag makes the helpers set a start
// failure on the rule.
Reply broken() {
    return Reply{0, {}, true};
}

// The array as `defaults` prints it.
QString defaultsArray(const QStringList &codes) {
    // Each code gets its own indented, quoted line, with a comma after all but the last. The codes
    // de-DE and en give `(`, `"de-DE",`, `"en"` and `)` on four lines. An empty list gives just
    // the two parentheses, which is what an existing but empty array looks like.
    QString text = u"(\n"_s;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        text += u"    \""_s + codes[i] + u"\""_s + (i + 1 < codes.size() ? u",\n"_s : u"\n"_s);
    }
    return text + u")\n"_s;
}

struct LanguageFixture : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(applications.isValid()); }

    // The check is given only the applications folder, so this path must match the one it builds
    // itself. The paths below derive from it, and infoPlist() also has to equal the argument
    // passed to `defaults`.
    QString proToolsApp() const { return applications.path() + u"/Pro Tools.app"_s; }
    QString infoPlist() const { return proToolsApp() + u"/Contents/Info.plist"_s; }
    QString resources() const { return proToolsApp() + u"/Contents/Resources"_s; }

    // Pro Tools with these language folders (none at all: only its Resources folder).
    void installProTools(const QStringList &languageFolders) {
        // A failed ASSERT leaves only this helper, and the calling test carries on. It also needs
        // a function returning void.
        ASSERT_TRUE(QDir().mkpath(resources()));
        for (const QString &folder : languageFolders) {
            ASSERT_TRUE(QDir().mkpath(resources() + u"/"_s + folder));
        }
    }

    // Binds a reply to one exact argument list. The result is filled in even for a start failure,
    // and the failure text is what sets the two apart.
    void answer(const QStringList &args, const Reply &reply) {
        auto &rule = processes.on(u"defaults"_s, args);
        rule.result = ProcessResult{reply.exitCode, reply.out, {}};
        if (reply.failsToStart) {
            rule.startFailure = u"No such file or directory"_s;
        }
    }
    void preference(const Reply &reply) {
        answer({u"read"_s, u"com.avid.ProTools"_s, u"ProToolsPreferredLanguage"_s}, reply);
    }
    void proToolsLanguages(const Reply &reply) {
        answer({u"read"_s, u"com.avid.ProTools"_s, u"AppleLanguages"_s}, reply);
    }
    void globalLanguages(const Reply &reply) { answer({u"read"_s, u"-g"_s, u"AppleLanguages"_s}, reply); }
    void developmentRegion(const Reply &reply) {
        answer({u"read"_s, infoPlist(), u"CFBundleDevelopmentRegion"_s}, reply);
    }
    // Hands back the rule so that a test can limit how often it applies and queue a different
    // answer behind it.
    test::FakeProcessRunner::Rule &running(const Reply &reply) {
        auto &rule = processes.on(u"pgrep"_s, QStringList{u"Pro Tools"_s});
        rule.result = ProcessResult{reply.exitCode, reply.out, {}};
        if (reply.failsToStart) {
            rule.startFailure = u"No such file or directory"_s;
        }
        return rule;
    }
    // Pro Tools set to German through its own language list.
    void german() {
        // With no preference the decision moves on to the folders and lists. The region says
        // English on purpose: a German result can then come only from the language list, where
        // de-DE stands first and has a matching folder.
        preference(missing());
        installProTools({u"en.lproj"_s, u"de.lproj"_s});
        proToolsLanguages(printed(defaultsArray({u"de-DE"_s, u"en"_s})));
        developmentRegion(printed(u"English\n"_s));
    }

    // The commands run so far, each by the source it reads.
    QStringList commands() const {
        QStringList names;
        for (const ProcessRequest &call : processes.calls()) {
            // value() yields an empty string past the end, so short argument lists are fine. The
            // order of the branches matters: the global read also has AppleLanguages as its third
            // argument, so `-g` has to be tested before that name.
            const QStringList &args = call.args;
            if (call.program == u"pgrep"_s) {
                names << u"pgrep"_s;
            } else if (args.value(2) == u"ProToolsPreferredLanguage"_s) {
                names << u"preference"_s;
            } else if (args.value(1) == u"-g"_s) {
                names << u"global languages"_s;
            } else if (args.value(2) == u"AppleLanguages"_s) {
                names << u"Pro Tools languages"_s;
            } else if (args.value(1) == infoPlist()) {
                names << u"region"_s;
            } else {
                // An unexpected command is listed in full, so a failed comparison shows exactly
                // what was run.
                names << call.program + u" "_s + args.join(u' ');
            }
        }
        return names;
    }

    // The order of these three members matters. The check is initialised from the directory and
    // the runner, so both must be declared first, and it is then destroyed before them.
    QTemporaryDir applications;
    test::FakeProcessRunner processes;
    std::shared_ptr<ProToolsLanguageCheck> check = ProToolsLanguageCheck::create(processes, applications.path());
};

// ---- The decision --------------------------------------------------------------------------

struct DecisionCase {
    const char *name;
    Reply preference;
    // None: no Pro Tools.app at all.
    std::optional<QStringList> folders;
    // Replies left unset register no rule. Some cases set replies that must not be read, often
    // ones pointing to the opposite result, so that a rule applied too late or in the wrong order
    // shows up.
    std::optional<Reply> proToolsLanguages;
    std::optional<Reply> globalLanguages;
    std::optional<Reply> region;
    bool english;
    // The expected reads in their exact order. Listing the folders is no command and leaves no
    // trace here.
    QStringList commands;
};

// Has to stay above the table, which copies it during static initialisation; within one source
// file that runs in order of declaration.
const QStringList enDe{u"en.lproj"_s, u"de.lproj"_s};

const std::vector<DecisionCase> decisionCases = {
    {"PreferenceZeroIsEnglishWhateverElseSays", printed(u"0\n"_s), QStringList{u"de.lproj"_s},
     printed(defaultsArray({u"de-DE"_s})), std::nullopt, printed(u"de"_s), true, {u"preference"_s}},
    {"AnyOtherIntegerIsNotEnglishWhateverElseSays", printed(u" 2 \n"_s), QStringList{u"en.lproj"_s},
     printed(defaultsArray({u"en"_s})), std::nullopt, printed(u"en"_s), false, {u"preference"_s}},
    {"APreferenceThatIsNoIntegerIsPassedOver", printed(u"German\n"_s), enDe,
     printed(defaultsArray({u"de-DE"_s, u"en"_s})), std::nullopt, printed(u"English"_s), false,
     {u"preference"_s, u"Pro Tools languages"_s, u"region"_s}},
    {"AFailingPreferenceReadIsPassedOver", broken(), enDe, printed(defaultsArray({u"en-US"_s})), std::nullopt,
     printed(u"de"_s), true, {u"preference"_s, u"Pro Tools languages"_s, u"region"_s}},
    {"ANonZeroStatusIsNoPreference", Reply{1, u"0"_s, false}, enDe, printed(defaultsArray({u"de"_s})),
     std::nullopt, printed(u"en"_s), false, {u"preference"_s, u"Pro Tools languages"_s, u"region"_s}},
    {"NoProToolsIsEnglish", missing(), std::nullopt, printed(defaultsArray({u"de-DE"_s})), std::nullopt,
     printed(u"de"_s), true, {u"preference"_s}},
    {"ProToolsWithoutLanguageFoldersIsEnglish", missing(), QStringList{}, printed(defaultsArray({u"de-DE"_s})),
     std::nullopt, printed(u"de"_s), true, {u"preference"_s}},
    {"ItsOwnLanguageListPicksGerman", missing(), enDe, printed(defaultsArray({u"de-DE"_s, u"en"_s})),
     std::nullopt, printed(u"English"_s), false, {u"preference"_s, u"Pro Tools languages"_s, u"region"_s}},
    {"AListOfUnavailableLanguagesLeavesItToTheRegion", missing(), enDe, missing(),
     printed(defaultsArray({u"fr-FR"_s})), printed(u"English\n"_s), true,
     {u"preference"_s, u"Pro Tools languages"_s, u"global languages"_s, u"region"_s}},
    {"TheRegionDecidesForGermanToo", missing(), enDe, missing(), printed(defaultsArray({u"fr-FR"_s})),
     printed(u"de\n"_s), false,
     {u"preference"_s, u"Pro Tools languages"_s, u"global languages"_s, u"region"_s}},
    {"AnEmptyOwnListFallsBackToTheGlobalOne", missing(), enDe, printed(u"(\n)\n"_s),
     printed(defaultsArray({u"de-AT"_s, u"en-GB"_s})), printed(u"en"_s), false,
     {u"preference"_s, u"Pro Tools languages"_s, u"global languages"_s, u"region"_s}},
    {"AnEnglishFolderNamedInFullIsNotTheCodeEn", missing(), QStringList{u"English.lproj"_s, u"de.lproj"_s},
     printed(defaultsArray({u"en-US"_s, u"de"_s})), std::nullopt, printed(u"English"_s), false,
     {u"preference"_s, u"Pro Tools languages"_s, u"region"_s}},
    {"EnglishFoundAmongTheFolders", missing(), QStringList{u"en_GB.lproj"_s, u"fr.lproj"_s},
     printed(defaultsArray({u"ja"_s, u"EN-us"_s, u"fr"_s})), std::nullopt, printed(u"fr"_s), true,
     {u"preference"_s, u"Pro Tools languages"_s, u"region"_s}},
};

// Uses WithParamInterface rather than TestWithParam because the fixture already derives from
// ::testing::Test, and a second Test base would make the class ambiguous.
struct Decision : LanguageFixture, ::testing::WithParamInterface<DecisionCase> {};

TEST_P(Decision, IsProToolsEnglish) {
    const DecisionCase &c = GetParam();
    preference(c.preference);
    // An unset value leaves the applications folder empty, while an empty list creates the app
    // with a bare Resources folder. Both must end as English straight after the preference.
    if (c.folders) {
        installProTools(*c.folders);
    }
    if (c.proToolsLanguages) {
        proToolsLanguages(*c.proToolsLanguages);
    }
    if (c.globalLanguages) {
        globalLanguages(*c.globalLanguages);
    }
    if (c.region) {
        developmentRegion(*c.region);
    }
    EXPECT_EQ(test::runTask(check->isProToolsEnglish()), c.english);
    EXPECT_EQ(commands(), c.commands) << "the first rule that decides ends the check";
}

// The lambda turns the case name into the last part of the test name, so the names in the table
// must be unique and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ProToolsLanguage, Decision, ::testing::ValuesIn(decisionCases),
                         [](const auto &info) { return std::string(info.param.name); });

using ProToolsLanguage = LanguageFixture;

TEST_F(ProToolsLanguage, NothingIsKeptBetweenChecks) {
    german();
    EXPECT_FALSE(test::runTask(check->isProToolsEnglish()));
    // With the German folder gone, de-DE no longer matches and the next entry, en, does. The same
    // check object must therefore turn from false to true.
    ASSERT_TRUE(QDir(resources() + u"/de.lproj"_s).removeRecursively());
    EXPECT_TRUE(test::runTask(check->isProToolsEnglish())) << "the folders are listed again";
    EXPECT_EQ(commands().count(u"preference"_s), 2);
}

TEST_F(ProToolsLanguage, EveryFailingCommandIsLoggedAndTakenAsNeutral) {
    test::LogCapture log;
    preference(broken());
    // The folders are needed here: without them the check would end as English right after the
    // preference, and the other three reads would never run or log.
    installProTools(enDe);
    proToolsLanguages(broken());
    globalLanguages(broken());
    developmentRegion(broken());
    // No preference and no list leave the region to decide, and a region that can't be read counts
    // as "en".
    EXPECT_TRUE(test::runTask(check->isProToolsEnglish()));

    const QString failure = u"Failed to start defaults: No such file or directory"_s;
    // Compares the whole log, so both the order and the absence of further messages count. The
    // global list appears because the failed read of Pro Tools' own list yields no languages.
    EXPECT_EQ(log.messages(),
              (QStringList{u"readProToolsPreferredLanguage failed: "_s + failure,
                           u"readPreferredLanguages: [read, com.avid.ProTools, AppleLanguages] failed: "_s + failure,
                           u"readPreferredLanguages: [read, -g, AppleLanguages] failed: "_s + failure,
                           u"readProToolsDevelopmentRegion failed: "_s + failure}));
}

// ---- The building blocks ---------------------------------------------------------------------

TEST_F(ProToolsLanguage, PreferenceIsAnIntegerOrNothing) {
    // Surrounding whitespace is allowed and negative numbers count, but 1.5 is not cut down to 1.
    // Output of "0" with status 1 is nothing, since the status is judged before the text.
    const std::vector<std::pair<Reply, std::optional<int>>> cases = {
        {printed(u"0\n"_s), 0},           {printed(u"  7\n"_s), 7},      {printed(u"-1"_s), -1},
        {printed(u"German"_s), std::nullopt}, {printed(u"1.5"_s), std::nullopt}, {printed(u""_s), std::nullopt},
        {Reply{1, u"0"_s, false}, std::nullopt}, {broken(), std::nullopt},
    };
    for (const auto &[reply, expected] : cases) {
        // A new runner and check for each case keep the rules of earlier cases from answering.
        test::FakeProcessRunner runner;
        auto &rule = runner.on(u"defaults"_s, QStringList{u"read"_s, u"com.avid.ProTools"_s,
                                                         u"ProToolsPreferredLanguage"_s});
        rule.result = ProcessResult{reply.exitCode, reply.out, {}};
        if (reply.failsToStart) {
            rule.startFailure = u"gone"_s;
        }
        auto fresh = ProToolsLanguageCheck::create(runner, applications.path());
        EXPECT_EQ(test::runTask(fresh->readProToolsPreferredLanguage()), expected) << qPrintable(reply.out);
    }
}

TEST_F(ProToolsLanguage, DevelopmentRegionIsEnUnlessInfoPlistNamesAnother) {
    // Only the word English, in any letter case, is translated to "en". Other values are trimmed
    // but otherwise kept, so en_GB is not shortened to its primary part. A blank value, a nonzero
    // status and a failed start all fall back to "en".
    const std::vector<std::pair<Reply, QString>> cases = {
        {printed(u"English\n"_s), u"en"_s}, {printed(u"ENGLISH"_s), u"en"_s}, {printed(u" de \n"_s), u"de"_s},
        {printed(u"en_GB"_s), u"en_GB"_s},  {printed(u"\n"_s), u"en"_s},      {Reply{1, u"de"_s, false}, u"en"_s},
        {broken(), u"en"_s},
    };
    for (const auto &[reply, expected] : cases) {
        test::FakeProcessRunner runner;
        auto &rule = runner.on(u"defaults"_s, QStringList{u"read"_s, infoPlist(), u"CFBundleDevelopmentRegion"_s});
        rule.result = ProcessResult{reply.exitCode, reply.out, {}};
        if (reply.failsToStart) {
            rule.startFailure = u"gone"_s;
        }
        auto fresh = ProToolsLanguageCheck::create(runner, applications.path());
        EXPECT_EQ(test::runTask(fresh->readProToolsDevelopmentRegion()), expected) << qPrintable(reply.out);
    }
}

TEST_F(ProToolsLanguage, PreferredLanguagesComeFromTheFirstListThatHasAny) {
    // The array itself is well formed, so only the status of 1 can make the reader move on to the
    // global list.
    proToolsLanguages(Reply{1, defaultsArray({u"it"_s}), false});
    globalLanguages(printed(defaultsArray({u"fr-FR"_s, u"en"_s})));
    EXPECT_EQ(test::runTask(check->readPreferredLanguages()), (QStringList{u"fr-FR"_s, u"en"_s}));

    // This runner knows just Pro Tools' own list. Since that list has an entry, one call must be
    // enough.
    test::FakeProcessRunner none;
    none.on(u"defaults"_s, QStringList{u"read"_s, u"com.avid.ProTools"_s, u"AppleLanguages"_s}).result =
        ProcessResult{0, defaultsArray({u"ja"_s}), {}};
    auto own = ProToolsLanguageCheck::create(none, applications.path());
    EXPECT_EQ(test::runTask(own->readPreferredLanguages()), QStringList{u"ja"_s});
    EXPECT_EQ(none.calls().size(), 1U) << "the global list is read only when Pro Tools' own gives nothing";
}

TEST_F(ProToolsLanguage, AvailablePrimariesAreTheLanguageFoldersOfResourcesOnly) {
    installProTools({u"en.lproj"_s, u"English.lproj"_s, u"en_GB.lproj"_s, u"de-DE.lproj"_s, u"Base.lproj"_s,
                     u"Nested/it.lproj"_s, u"Elsewhere/ko.lproj"_s});
    // An entry counts by its name alone: this plain file still adds "fr" to the result.
    QFile file(resources() + u"/fr.lproj"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile(resources() + u"/Icon.icns"_s).open(QIODevice::WriteOnly));
    // A link is an entry like any other, and is not followed into.
    ASSERT_TRUE(QFile::link(resources() + u"/Elsewhere"_s, resources() + u"/Linked"_s));
    ASSERT_TRUE(QFile::link(resources() + u"/Elsewhere/ko.lproj"_s, resources() + u"/ja.lproj"_s));
    // This link points to nothing, yet its name still gives "pt".
    ASSERT_TRUE(QFile::link(resources() + u"/nowhere"_s, resources() + u"/pt-BR.lproj"_s));

    // The set merges en and en_GB into one "en" and lowercases English and Base. The languages it
    // and ko are absent because their folders lie one level deeper, and so is anything not ending
    // in .lproj.
    EXPECT_EQ(check->readProToolsAvailablePrimaries(),
              (QSet<QString>{u"en"_s, u"english"_s, u"de"_s, u"base"_s, u"fr"_s, u"ja"_s, u"pt"_s}));
}

TEST_F(ProToolsLanguage, NoProToolsFolderGivesNoLanguages) {
    EXPECT_TRUE(check->readProToolsAvailablePrimaries().isEmpty());
    // Another install place is never looked at.
    ASSERT_TRUE(QDir().mkpath(applications.path() + u"/Avid/Pro Tools.app/Contents/Resources/de.lproj"_s));
    EXPECT_TRUE(check->readProToolsAvailablePrimaries().isEmpty());
}

TEST(ProToolsLanguageParsing, LanguagesFromDefaults) {
    // Line endings, outer spaces and the trailing comma are removed, and entries left empty or
    // holding just a comma are dropped. Quotes come off only as a pair around the whole entry, so
    // a lone quote and `"it"x` stay as they are.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {u"(\n    \"en-GB\",\n    fr\n)\n"_s, {u"en-GB"_s, u"fr"_s}},
        {u"(\r\n  \"de-DE\",\r\n  \"en\"\r\n)"_s, {u"de-DE"_s, u"en"_s}},
        {u""_s, {}},
        {u"(\n)\n"_s, {}},
        {u"(\n    \"\",\n    \",\"\n)"_s, {}},
        {u"(\n \"\n)"_s, {u"\""_s}},
        {u"(\n \"zh-Hant\" , \n \"ja\"\n)"_s, {u"zh-Hant"_s, u"ja"_s}},
        {u"(\n  \"it\"x\n)"_s, {u"\"it\"x"_s}},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(languagesFromDefaults(text), expected) << qPrintable(text);
    }
}

TEST(ProToolsLanguageParsing, PrimarySubtagAndEnglishCodes) {
    // The primary part is the trimmed, lowercased text before the first hyphen or underscore. A
    // blank code counts as English, but "-en" does not, although its primary part is empty too:
    // the two functions treat emptiness differently.
    const std::vector<std::tuple<QString, QString, bool>> cases = {
        {u"en"_s, u"en"_s, true},          {u" EN-us "_s, u"en"_s, true},   {u"en_GB-x"_s, u"en"_s, true},
        {u"de-DE"_s, u"de"_s, false},      {u"English"_s, u"english"_s, false}, {u""_s, u""_s, true},
        {u"   "_s, u""_s, true},           {u"-en"_s, u""_s, false},        {u"zh_Hant-TW"_s, u"zh"_s, false},
    };
    for (const auto &[code, primary, english] : cases) {
        EXPECT_EQ(primarySubtag(code), primary) << qPrintable(code);
        EXPECT_EQ(isEnglishLangCode(code), english) << qPrintable(code);
    }
}

TEST(ProToolsLanguageParsing, ResolveEffectiveLanguage) {
    // The first preferred entry whose primary part is available wins, here " DE-at" through "de",
    // ahead of en. Without a match the region is returned as given, even if it is unavailable or
    // empty.
    const QSet<QString> available{u"en"_s, u"de"_s};
    EXPECT_EQ(resolveEffectiveLanguage({u"fr"_s, u" DE-at"_s, u"en"_s}, available, u"en"_s), u" DE-at"_s)
        << "the entry comes back unchanged";
    EXPECT_EQ(resolveEffectiveLanguage({u"fr"_s, u"ja"_s}, available, u"xx"_s), u"xx"_s);
    EXPECT_EQ(resolveEffectiveLanguage({}, available, u""_s), u""_s);
    EXPECT_EQ(resolveEffectiveLanguage({u"en"_s}, {}, u"de"_s), u"de"_s);
}

// ---- Running and the entry points -----------------------------------------------------------

TEST_F(ProToolsLanguage, RunningIsAnyOutputOfPgrep) {
    // Whitespace alone does not count as output.
    const std::vector<std::pair<Reply, bool>> cases = {
        {printed(u"4312\n"_s), true}, {Reply{1, u""_s, false}, false}, {printed(u" \n"_s), false},
        {broken(), false},
    };
    for (const auto &[reply, expected] : cases) {
        test::LogCapture log;
        test::FakeProcessRunner runner;
        auto &rule = runner.on(u"pgrep"_s, QStringList{u"Pro Tools"_s});
        rule.result = ProcessResult{reply.exitCode, reply.out, {}};
        if (reply.failsToStart) {
            rule.startFailure = u"No such file or directory"_s;
        }
        auto fresh = ProToolsLanguageCheck::create(runner, applications.path());
        EXPECT_EQ(test::runTask(fresh->isProToolsRunning()), expected) << qPrintable(reply.out);
        // Finding no process is an ordinary answer and logs nothing, whereas a failed start is
        // logged and then treated as not running.
        EXPECT_EQ(log.messages(),
                  reply.failsToStart
                      ? QStringList{u"isProToolsRunning failed: Failed to start pgrep: No such file or directory"_s}
                      : QStringList{});
    }
}

TEST_F(ProToolsLanguage, ShouldWarnOnlyWhileProToolsRunsInAnotherLanguage) {
    german();
    // The first answer holds for one call only, so the second check sees a running Pro Tools while
    // the language setup stays the same.
    running(Reply{1, {}, false}).times = 1;
    running(printed(u"4312\n"_s));
    EXPECT_FALSE(test::runTask(check->shouldWarnProToolsNotEnglish()));
    EXPECT_EQ(commands(), QStringList{u"pgrep"_s}) << "nothing is read while Pro Tools isn't running";
    EXPECT_TRUE(test::runTask(check->shouldWarnProToolsNotEnglish()));
}

TEST_F(ProToolsLanguage, ShouldNotWarnForAnEnglishProTools) {
    preference(printed(u"0"_s));
    running(printed(u"4312\n"_s));
    EXPECT_FALSE(test::runTask(check->shouldWarnProToolsNotEnglish()));
}

TEST_F(ProToolsLanguage, WarnsOncePerRun) {
    german();
    auto view = std::make_shared<test::FakeDawView>();
    // Each call is run to its end before the next begins, so the second and third already find the
    // flag set.
    for (int call = 0; call < 3; ++call) {
        test::runTask(check->warnProToolsEnglishOnce(view));
    }
    EXPECT_EQ(view->englishDialogs, 1);
    EXPECT_TRUE(check->proToolsEnglishWarned());
    EXPECT_EQ(commands().count(u"preference"_s), 1) << "once warned, nothing is checked again";
}

TEST_F(ProToolsLanguage, AnEnglishProToolsIsCheckedOnEveryCallAndNeverWarned) {
    preference(printed(u"0"_s));
    auto view = std::make_shared<test::FakeDawView>();
    test::runTask(check->warnProToolsEnglishOnce(view));
    test::runTask(check->warnProToolsEnglishOnce(view));
    EXPECT_EQ(view->englishDialogs, 0);
    EXPECT_FALSE(check->proToolsEnglishWarned());
    // An English result does not set the flag and is not remembered, so a later call reads the
    // preference afresh.
    EXPECT_EQ(commands().count(u"preference"_s), 2);
}

TEST_F(ProToolsLanguage, AViewNoLongerShownGetsNoDialogButTheWarningCounts) {
    german();
    auto closed = std::make_shared<test::FakeDawView>();
    // The language is still checked for a view that is gone, and the flag is set whether or not
    // the dialog could be shown.
    closed->isMounted = false;
    test::runTask(check->warnProToolsEnglishOnce(closed));
    EXPECT_EQ(closed->englishDialogs, 0);
    EXPECT_TRUE(check->proToolsEnglishWarned());

    auto shown = std::make_shared<test::FakeDawView>();
    test::runTask(check->warnProToolsEnglishOnce(shown));
    EXPECT_EQ(shown->englishDialogs, 0) << "the run's one warning was spent";

    // The flag belongs to the check object, so a new one starts unwarned even though it shares the
    // runner and the folder.
    auto again = ProToolsLanguageCheck::create(processes, applications.path());
    test::runTask(again->warnProToolsEnglishOnce(nullptr));
    EXPECT_TRUE(again->proToolsEnglishWarned()) << "no view at all is a view no longer shown";
}

// A view whose dialog stays up until closed().
class HeldDialogView final : public DawView {
public:
    bool mounted() const override { return true; }
    NoticeId showLoadingNotice(const QString &) override { return 0; }
    void removeNotice(NoticeId) override {}
    NoticeId showErrorNotice(const QString &, const QString &, std::function<void()>) override { return 0; }
    QCoro::Task<> showProToolsEnglishDialog() override {
        // Counts before suspending, which lets a test wait for the number to know that the dialog
        // is up.
        ++englishDialogs;
        co_await closed_.wait();
    }
    // Resumes the coroutine waiting in showProToolsEnglishDialog(), and with it the caller
    // awaiting the dialog.
    void close() { closed_.setValue(); }

    int englishDialogs = 0;

private:
    OneShot<void> closed_;
};

TEST_F(ProToolsLanguage, ACheckLetGoWhileItsDialogIsUpFinishesItsWork) {
    german();
    auto view = std::make_shared<HeldDialogView>();
    bool finished = false;
    // The task and the flag are passed as parameters, not captured. The lambda object is gone
    // after this statement while its coroutine is still suspended, and captures would go with it,
    // whereas parameters live in the coroutine's own frame.
    [](QCoro::Task<> warning, bool &done) -> QCoro::Task<> {
        co_await std::move(warning);
        done = true;
    }(check->warnProToolsEnglishOnce(view), finished);
    // The check must have reached the dialog before it is let go, otherwise the test would not
    // cover the waiting state.
    ASSERT_TRUE(test::spinUntil([&] { return view->englishDialogs == 1; }));

    // A weak pointer observes the lifetime without extending it. After the reset, only the
    // suspended call can still own the check, and once that finishes the object must be gone.
    const std::weak_ptr<ProToolsLanguageCheck> held = check;
    check.reset();
    EXPECT_FALSE(held.expired()) << "the waiting call keeps it";
    view->close();
    EXPECT_TRUE(test::spinUntil([&] { return finished; }));
    EXPECT_TRUE(held.expired());
}

// ensureProToolsEnglish() takes the running DAW from the providers, while the once flag sits in
// the check. Tests therefore set the DAW before they call it.
struct ProToolsEnglishGate : LanguageFixture {
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
    std::shared_ptr<test::FakeDawView> view = std::make_shared<test::FakeDawView>();
};

TEST_F(ProToolsEnglishGate, OnlyProToolsAsTheRunningDawIsChecked) {
    // Anything but Pro Tools alone lets the user pass, including both DAWs running at once and a
    // state not yet known.
    for (const std::optional<RunningDaw> daw :
         {std::optional(RunningDaw::logic), std::optional(RunningDaw::both), std::optional(RunningDaw::none),
          std::optional<RunningDaw>()}) {
        providers.read(utilityStatesProvider)->daw = daw;
        EXPECT_TRUE(test::runTask(check->ensureProToolsEnglish(view, providers))) << qPrintable(runningDawCode(daw));
    }
    // Passing is not enough: no command may have been run at all, not even `pgrep`.
    EXPECT_TRUE(processes.calls().empty()) << qPrintable(commands().join(u", "_s));
    EXPECT_EQ(view->englishDialogs, 0);
}

TEST_F(ProToolsEnglishGate, WarnsOnEveryCallWhateverTheOnceFlagSays) {
    german();
    providers.read(utilityStatesProvider)->daw = RunningDaw::proTools;
    test::runTask(check->warnProToolsEnglishOnce(view));
    for (int call = 0; call < 3; ++call) {
        EXPECT_FALSE(test::runTask(check->ensureProToolsEnglish(view, providers)));
    }
    // One dialog comes from the once-only warning and three from the gate, which neither obeys the
    // flag nor is silenced by it.
    EXPECT_EQ(view->englishDialogs, 4);

    view->isMounted = false;
    // Without a mounted view there is no dialog, but the answer is still no, so the caller is held
    // back either way.
    EXPECT_FALSE(test::runTask(check->ensureProToolsEnglish(view, providers)));
    EXPECT_EQ(view->englishDialogs, 4);
}

TEST_F(ProToolsEnglishGate, AnEnglishProToolsPasses) {
    preference(printed(u"0"_s));
    providers.read(utilityStatesProvider)->daw = RunningDaw::proTools;
    EXPECT_TRUE(test::runTask(check->ensureProToolsEnglish(view, providers)));
    EXPECT_EQ(view->englishDialogs, 0);
}

TEST_F(ProToolsEnglishGate, OneCheckPerRunMadeFromTheRunsServices) {
    test::FakeClock clock;
    // The override has to come before the first read of proToolsLanguageProvider, which builds its
    // check from these services.
    providers.overrideWith(dawServicesProvider, std::make_shared<DawServices>(DawServices{
                                                    .clock = clock,
                                                    .processes = processes,
                                                    .ptslAddress = u"127.0.0.1:1"_s,
                                                    .applications = applications.path(),
                                                }));
    german();
    const std::shared_ptr<ProToolsLanguageCheck> first = providers.read(proToolsLanguageProvider);
    EXPECT_EQ(providers.read(proToolsLanguageProvider), first);
    test::runTask(first->warnProToolsEnglishOnce(view));
    // In any other folder the check would find no language folders, take Pro Tools as English and
    // show nothing.
    EXPECT_EQ(view->englishDialogs, 1) << "it looked in the run's applications folder";
    // Reading the provider again gives the same object, flag included, so the count stays at one.
    test::runTask(providers.read(proToolsLanguageProvider)->warnProToolsEnglishOnce(view));
    EXPECT_EQ(view->englishDialogs, 1);
}

} // namespace
} // namespace kavrin
