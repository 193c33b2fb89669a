/*
 * Turns each report of key/value pairs into Base64 JSON and gathers reports into upload requests.
 * SetData is the entry: it settles the sampling decision if that is still open, checks the keys,
 * encodes the pairs, numbers the report, then adds it to a waiting upload job or makes a new one.
 * The job keeps its reports in parallel arrays and writes them into the request when its call
 * starts, which closes it to further reports.
 */
#include "corvex/internal/core/WorldwideTelemetryService.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "corvex/internal/core/Base64.h"
#include "corvex/internal/core/NetworkManagerInternal.h"

namespace Corvex {

namespace {

uint64_t OsSeed()
{
    try {
        std::random_device device;
        // One draw gives 32 bits, so two are joined to fill the 64-bit seed.
        return (uint64_t{device()} << 32) ^ device();
    } catch (...) {
        // No OS source: the clock and an address still differ from one
        // process to the next.
        static int anchor;
        const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        return now ^ reinterpret_cast<uintptr_t>(&anchor);
    }
}

void AppendEscaped(std::string& out, const std::string& text)
{
    for (char ch : text) {
        // Taken as unsigned, since a UTF-8 byte from 0x80 up could be negative as a plain char and
        // would then pass the test for control characters below.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c < 32) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned{c});
            out += escaped;
        } else {
            out += ch;
        }
    }
}

NetworkManagerInternal* TelemetryManager()
{
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

} // namespace

// --- sampler ----------------------------------------------------------------

TelemetrySampler::TelemetrySampler() : m_engine(OsSeed()) {}

// With share 0.29 the draws 1 to 29 report and 30 to 100 do not. The comparison with 0 is negated
// so that a share that is not a number is refused too.
bool TelemetrySampler::Reports(double share, int32_t draw)
{
    if (!(share > 0)) return false; // 0, negative, not a number
    if (share >= 1) return true;
    // A share written with two decimals (0.29) lands a hair below its
    // percentage in binary (28.999...); it still reaches that draw.
    return share * 100 >= draw - 1e-9;
}

// --- the upload job -----------------------------------------------------------

WorldwideTelemetrySetDataAsync::WorldwideTelemetrySetDataAsync(const TelemetrySetDataEvent::Info& request,
                                                               const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("SetDataAsync", WorldwideCallContext::kGuardConnection, request, builder)
{}

bool WorldwideTelemetrySetDataAsync::CanAppend(int32_t dataLength) const
{
    if (m_step != 0 || GetCallContext().IsPending()) return false;
    if (m_event.info.tables.Count() >= kMaxReports) return false;
    // Widened to 64 bits so the sum cannot overflow. With 199,990 characters held, a report of 9
    // still joins and one of 10 does not.
    return int64_t{m_event.info.dataLength} + dataLength < kMaxDataLength;
}

void WorldwideTelemetrySetDataAsync::Append(const NarrowString& table, int32_t version, int32_t sequenceId,
                                            int32_t timeOffset, const NarrowString& data)
{
    // Entry i of the five arrays describes one report, so they must grow together; CanAppend
    // counts reports by the tables array alone. The bounds are not checked here: SetData asks
    // CanAppend first, except for the first report of a new job.
    TelemetrySetDataEvent::Info& info = m_event.info;
    info.tables.PushBack(table);
    info.versions.PushBack(version);
    info.sequenceIds.PushBack(sequenceId);
    info.timeOffsets.PushBack(timeOffset);
    info.data.PushBack(data);
    info.dataLength += static_cast<int32_t>(data.Length());
}

bool WorldwideTelemetrySetDataAsync::StartCall()
{
    const TelemetrySetDataEvent::Info& info = m_event.info;
    HttpURLBuilder& request = GetCallContext().GetRequest();
    // Written here and not at construction, because reports may join until this point.
    request.SetParamStringArray("tables", info.tables);
    request.SetParamIntArray("versions", info.versions);
    request.SetParamIntArray("timeOffsets", info.timeOffsets);
    request.SetParamIntArray("seqIDs", info.sequenceIds);
    request.SetParamStringArray("data", info.data);
    GetCallContext().MarkPending();
    return true;
}

// --- the service ----------------------------------------------------------------

std::string WorldwideTelemetryService::PairsText(const Pairs& pairs)
{
    std::string text = "{";
    for (const auto& [key, value] : pairs) {
        text += '"';
        AppendEscaped(text, key);
        text += "\":\"";
        AppendEscaped(text, value);
        text += "\",";
    }
    // Drops the separator after the last pair. Without pairs the last character is the opening
    // brace, and the result is {}.
    if (text.back() == ',') text.pop_back();
    text += '}';
    return text;
}

bool WorldwideTelemetryService::EncodePairs(const Pairs& pairs, NarrowString& out)
{
    out = NarrowString();
    // At the bound, 11,520 bytes of JSON give exactly 15,360 characters and pass; 11,521 give
    // 15,364 and are refused.
    const std::string text = PairsText(pairs);
    // The Base64 text of n bytes is 4 * ceil(n / 3) characters.
    if ((text.size() + 2) / 3 * 4 > kMaxEncodedLength) return false;
    char encoded[kMaxEncodedLength + 1];
    // Goes in as the buffer's size and is read afterwards as the length of the encoded text.
    uint32_t capacity = sizeof encoded;
    if (!Base64Encode(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), encoded,
                      capacity)) {
        return false;
    }
    out = NarrowString(encoded, capacity);
    return true;
}

void WorldwideTelemetryService::Sample()
{
    NetworkManagerInternal* manager = TelemetryManager();
    LoginServiceInterface* login = manager != nullptr ? manager->GetWorldwideService().GetLoginService() : nullptr;
    if (login == nullptr || !login->IsConnected()) {
        // m_sampled stays false on this path, so the next SetData tries again.
        m_reporting = false; // decided at a later report
        return;
    }
    std::string setting;
    // Stays 1 when the setting is absent or empty. Text that strtod cannot read gives 0, which
    // means no reporting.
    double share = 1;
    if (manager->GetClientSetting("CX_TELEMREPORTPCT", setting) && !setting.empty()) {
        share = std::strtod(setting.c_str(), nullptr);
    }
    m_reporting = TelemetrySampler::Reports(share, m_sampler.Draw());
    m_sampled = true;
}

int32_t WorldwideTelemetryService::SetData(const char* table, int32_t version, const Pairs& pairs, bool force)
{
    if (!m_sampled) Sample();
    // force gets a report past the sampling decision, but not past the key and size checks below.
    if (!m_reporting && !force) return -1;
    for (const auto& pair : pairs) {
        for (char c : pair.first) {
            if (std::tolower(static_cast<unsigned char>(c)) != static_cast<unsigned char>(c)) return -1;
        }
    }
    NetworkManagerInternal* manager = TelemetryManager();
    if (manager == nullptr) return -1;

    // Encoded before the report takes its number, so a refused report
    // leaves no gap in the numbers the server sees.
    NarrowString data;
    if (!EncodePairs(pairs, data)) return -1;
    const NarrowString tableName(table != nullptr ? table : "");
    const int32_t sequenceId = static_cast<int32_t>(++m_sequence);
    // The unsigned subtraction stays right when the 32-bit clock wraps: created at 0xFFFFFFF0 and
    // read at 0x10 gives 32 ms.
    const auto timeOffset = static_cast<int32_t>(static_cast<uint32_t>(GetTimeMS()) - m_createdMs);
    const auto dataLength = static_cast<int32_t>(data.Length());

    AsyncJobDriver& driver = manager->GetCallDriver();
    NetworkArray<AsyncJob*> jobs;
    driver.GetJobs(jobs, "SetDataAsync", false);
    if (!jobs.IsEmpty()) {
        auto* last = dynamic_cast<WorldwideTelemetrySetDataAsync*>(jobs[jobs.Count() - 1]);
        if (last != nullptr && last->CanAppend(dataLength)) {
            last->Append(tableName, version, sequenceId, timeOffset, data);
            // Reports that share a request also share its job ID, so the ID does not identify a
            // single report.
            return last->GetJobID();
        }
    }
    TelemetrySetDataEvent::Info record;
    HttpURLBuilder builder;
    builder.SetPath("/game/telemetry/setData");
    auto* job = new WorldwideTelemetrySetDataAsync(record, builder);
    // The report goes in before the driver takes ownership, so the job already holds one when it
    // first runs.
    job->Append(tableName, version, sequenceId, timeOffset, data);
    return driver.AddOwnedJob(OwningPtr<AsyncJob>(job));
}

} // namespace Corvex
