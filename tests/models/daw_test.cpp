#include "models/daw.h"

#include "model_test_support.h"

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// A queued session's DAW, as the session file spells it and as the logs show it.
TEST(DawText, EveryDawReadsBackFromItsName) {
    const struct {
        Daw daw;
        QString name;
        QString text;
    } cases[] = {
        {Daw::protools, u"protools"_s, u"Daw.protools"_s},
        {Daw::logicpro, u"logicpro"_s, u"Daw.logicpro"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(enumName(c.daw), c.name);
        EXPECT_EQ(enumText(c.daw), c.text);
        EXPECT_EQ(enumFromName<Daw>(c.name.toStdString()), c.daw);
    }
    // Other spellings of a DAW are no DAW: the name is read exactly.
    for (const char *other : {"logic", "proTools", "Protools", "logicPro", "Pro Tools", ""}) {
        EXPECT_EQ(enumFromName<Daw>(other), std::nullopt) << other;
    }
}

// The app's own DAW as the screens show it and analytics carry it ("current_daw").
TEST(DawText, EveryDawReadsBackFromItsDisplayName) {
    const struct {
        Daw daw;
        QString name;
    } cases[] = {
        {Daw::protools, u"Pro Tools"_s},
        {Daw::logicpro, u"Logic Pro"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(dawDisplayName(c.daw), c.name);
        EXPECT_EQ(dawFromDisplayName(c.name), c.daw);
    }
    // Read exactly: the enum's names, another case, a process name or nothing are no DAW.
    for (const QString &other :
         {u"protools"_s, u"logicpro"_s, u"pro tools"_s, u"Logic Pro Creator Studio"_s, u"Logic"_s, u" Pro Tools"_s, u""_s}) {
        EXPECT_EQ(dawFromDisplayName(other), std::nullopt) << other.toStdString();
    }
}

// The running DAWs as analytics and the logs carry them.
TEST(DawText, EveryRunningDawReadsBackFromItsCode) {
    const struct {
        std::optional<RunningDaw> daw;
        QString code;
        QString text; // empty: none
    } cases[] = {
        {RunningDaw::none, u"none"_s, u"RunningDaw.none"_s},
        {RunningDaw::logic, u"logic"_s, u"RunningDaw.logic"_s},
        {RunningDaw::proTools, u"protools"_s, u"RunningDaw.proTools"_s},
        {RunningDaw::both, u"all"_s, u"RunningDaw.both"_s},
        // Before the first detection.
        {std::nullopt, u""_s, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(runningDawCode(c.daw), c.code);
        EXPECT_EQ(runningDawFromCode(c.code), c.daw);
        if (c.daw) {
            EXPECT_EQ(enumText(*c.daw), c.text);
        }
    }
    // Any other text matched none of the codes before, so it reads as no detection: the detection's
    // "error", the enum's own names, another case.
    for (const QString &other : {u"error"_s, u"both"_s, u"proTools"_s, u"logicpro"_s, u"Logic"_s, u"ALL"_s, u" none"_s}) {
        EXPECT_EQ(runningDawFromCode(other), std::nullopt) << other.toStdString();
    }
}

} // namespace
} // namespace kavrin
