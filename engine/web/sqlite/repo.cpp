#include "engine/web/sqlite/repo.h"

#include <mutex>

#include "common/clock.h"
#include "common/sqlite.h"

namespace qm::web::sqlite {
namespace {

std::int64_t unixSeconds(WallTime time) {
  return std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
}

Job jobOf(const qm::sqlite::Row& row) {
  Job job;
  job.ID = row[0].text();
  job.Name = row[1].text();
  job.Status = row[2].text();
  job.Data = JobDataFromJSON(json::parse(row[3].text()));
  job.Date = WallTime(std::chrono::seconds(row[4].integer()));
  return job;
}

// One connection, so the store's statements run one after another.
class Repo final : public JobRepository {
 public:
  explicit Repo(const std::filesystem::path& path) : db_(path, 5s) {
    db_.execute_script(
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=1000;"
        "CREATE TABLE IF NOT EXISTS jobs (id TEXT PRIMARY KEY, name TEXT NOT NULL,"
        " status TEXT NOT NULL, data TEXT NOT NULL, created_at INT NOT NULL,"
        " updated_at INT NOT NULL);"
        "CREATE INDEX IF NOT EXISTS idx_jobs_created_at_id ON jobs(created_at DESC, id DESC);");
  }

  void Create(const Context& context, const Job& job) override {
    const std::string data = json::write(ToJSON(job.Data), json::COMPACT);
    std::lock_guard lock(mutex_);
    context.throw_if_done();
    db_.execute(
        "INSERT INTO jobs (id, name, status, data, created_at, updated_at) VALUES (?, ?, ?, ?, ?, "
        "?)",
        job.ID, job.Name, job.Status, data, unixSeconds(job.Date),
        unixSeconds(Clock::system().now()));
    db_.commit();
  }

  void Update(const Context& context, const Job& job) override {
    const std::string data = json::write(ToJSON(job.Data), json::COMPACT);
    std::lock_guard lock(mutex_);
    context.throw_if_done();
    db_.execute("UPDATE jobs SET name = ?, status = ?, data = ?, updated_at = ? WHERE id = ?",
                job.Name, job.Status, data, unixSeconds(Clock::system().now()), job.ID);
    db_.commit();
  }

  void Delete(const Context& context, const std::string& id) override {
    std::lock_guard lock(mutex_);
    context.throw_if_done();
    db_.execute("DELETE FROM jobs WHERE id = ?", id);
    db_.commit();
  }

  Job Get(const Context& context, const std::string& id) override {
    std::lock_guard lock(mutex_);
    context.throw_if_done();
    const std::optional<qm::sqlite::Row> row = db_.first("SELECT * from jobs WHERE id = ?", id);
    if (!row) throw NotFound();
    return jobOf(*row);
  }

  std::vector<Job> Select(const Context& context, const SelectParams& params) override {
    std::string sql = "SELECT * from jobs";
    qm::sqlite::Values arguments;
    if (!params.Status.empty()) {
      sql += " WHERE status = ?";
      arguments.emplace_back(params.Status);
    }
    sql += " ORDER BY created_at DESC, id DESC";
    if (params.Limit > 0) {
      sql += " LIMIT ?";
      arguments.emplace_back(params.Limit);
    }
    if (params.Offset > 0) {
      if (params.Limit < 1) sql += " LIMIT -1";
      sql += " OFFSET ?";
      arguments.emplace_back(params.Offset);
    }
    std::lock_guard lock(mutex_);
    context.throw_if_done();
    std::vector<Job> jobs;
    for (const qm::sqlite::Row& row : db_.query(sql, arguments)) jobs.push_back(jobOf(row));
    return jobs;
  }

  std::int64_t Count(const Context& context, const SelectParams& params) override {
    std::lock_guard lock(mutex_);
    context.throw_if_done();
    if (params.Status.empty()) return db_.scalar("SELECT COUNT(*) from jobs").integer();
    return db_.scalar("SELECT COUNT(*) from jobs WHERE status = ?", params.Status).integer();
  }

 private:
  std::mutex mutex_;
  qm::sqlite::Connection db_;
};

}  // namespace

std::shared_ptr<JobRepository> New(const std::filesystem::path& path) {
  return std::make_shared<Repo>(path);
}

}  // namespace qm::web::sqlite
