#pragma once

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <vector>

namespace kavrin {

class SupabaseClient;

// Records what the user classified: one "instrument_list" row {"email", "zelta_instrument"} with
// each track in its backend form ({"oldName", "name", "instrumentType", "color", "info", "type"},
// from Instrument::toSupa). Never fails: any failure, nobody signed in included, is printed.
QCoro::Task<> sendInstrumentsToSupa(SupabaseClient &supabase, std::vector<nlohmann::ordered_json> instruments);

// Records how the user set up the classes: one "instrument_list" row {"email", "zelta_classes"}
// with each class in its JSON form. Never fails, as above.
QCoro::Task<> sendInstrumentClassesToSupa(SupabaseClient &supabase, std::vector<nlohmann::ordered_json> classes);

// Inserts the local server's first output as a "localserverlogs" row {"user_id", "email",
// "server_log", "server_error"}. Fails when nobody is signed in or the insert fails.
QCoro::Task<> sendLocalServerLogsToSupa(QString serverLog, QString serverError, SupabaseClient &supabase);

} // namespace kavrin
