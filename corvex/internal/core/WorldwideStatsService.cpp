/*
 * Builds one stats report at a time, then stores it or posts it. The calls follow a fixed order:
 * begin, header, tables and fields, end of definitions, nested records with their values, end. The
 * context's state and its open record enforce that order, and a call out of turn is refused with
 * false or -1. Reports are held through counted references, so the context and the stored list can
 * share one. Post writes a report into two binary blocks, has the virtual CreatePostStatsJob make
 * a job of them and gives that job to the call driver.
 */
#include "corvex/internal/core/WorldwideStatsService.h"

#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/StringFunctions.h"

namespace Corvex {

// Takes ownership of the report, which the last reference deletes. A null report gets no count
// block, and copying or releasing such a reference counts nothing.
StatsReportRef::StatsReportRef(StatsReport* report) : m_report(report)
{
    if (report != nullptr) m_block = new Block;
}

StatsReportRef::StatsReportRef(const StatsReportRef& other) : m_report(other.m_report), m_block(other.m_block)
{
    if (m_block != nullptr) m_block->count.fetch_add(1);
}

StatsReportRef& StatsReportRef::operator=(const StatsReportRef& other)
{
    if (this != &other) {
        // The new share is taken before the old one is dropped, so the incoming report stays alive
        // throughout. When both sides share one report held twice, the count goes 2, 3, 2.
        if (other.m_block != nullptr) other.m_block->count.fetch_add(1);
        Release();
        m_report = other.m_report;
        m_block = other.m_block;
    }
    return *this;
}

void StatsReportRef::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // Clearing both pointers afterwards makes a second Release harmless.
    if (m_block != nullptr && m_block->count.fetch_sub(1) == 1) {
        delete m_report;
        delete m_block;
    }
    m_report = nullptr;
    m_block = nullptr;
}

void StatsReportInfo::Reset()
{
    stored = false;
    matchId = kNoMatch;
    state = kBegun;
    report.Release();
    // This points into the report's record tree without owning it, so it must be cleared along
    // with the report.
    currentRecord = nullptr;
}

// Copies both blocks, because the streams Post passes in are local to it and the job outlives
// them.
PostStatsAsync::PostStatsAsync(const char* definitions, uint32_t definitionsLength, const char* records,
                               uint32_t recordsLength, const NarrowString& name, int32_t value)
    : AsyncJob("PostStatsAsync"), m_name(name), m_value(value)
{
    if (definitions != nullptr) m_definitions.Append(definitions, definitionsLength);
    if (records != nullptr) m_records.Append(records, recordsLength);
}

// High half first, each as eight hex digits: 0x100000002 gives "[00000001:00000002]".
WideString FormatID64(uint64_t id)
{
    char16_t text[kFormatWideUnits];
    const uint32_t length = FormatWide(text, u"[%08x:%08x]", uint32_t(id >> 32), uint32_t(id));
    return WideString(text, length);
}

struct WorldwideStatsService::Store : NetworkMemoryPool {
    NetworkArray<StatsReportInfo> stored;
    // The report being built; its own reference is dropped by Reset when the report ends.
    StatsReportInfo context;
};

WorldwideStatsService::WorldwideStatsService() : m_store(new Store) {}

WorldwideStatsService::~WorldwideStatsService() = default;

const StatsReportInfo& WorldwideStatsService::GetContext() const
{
    return m_store->context;
}

const NetworkArray<StatsReportInfo>& WorldwideStatsService::GetStoredReports() const
{
    return m_store->stored;
}

// The order check of the building calls: null unless a report is open and in exactly this state.
StatsReport* WorldwideStatsService::ReportIn(int32_t state) const
{
    const StatsReportInfo& context = m_store->context;
    return context.report && context.state == state ? context.report.Get() : nullptr;
}

bool WorldwideStatsService::BeginReport(uint64_t matchId)
{
    StatsReportInfo& context = m_store->context;
    // An open report is never replaced; it has to go through EndReport first.
    if (context.report) return false;
    context.Reset();
    context.matchId = matchId;
    context.report = StatsReportRef(new StatsReport);
    return bool(context.report);
}

bool WorldwideStatsService::SetReportHeader(const char* name, int32_t value)
{
    StatsReport* report = ReportIn(StatsReportInfo::kBegun);
    if (report == nullptr) return false;
    // Leaving kBegun means the header can be set once per report, and only now are tables and
    // fields accepted.
    m_store->context.state = StatsReportInfo::kDefining;
    report->name = name;
    report->value = value;
    return true;
}

int32_t WorldwideStatsService::AddTable(int32_t parentTable, const char* name)
{
    StatsReport* report = ReportIn(StatsReportInfo::kDefining);
    if (report == nullptr) return -1;
    // The cast turns a negative ID into a large number, so one test refuses both ends of the
    // range; the top-level value is let through beforehand. A parent must already exist, so a
    // table cannot be its own ancestor.
    if (parentTable != StatsReport::kTopLevel && uint32_t(parentTable) >= report->tables.Count()) return -1;
    StatsReport::TableDef* table = report->tables.EmplaceBack();
    if (table == nullptr) return -1;
    // The ID is the table's index, which later calls use to look it up directly; the first table
    // gets 0.
    table->id = int32_t(report->tables.Count() - 1);
    table->name = name;
    table->parent = parentTable;
    return table->id;
}

int32_t WorldwideStatsService::AddField(int32_t table, const char* name, int32_t type)
{
    StatsReport* report = ReportIn(StatsReportInfo::kDefining);
    if (report == nullptr || uint32_t(table) >= report->tables.Count()) return -1;
    // Field IDs run through the whole report, not per table: after two fields in table 0, the
    // first field of table 1 is 2.
    const auto id = int32_t(report->fields.Count());
    if (!report->tables[uint32_t(table)].fieldIds.PushBack(uint32_t(id))) return -1;
    StatsReport::FieldDef* field = report->fields.EmplaceBack();
    if (field == nullptr) {
        // Takes back the ID just listed, so that the table never names a field that does not
        // exist.
        NetworkArray<uint32_t>& ids = report->tables[uint32_t(table)].fieldIds;
        ids.Erase(ids.end() - 1, ids.end());
        return -1;
    }
    field->id = id;
    field->table = table;
    field->name = name;
    field->type = type;
    return id;
}

// From here on AddTable and AddField are refused, so the table and field indexes stay fixed while
// records refer to them.
bool WorldwideStatsService::EndDefinitions()
{
    if (ReportIn(StatsReportInfo::kDefining) == nullptr) return false;
    m_store->context.state = StatsReportInfo::kRecording;
    return true;
}

bool WorldwideStatsService::BeginRecord(int32_t table)
{
    StatsReport* report = ReportIn(StatsReportInfo::kRecording);
    if (report == nullptr || uint32_t(table) >= report->tables.Count()) return false;
    StatsReport::Record* current = m_store->context.currentRecord;
    const int32_t openTable = current != nullptr ? current->table : StatsReport::kTopLevel;
    // Records nest as their tables do. If table 1 has parent 0, its record opens only inside an
    // open record of table 0; a top-level table's record opens only when none is open.
    if (report->tables[uint32_t(table)].parent != openTable) return false;
    auto* record = new StatsReport::Record;
    record->table = table;
    record->parent = current;
    NetworkArray<StatsReport::Record*>& list = current != nullptr ? current->children : report->records;
    if (!list.PushBack(record)) {
        // The failed push left the record in no list, so nothing else would free it.
        delete record;
        return false;
    }
    m_store->context.currentRecord = record;
    return true;
}

// Adds a value to the open record. The field must belong to that record's table, have no value
// there yet and be declared with exactly this type. The state needs no test, because only
// BeginRecord opens a record and it demands kRecording.
template <typename Value, typename Stored>
bool WorldwideStatsService::SetTypedField(int32_t field, int32_t type, const Stored& value)
{
    const StatsReportInfo& context = m_store->context;
    StatsReport* report = context.report.Get();
    if (report == nullptr || uint32_t(field) >= report->fields.Count()) return false;
    const StatsReport::FieldDef& def = report->fields[uint32_t(field)];
    StatsReport::Record* record = context.currentRecord;
    if (record == nullptr || record->table != def.table) return false;
    if (record->FindValue(field) != nullptr || def.type != type) return false;
    auto* entry = new Value(field, value);
    if (!record->values.PushBack(entry)) {
        delete entry;
        return false;
    }
    return true;
}

// The argument's C++ type picks the overload and nothing is converted: a plain 5 goes to the
// int32_t one and is refused by a field declared kUnsignedInt64.
bool WorldwideStatsService::SetField(int32_t field, uint64_t value)
{
    return SetTypedField<StatsReport::FieldValueUnsignedInt64>(field, StatsReport::kUnsignedInt64, value);
}

bool WorldwideStatsService::SetField(int32_t field, int64_t value)
{
    return SetTypedField<StatsReport::FieldValueInt64>(field, StatsReport::kInt64, value);
}

bool WorldwideStatsService::SetField(int32_t field, const char* value)
{
    return SetTypedField<StatsReport::FieldValueString>(field, StatsReport::kString, value);
}

bool WorldwideStatsService::SetField(int32_t field, float value)
{
    return SetTypedField<StatsReport::FieldValueFloat>(field, StatsReport::kFloat, value);
}

bool WorldwideStatsService::SetField(int32_t field, uint32_t value)
{
    return SetTypedField<StatsReport::FieldValueUnsignedInt>(field, StatsReport::kUnsignedInt, value);
}

bool WorldwideStatsService::SetField(int32_t field, int32_t value)
{
    return SetTypedField<StatsReport::FieldValueInt>(field, StatsReport::kInt, value);
}

bool WorldwideStatsService::EndRecord()
{
    StatsReportInfo& context = m_store->context;
    if (!context.report || context.currentRecord == nullptr) return false;
    // Closing an inner record makes its parent current again; closing a top-level one leaves none
    // open, so the next top-level record can start.
    context.currentRecord = context.currentRecord->parent;
    return true;
}

// Accepts an open report in any state, even with records still open. True says only that there was
// a report: the request ID is -1 both for a stored report and for a failed post.
bool WorldwideStatsService::EndReport(bool store, int32_t* requestId)
{
    StatsReportInfo& context = m_store->context;
    if (!context.report) {
        if (requestId != nullptr) *requestId = -1;
        return false;
    }
    context.stored = store;
    int32_t id = -1;
    if (store) {
        // The stored copy shares the report by count, so the Reset below drops only the context's
        // reference.
        m_store->stored.PushBack(context);
    } else {
        id = Post(context);
    }
    context.Reset();
    if (requestId != nullptr) *requestId = id;
    return true;
}

// This base makes no job, so Post answers -1 unless a derived service overrides it.
OwningPtr<PostStatsAsync> WorldwideStatsService::CreatePostStatsJob(const char*, uint32_t, const char*, uint32_t,
                                                                    const StatsReport&, int32_t)
{
    return OwningPtr<PostStatsAsync>();
}

int32_t WorldwideStatsService::Post(const StatsReportInfo& info)
{
    const StatsReport& report = *info.report.Get();
    // A block cut short by a bound is handed on as written: the service
    // refuses what it cannot read.
    BinaryStream::WriteStream definitions;
    BinaryStream::WriteStream records;
    (void)report.WriteDefinitions(definitions);
    (void)report.WriteRecords(records);
    // The job maker has no parameter for the match ID, so it is passed through this member, which
    // is valid only during the call.
    m_postingMatchId = info.matchId;
    OwningPtr<PostStatsAsync> job = CreatePostStatsJob(definitions.GetData(), definitions.GetSize(), records.GetData(),
                                                       records.GetSize(), report, report.value);
    m_postingMatchId = StatsReportInfo::kNoMatch;
    if (!job) return -1;
    auto* manager = static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
    if (manager == nullptr) return -1;
    // The driver takes ownership of the job, and the ID it returns becomes the request ID.
    return manager->GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(std::move(job)));
}

bool WorldwideStatsService::RemoveStored(uint64_t matchId)
{
    NetworkArray<StatsReportInfo>& stored = m_store->stored;
    for (StatsReportInfo& entry : stored) {
        if (entry.matchId == matchId) {
            // Erasing disturbs the array being walked, so the method returns at once. Only the
            // first entry of a match goes, the same one PostStoredStats picks.
            stored.Erase(&entry, &entry + 1);
            return true;
        }
    }
    return false;
}

bool WorldwideStatsService::PostStoredStats(uint64_t matchId)
{
    const StatsReportInfo* found = nullptr;
    for (const StatsReportInfo& entry : m_store->stored) {
        if (entry.matchId == matchId) {
            found = &entry;
            break;
        }
    }
    if (found == nullptr) {
        NetworkLog("PostStoredStats: matchID = %ws is unknown", FormatID64(matchId).c_str());
        return false;
    }
    // The copy holds its own share of the report, so posting does not depend on the entry's place
    // in the array.
    const StatsReportInfo entry = *found;
    const bool posted = Post(entry) != -1;
    // The entry goes whether or not the post started, so a stored report gets a single attempt.
    RemoveStored(matchId);
    return posted;
}

// A match with no stored report is silently ignored.
void WorldwideStatsService::DropStoredStats(uint64_t matchId)
{
    RemoveStored(matchId);
}

} // namespace Corvex
