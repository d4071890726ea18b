/*
 * Saves the import settings and instrument classes to .zelta preset files and loads them back,
 * using real files in a temporary folder and scripted dialog answers. PresetRig holds one set of
 * stores; its save() and load() queue a dialog answer and then run the task to its end, so a
 * Failure comes out of the call itself. The load tests start from presetJson() and change one part
 * of it. A load checks the whole file before it touches a store: a wrong value refuses everything,
 * while a missing setting is only logged and skipped.
 */
#include "features/settings/internal/settings_actions/import_presets.h"

#include "base/async/errors.h"
#include "fake_file_dialogs.h"
#include "log_capture.h"
#include "run_task.h"
#include "settings_needs_rig.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

InstrumentClass makeClass(const QString &id, quint32 color, const QString &route, const QStringList &typeIds) {
    std::vector<InstrumentType> types;
    for (const QString &typeId : typeIds) {
        // The name is the id in capitals, so a swap of the two fields would show in the saved
        // file. Only "tabla" is marked custom, which gives the tests both kinds of type.
        types.push_back({typeId, typeId.toUpper(), typeId == u"tabla"});
    }
    return InstrumentClass(
        InstrumentClass::Args{.color = color, .id = id, .types = std::move(types), .routeOutput = route});
}

// One separate set of stores with the classes Drums and Keys, plus a folder that is removed with
// the rig. The member order matters: the context, settings and classes are initialised from the
// providers, so these must be declared before them. The preferences live in memory, so each rig
// starts from the default settings.
struct PresetRig {
    QTemporaryDir dir;
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
    AppContext context{providers};
    test::SettingsNeedsRig needsOf;
    test::FakeFileDialogs dialogs;
    std::shared_ptr<InstrumentNotifier> settings = providers.read(instrumentNotifierProvider);
    std::shared_ptr<InstrumentClassNotifier> classes = providers.read(instrumentProvider);

    PresetRig() {
        // The context gets a plain pointer to the rig's own member, so the rig must outlive every
        // task run on that context.
        context.fileDialogs = &dialogs;
        classes->setInstrumentClasses({makeClass(u"Drums"_s, 0xFFBC1516, u"Drum Bus"_s, {u"kick"_s, u"tabla"_s}),
                                       makeClass(u"Keys"_s, 0xFF00BE2D, {}, {})});
    }
    QString pathOf(const QString &name) const { return dir.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const {
        QFile file(pathOf(name));
        // ASSERT_TRUE returns from this helper only, and compiles only because it returns void.
        // The calling test goes on with the failure recorded.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read(const QString &name) const {
        QFile file(pathOf(name));
        // A file that cannot be opened reads as no bytes, so a comparison with the expected
        // content fails in the normal way.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void save(std::optional<QString> answer, std::optional<QString> proposed = {}) {
        // The answer is queued before the task runs, because the task asks the dialog while it
        // runs. An answer of nullopt stands for a cancelled dialog.
        dialogs.saveAnswers.push_back(answer);
        test::runTask(saveSettingsToFile(needsOf(context), nullptr, proposed));
    }
    void load(const QString &name) {
        // The open dialog answers with a list of paths, here just one. The file need not exist,
        // which the tests of failing loads make use of.
        dialogs.answers.push_back(QStringList{pathOf(name)});
        test::runTask(loadSettingsFromFile(needsOf(context), nullptr));
    }
    QStringList classIds() const {
        QStringList ids;
        for (const InstrumentClass &instrumentClass : classes->instruments) {
            ids << instrumentClass.id;
        }
        return ids;
    }
};

// A valid preset that differs from a fresh store in every value a load applies.
Json presetJson() {
    // The keys a load ignores also differ from a fresh store, so applying one by mistake would
    // show. The class's name differs from its id to tell which of them is used. The colour
    // 4278190335 is 0xFF0000FF.
    return Json::parse(R"js({"renamingStyle":"2","importSettings":"3","importSettingsLogic":"2",
        "clipRenameSettings":"3","clipRenameSettingsLogic":"2","trackRenameSettings":"2",
        "isStripSilenceActive":false,"isStereoMonoActive":false,"stripTreshold":-60.5,
        "stripDuration":1200.0,"clipStart":10.0,"clipEnd":20.0,
        "instrument_classes":[{"id":"Bass","name":"Low end","color":4278190335,"route":"Bass Bus",
          "types":[{"id":"bass","name":"Bass","isCustom":false}]}],
        "colorCodeSettings":"None","colorCodeSettingsLogic":"Auto (96)"})js");
}

// The preset with `key`'s value replaced by lists nested `depth` deep, first in the file.
QByteArray nestedUnder(const char *key, int depth) {
    Json rest = presetJson();
    rest.erase(key);
    // The text is put together by hand, so that no nested value has to be built first. With
    // "clipEnd" and depth 2 it begins {"clipEnd":[[]], and mid(1) drops the opening brace of the
    // rest, which then continues the same object. The key was erased above, so it occurs only
    // once.
    return "{\"" + QByteArray(key) + "\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + "," +
           QByteArray::fromStdString(rest.dump()).mid(1);
}

TEST(ImportPresetSave, WritesTheExactFileAndNamesThePresetAfterIt) {
    PresetRig rig;
    // The track height has no key in the expected bytes below: changing it must not alter the
    // preset.
    rig.settings->setTrackHeight(6);
    rig.save(rig.pathOf(u"Drums"_s), u"Old"_s);

    // "Old" is only the name offered in the dialog. The preset's name comes from the file chosen
    // there.
    EXPECT_EQ(rig.dialogs.proposedNames, (std::vector<QString>{u"Old"_s}));
    EXPECT_EQ(rig.dialogs.askedExtensions.back(), (QStringList{u"zelta"_s}));
    EXPECT_EQ(rig.settings->presetName, u"Drums"_s);
    // The extension is added to the chosen name, so nothing may be left under the bare one.
    EXPECT_FALSE(QFile::exists(rig.pathOf(u"Drums"_s)));
    // The comparison covers the key order, the missing blanks and the .0 of whole numbers. Colours
    // are written as unsigned decimal numbers, 0xFFBC1516 as 4290516246, and a class without a
    // route gets an empty text.
    const QByteArray expected =
        R"({"renamingStyle":"3","importSettings":"1","importSettingsLogic":"1","clipRenameSettings":"1",)"
        R"("clipRenameSettingsLogic":"1","trackRenameSettings":"1","isStripSilenceActive":true,)"
        R"("isStereoMonoActive":true,"stripTreshold":-90.0,"stripDuration":4000.0,"clipStart":336.0,)"
        R"("clipEnd":336.0,"instrument_classes":[{"id":"Drums","name":"Drums","color":4290516246,)"
        R"("route":"Drum Bus","types":[{"id":"kick","name":"KICK","isCustom":false},)"
        R"({"id":"tabla","name":"TABLA","isCustom":true}]},{"id":"Keys","name":"Keys","color":4278238765,)"
        R"("route":"","types":[]}],"colorCodeSettings":"Color palette","colorCodeSettingsLogic":"Color palette"})";
    EXPECT_EQ(rig.read(u"Drums.zelta"_s), expected);
}

TEST(ImportPresetSave, ExtensionAndNameCases) {
    struct Case {
        QString chosen;
        QString file;
        QString presetName;
    };
    // The file gets the extension only if the chosen name does not already end in it, but the
    // preset's name loses it wherever it occurs. "Mix.zelta.v2" is therefore saved as
    // "Mix.zelta.v2.zelta" and named "Mix.v2".
    const std::vector<Case> cases = {
        {u"Drums.zelta"_s, u"Drums.zelta"_s, u"Drums"_s},
        {u"Mix.zelta.v2"_s, u"Mix.zelta.v2.zelta"_s, u"Mix.v2"_s},
        {u"a.zelta.zelta"_s, u"a.zelta.zelta"_s, u"a"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        PresetRig rig;
        rig.save(rig.pathOf(c.chosen));
        // The whole folder is compared, so a leftover temporary file would fail the test as well.
        EXPECT_EQ(QDir(rig.dir.path()).entryList(QDir::Files), QStringList{c.file});
        EXPECT_EQ(rig.settings->presetName, c.presetName);
    }
}

TEST(ImportPresetSave, CancelChangesNothingAndAFailedWriteKeepsTheOldName) {
    PresetRig rig;
    rig.settings->setPresetName(u"Before"_s);
    rig.save(std::nullopt);
    EXPECT_EQ(rig.settings->presetName, u"Before"_s);

    // The folder does not exist, so the write fails. The name may change only after a successful
    // write, or the app would show a preset that was never saved.
    EXPECT_THROW(rig.save(rig.pathOf(u"missing-folder/After"_s)), Failure);
    EXPECT_EQ(rig.settings->presetName, u"Before"_s);
}

TEST(ImportPresetLoad, RoundTripRestoresSettingsAndClasses) {
    PresetRig rig;
    // These three values differ from the defaults 4000.0, "Color palette" and true, so a fresh
    // store cannot match them by chance.
    rig.settings->setStripDuration(1500.0);
    rig.settings->setColorCodeSettingLogic(u"Auto (24)"_s);
    rig.settings->setStereoMonoActive(false);
    rig.save(rig.pathOf(u"Bass"_s));
    // Rename on disk: the preset takes the file's name.
    ASSERT_TRUE(QFile::rename(rig.pathOf(u"Bass.zelta"_s), rig.pathOf(u"Keys.zelta"_s)));
    const Json saved = rig.classes->instruments.front().toJson();

    // The second rig has its own stores and folder, so the settings checked below can reach it
    // only through the copied file.
    PresetRig fresh;
    ASSERT_TRUE(QFile::copy(rig.pathOf(u"Keys.zelta"_s), fresh.pathOf(u"Keys.zelta"_s)));
    fresh.load(u"Keys.zelta"_s);
    EXPECT_EQ(fresh.settings->presetName, u"Keys"_s);
    EXPECT_EQ(fresh.settings->stripDuration, 1500.0);
    EXPECT_EQ(fresh.settings->colorCodeSettingsLogic, u"Auto (24)"_s);
    EXPECT_FALSE(fresh.settings->isStereoMonoActive);
    EXPECT_EQ(fresh.classIds(), (QStringList{u"Drums"_s, u"Keys"_s}));
    EXPECT_EQ(fresh.classes->instruments.front().toJson().dump(), saved.dump());
}

TEST(ImportPresetLoad, AppliesTheLoadedKeysOnlyAndNamesClassesByTheirIds) {
    PresetRig rig;
    rig.write(u"Mine.zelta"_s, QByteArray::fromStdString(presetJson().dump()));
    test::LogCapture log;
    rig.load(u"Mine.zelta"_s);

    const InstrumentNotifier &s = *rig.settings;
    EXPECT_EQ(s.clipRenameSettings, u"3"_s);
    EXPECT_EQ(s.trackRenameSettings, u"2"_s);
    EXPECT_FALSE(s.isStripSilenceActive);
    EXPECT_EQ(s.stripTreshold, -60.5);
    EXPECT_EQ(s.clipEnd, 20.0);
    EXPECT_EQ(s.colorCodeSettings, u"None"_s);
    // Written but never loaded.
    EXPECT_EQ(s.renamingStyle, u"3"_s);
    EXPECT_EQ(s.importSettings, u"1"_s);
    EXPECT_EQ(s.importSettingsLogic, u"1"_s);
    EXPECT_EQ(s.clipRenameSettingsLogic, u"1"_s);
    // The lines below index the first class, so a wrong count has to stop the test here.
    ASSERT_EQ(rig.classes->instruments.size(), 1u);
    // The file calls this class "Low end", but the id takes the place of the name.
    EXPECT_EQ(rig.classes->instruments[0].name, u"Bass"_s);
    EXPECT_EQ(rig.classes->instruments[0].route, u"Bass Bus"_s);
    EXPECT_EQ(rig.classes->instruments[0].color, 0xFF0000FFu);
    EXPECT_TRUE(log.messages().filter(u"Error loading"_s).isEmpty());
}

TEST(ImportPresetLoad, AMissingSettingIsLoggedAndTheRestApplied) {
    PresetRig rig;
    Json preset = presetJson();
    preset.erase("clipEnd");
    // Written by hand: a whole number where the app writes 4000.0.
    preset["stripDuration"] = 3000;
    rig.write(u"P.zelta"_s, QByteArray::fromStdString(preset.dump()));
    test::LogCapture log;
    rig.load(u"P.zelta"_s);
    // The whole filtered list is compared, so the missing key must be reported once and no other
    // key at all.
    EXPECT_EQ(log.messages().filter(u"Error loading"_s), QStringList{u"Error loading clipEnd: missing"_s});
    // The skipped setting keeps the value it had before the load, here the default.
    EXPECT_EQ(rig.settings->clipEnd, 336.0);
    // An integer in the file is accepted for a setting that is held as a double.
    EXPECT_EQ(rig.settings->stripDuration, 3000.0);
    // The other settings and the classes still arrive.
    EXPECT_EQ(rig.classIds(), QStringList{u"Bass"_s});
    EXPECT_EQ(rig.settings->colorCodeSettings, u"None"_s);
    EXPECT_EQ(rig.settings->presetName, u"P"_s);
}

TEST(ImportPresetLoad, RepeatedClassIdsAreNumbered) {
    PresetRig rig;
    Json preset = presetJson();
    // This entry has neither a name nor a route, and it still loads: both may be left out.
    Json drums = Json::parse(R"({"id":"Drums","color":4290516246,"types":[]})");
    preset["instrument_classes"] = Json::array({drums, drums, drums});
    rig.write(u"P.zelta"_s, QByteArray::fromStdString(preset.dump()));
    rig.load(u"P.zelta"_s);
    // The first class keeps its id and each later one gets the next number, so ids stay unique
    // within the store. The name follows the changed id.
    EXPECT_EQ(rig.classIds(), (QStringList{u"Drums"_s, u"Drums-1"_s, u"Drums-2"_s}));
    EXPECT_EQ(rig.classes->instruments[1].name, u"Drums-1"_s);
}

// Loads that must leave every store exactly as it was.
TEST(ImportPresetLoad, RefusedFilesChangeNothing) {
    const auto withClasses = [](Json classes) {
        Json preset = presetJson();
        preset["instrument_classes"] = std::move(classes);
        return QByteArray::fromStdString(preset.dump());
    };
    const auto withoutClasses = [] {
        Json preset = presetJson();
        preset.erase("instrument_classes");
        return QByteArray::fromStdString(preset.dump());
    };
    // Starts from an entry that would load and replaces a single field, so that field alone can be
    // the cause of the refusal.
    const auto classWith = [](const char *field, Json value) {
        Json entry = Json::parse(R"({"id":"X","color":4290516246,"types":[]})");
        entry[field] = std::move(value);
        return Json::array({entry});
    };
    // Does the same for a top-level setting. The key stays present with a bad value, which refuses
    // the file, whereas a missing key would only be logged.
    const auto withSetting = [](const char *key, Json value) {
        Json preset = presetJson();
        preset[key] = std::move(value);
        return QByteArray::fromStdString(preset.dump());
    };
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *reason; // empty: refused without a word
    };
    // Several rows sit just past a limit: 4294967296 is one more than 32 bits can hold, and the
    // oversized file is one byte over 1 MiB. That file is all blanks and no JSON either, so its
    // reason shows that the size is checked before parsing. The list under "clipStart" is 200
    // deep, within the 256 levels allowed, so it is refused for its kind and not its depth. "None"
    // is a known "colorCodeSettings" value but not one for "colorCodeSettingsLogic".
    const std::vector<Case> cases = {
        {"not JSON", "{\"clipEnd\": 1.0", "it is not valid JSON"},
        {"an array", "[]", "it does not hold a JSON object"},
        {"no classes", withoutClasses(), "it holds no \"instrument_classes\" list"},
        {"classes not a list", withClasses(Json::object()), "it holds no \"instrument_classes\" list"},
        {"colour past 32 bits", withClasses(classWith("color", 4294967296LL)), "class 1: its colour"},
        {"negative colour", withClasses(classWith("color", -1)), "class 1: its colour"},
        {"colour as text", withClasses(classWith("color", "red")), "class 1: its colour"},
        {"empty id", withClasses(classWith("id", "")), "class 1: its id"},
        {"types not objects", withClasses(classWith("types", Json::array({"kick"}))), "class 1: a type"},
        {"route not a text", withClasses(classWith("route", 5)), "class 1: its \"route\""},
        {"oversized", QByteArray(1024 * 1024 + 1, ' '), "it is larger than 1 MiB"},
        {"a value nested 130,000 deep", nestedUnder("clipEnd", 130'000), "it nests deeper than 256 levels"},
        {"export preset", R"({"version":2,"instrument_classes":[]})", ""},
        // A setting of the wrong kind or out of its range, named by its key.
        {"a code of the wrong kind", withSetting("clipRenameSettings", 3),
         "\"clipRenameSettings\" must be a text, not an integer"},
        {"an unknown code", withSetting("trackRenameSettings", "7"), "\"trackRenameSettings\" must be one of \"1\", \"2\""},
        {"a flag as text", withSetting("isStereoMonoActive", "false"), "\"isStereoMonoActive\" must be a flag, not a text"},
        {"a number as a list", withSetting("clipStart", Json::parse(std::string(200, '[') + std::string(200, ']'))),
         "\"clipStart\" must be a number, not a list"},
        {"a threshold above 0 dB", withSetting("stripTreshold", 12.0), "\"stripTreshold\" must be a number from -96 to 0"},
        {"a threshold below the floor", withSetting("stripTreshold", -1e300),
         "\"stripTreshold\" must be a number from -96 to 0"},
        {"a negative pad", withSetting("clipEnd", -1.5), "\"clipEnd\" must be a number from 0 to 4000"},
        {"a duration past the bound", withSetting("stripDuration", 4000.5),
         "\"stripDuration\" must be a number from 0 to 4000"},
        {"an unknown colour style", withSetting("colorCodeSettingsLogic", "None"),
         "\"colorCodeSettingsLogic\" must be one of"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PresetRig rig;
        // Set before the listeners are added, so that this change is not counted.
        rig.settings->setPresetName(u"Kept"_s);
        rig.write(u"Broken.zelta"_s, c.bytes);
        const Json before = Json::array({rig.classes->instruments[0].toJson(), rig.classes->instruments[1].toJson()});
        // Counting notifications also catches a store that is changed and then put back, which
        // comparing the values before and after would miss.
        int heard = 0;
        rig.settings->addListener([&] { ++heard; });
        rig.classes->addListener([&] { ++heard; });
        test::LogCapture log;

        QString failure;
        try {
            rig.load(u"Broken.zelta"_s);
        } catch (const Failure &error) {
            // The text stays empty when the load returns normally, which is how the silent row is
            // told from the others.
            failure = error.message();
        }
        if (*c.reason == '\0') {
            EXPECT_TRUE(failure.isEmpty());
            // The export preset is turned away without an error and without a log line.
            EXPECT_TRUE(log.lines().isEmpty());
        } else {
            // The reasons in the table may be only the beginning of the message, so just the start
            // is compared.
            EXPECT_TRUE(failure.startsWith(u"The preset \"Broken.zelta\" was not loaded: "_s + QString::fromUtf8(c.reason)))
                << failure.toStdString();
        }
        EXPECT_EQ(heard, 0);
        EXPECT_EQ(rig.settings->presetName, u"Kept"_s);
        EXPECT_EQ(Json::array({rig.classes->instruments[0].toJson(), rig.classes->instruments[1].toJson()}).dump(),
                  before.dump());
    }
}

TEST(ImportPresetLoad, CancelledOrUnreadableFileChangesNothing) {
    PresetRig rig;
    rig.dialogs.answers.push_back(std::nullopt);
    // The task is run directly here because rig.load() always queues a path and cannot stand for a
    // cancelled dialog.
    test::runTask(loadSettingsFromFile(rig.needsOf(rig.context), nullptr));
    EXPECT_EQ(rig.classIds(), (QStringList{u"Drums"_s, u"Keys"_s}));
    // No such file was written, so this load gets past the dialog and fails at reading.
    EXPECT_THROW(rig.load(u"nowhere.zelta"_s), Failure);
    EXPECT_EQ(rig.classIds(), (QStringList{u"Drums"_s, u"Keys"_s}));
}

TEST(ImportPresetLoad, WhatIsNotARegularFileIsRefusedWithoutWaitingOnIt) {
    PresetRig rig;
    // Nobody ever writes into the FIFO: opening it to read would wait for good.
    ASSERT_EQ(::mkfifo(QFile::encodeName(rig.pathOf(u"Pipe.zelta"_s)).constData(), 0600), 0);
    // A folder whose name carries the preset extension passes for a preset by name alone, so the
    // kind of the entry has to be checked.
    ASSERT_TRUE(QDir(rig.dir.path()).mkdir(u"Folder.zelta"_s));
    for (const QString &name : {u"Pipe.zelta"_s, u"Folder.zelta"_s}) {
        SCOPED_TRACE(name.toStdString());
        QString failure;
        try {
            rig.load(name);
        } catch (const Failure &error) {
            failure = error.message();
        }
        // Both kinds give the same message, with the file's name in it. A load that tried to read
        // the FIFO would never reach this line.
        EXPECT_EQ(failure, u"The preset \"%1\" was not loaded: it cannot be read (it is not a regular file)"_s.arg(name));
        EXPECT_EQ(rig.classIds(), (QStringList{u"Drums"_s, u"Keys"_s}));
    }
}

} // namespace
} // namespace kavrin
