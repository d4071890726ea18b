/*
 * Checks which rows the insert functions write to the backend and what they do when a write cannot
 * happen. A SupabaseClient talks to a ServicesSim, whose tables are then read back and compared as
 * dumped JSON. The two instrument inserts print an error and return normally, while the server log
 * insert throws when nobody is signed in.
 */
#include "engines/services/backend_inserts.h"

#include "base/async/errors.h"
#include "engines/services/supabase_client.h"
#include "log_capture.h"
#include "platform/secret_store.h"
#include "run_task.h"
#include "services_sim.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

// The client is built from the simulator's URL and the secret store, so both must stay declared
// above it. The constructor's body runs after all three exist, which is why it can sign in.
struct Backend {
    explicit Backend(bool signedIn) {
        if (signedIn) {
            test::runTask(client.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
        }
    }
    test::ServicesSim sim;
    MemorySecretStore secrets;
    SupabaseClient client{{sim.url(), test::ServicesSim::anonKey()}, secrets, systemClock()};
};

// These colours do not fit a signed 32-bit integer, so narrowing them on the way would change the
// dumped number.
const std::vector<ordered_json> tracks = {
    {{"oldName", "Kick In.wav"}, {"name", "Kick"}, {"instrumentType", "kick"}, {"color", 4294198070LL},
     {"info", "48000 Hz"}, {"type", "drums"}},
    {{"oldName", "Vox 2.wav"}, {"name", "Lead Vox"}, {"instrumentType", "lead_vocal"}, {"color", 4280391411LL},
     {"info", ""}, {"type", "vocals"}},
};
const std::vector<ordered_json> classes = {
    {{"id", "drums"}, {"name", "Drums"}, {"color", 4294198070LL}, {"route", "Drum Bus"}, {"types", {"kick", "snare"}}},
};

TEST(BackendInserts, InstrumentListRowsHaveTheirExactShape) {
    Backend backend(true);
    test::runTask(sendInstrumentsToSupa(backend.client, tracks));
    test::runTask(sendInstrumentClassesToSupa(backend.client, classes));
    const ordered_json expected = {
        {{"email", "ana@example.com"}, {"zelta_instrument", tracks}},
        {{"email", "ana@example.com"}, {"zelta_classes", classes}},
    };
    // Both inserts add a row to the same table, in call order. ordered_json keeps insertion order,
    // so comparing dumps also fixes the order of the keys.
    EXPECT_EQ(backend.sim.table(u"instrument_list"_s).dump(), expected.dump());
}

TEST(BackendInserts, WithNobodySignedInNothingIsInsertedAndTheErrorIsPrinted) {
    Backend backend(false);
    test::LogCapture log;
    EXPECT_NO_THROW(test::runTask(sendInstrumentsToSupa(backend.client, tracks)));
    EXPECT_NO_THROW(test::runTask(sendInstrumentClassesToSupa(backend.client, classes)));
    EXPECT_TRUE(backend.sim.table(u"instrument_list"_s).empty());
    // One line for each call, as bare text without a level tag.
    EXPECT_EQ(log.lines(), (QStringList{u"Auth session missing!"_s, u"Auth session missing!"_s}));
}

TEST(BackendInserts, ABackendErrorIsPrintedAndSwallowed) {
    ordered_json seed = test::ServicesSim::defaultSeed();
    // The table is taken out of the seed before the simulator starts, so signing in still works
    // and only the insert fails.
    seed["tables"].erase("instrument_list");
    test::ServicesSim sim(seed);
    MemorySecretStore secrets;
    SupabaseClient client({sim.url(), test::ServicesSim::anonKey()}, secrets, systemClock());
    test::runTask(client.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
    test::LogCapture log;
    EXPECT_NO_THROW(test::runTask(sendInstrumentsToSupa(client, tracks)));
    EXPECT_EQ(log.lines(), QStringList{u"Could not find the table 'public.instrument_list' in the schema cache"_s});
}

TEST(BackendInserts, TheLocalServersFirstOutputIsOneLogRow) {
    Backend backend(true);
    test::runTask(sendLocalServerLogsToSupa(u"Serving on 64183\n"_s, QString(), backend.client));
    // An array of one object. The empty error text is sent as an empty string, not left out of the
    // row.
    const ordered_json expected = {{{"user_id", test::ServicesSim::userId().toStdString()},
                                    {"email", "ana@example.com"},
                                    {"server_log", "Serving on 64183\n"},
                                    {"server_error", ""}}};
    EXPECT_EQ(backend.sim.table(u"localserverlogs"_s).dump(), expected.dump());
}

TEST(BackendInserts, TheLocalServerLogNeedsASignedInUser) {
    Backend backend(false);
    EXPECT_THROW(test::runTask(sendLocalServerLogsToSupa(u"x"_s, u"y"_s, backend.client)), AuthSessionMissingError);
    EXPECT_TRUE(backend.sim.table(u"localserverlogs"_s).empty());
}

} // namespace
} // namespace kavrin
