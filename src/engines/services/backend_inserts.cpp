/*
 * Writes rows to backend tables with the signed-in user's email. The two instrument inserts share
 * one helper that turns a caught exception into a printed line, while the log insert lets its
 * failures reach the caller. The user is fetched before the row is built, so nothing is inserted
 * when that step fails.
 */
#include "engines/services/backend_inserts.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/services/supabase_client.h"

namespace kavrin {

using nlohmann::ordered_json;

namespace {

ordered_json emailOf(const SupabaseUser &user) {
    // A missing email is written as JSON null, so the key is still in the row.
    return user.email ? ordered_json(user.email->toStdString()) : ordered_json(nullptr);
}

QCoro::Task<> insertInstrumentListRow(SupabaseClient &supabase, const char *field,
                                      std::vector<ordered_json> items) {
    QString failure;
    try {
        const SupabaseUser user = co_await supabase.getUser();
        ordered_json row = ordered_json::object();
        row["email"] = emailOf(user);
        // The whole list becomes one JSON array in one column; an empty list is still inserted, as
        // [].
        row[field] = ordered_json(std::move(items));
        co_await supabase.insert(QStringLiteral("instrument_list"), std::move(row));
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!failure.isEmpty()) {
        printLine(failure);
    }
}

} // namespace

QCoro::Task<> sendInstrumentsToSupa(SupabaseClient &supabase, std::vector<ordered_json> instruments) {
    co_await insertInstrumentListRow(supabase, "zelta_instrument", std::move(instruments));
}

QCoro::Task<> sendInstrumentClassesToSupa(SupabaseClient &supabase, std::vector<ordered_json> classes) {
    co_await insertInstrumentListRow(supabase, "zelta_classes", std::move(classes));
}

QCoro::Task<> sendLocalServerLogsToSupa(QString serverLog, QString serverError, SupabaseClient &supabase) {
    const SupabaseUser user = co_await supabase.getUser();
    ordered_json row = ordered_json::object();
    row["user_id"] = user.id.toStdString();
    row["email"] = emailOf(user);
    row["server_log"] = serverLog.toStdString();
    row["server_error"] = serverError.toStdString();
    // Sent as an array holding one row, unlike the plain object in insertInstrumentListRow.
    co_await supabase.insert(QStringLiteral("localserverlogs"), ordered_json::array({row}));
}

} // namespace kavrin
