/*
 * Counts refusals in memory and adds them to the database in batches. add() touches only the two
 * maps, while flush() takes the pending counts, writes them in one transaction and stores the
 * totals that come back.
 */
#include "server/RefusalCounts.h"

#include <vector>

#include "server/SqlConnection.h"

namespace server {

std::int64_t RefusalCounts::add(const std::string& reason) {
    std::lock_guard lock(mutex_);
    // With 40 known and 2 pending, this hit returns 43.
    return known_[reason] + ++pending_[reason];
}

void RefusalCounts::flush(SqlConnection& db) {
    std::map<std::string, std::int64_t> batch;
    {
        std::lock_guard lock(mutex_);
        // Emptying the map by swap lets add() go on while the database works.
        batch.swap(pending_);
    }
    if (batch.empty()) return;
    std::vector<std::pair<std::string, std::int64_t>> totals;
    try {
        SqlTransaction tx(db);
        db.relaxCommit();  // a crash forgets the last few counts at most
        for (const auto& [reason, n] : batch) {
            const auto rows = db.run(
                "INSERT INTO rejections(reason, count) VALUES($1, $2) ON CONFLICT(reason) "
                "DO UPDATE SET count = rejections.count + excluded.count RETURNING count",
                {reason, n});
            if (!rows.empty()) totals.emplace_back(reason, rows[0].integer(0));
        }
        tx.commit();
    } catch (...) {
        std::lock_guard lock(mutex_);
        // Added, not assigned, because add() may have counted more meanwhile: 3 unsent and 2 new
        // make 5.
        for (const auto& [reason, n] : batch) pending_[reason] += n;
        throw;
    }
    std::lock_guard lock(mutex_);
    // Reached only after the commit, so a rolled-back total is never kept.
    for (const auto& [reason, total] : totals) known_[reason] = total;
}

}  // namespace server
