#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace server {

class SqlConnection;

// Refusals per reason, shared by every process on one database through the
// `rejections` table. Counted here and added to the table in batches, so a
// flood of refused requests costs no write each (and no request waits on
// another's count inside its transaction).
class RefusalCounts {
public:
    // Counts one; the total so far as this process knows it.
    std::int64_t add(const std::string& reason);
    // Adds the counts not sent yet; throws when the database fails (they stay).
    void flush(SqlConnection& db);

private:
    std::mutex mutex_;
    std::map<std::string, std::int64_t> pending_;  // ordered: one row order in every process
    std::map<std::string, std::int64_t> known_;    // the table's totals at the last flush
};

}  // namespace server
