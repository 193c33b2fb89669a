#pragma once
// Telemetry: the game reports named tables of key/value pairs; each report
// is stamped with its version, its time offset from the service's start
// and a sequence number (1 upward), its pairs encoded as a JSON object in
// Base64, and sent to "/game/telemetry/setData" (guard level 1).
//
// Reports made while a request is still waiting to be sent go into that
// request: a "SetDataAsync" job takes reports until its first Run (the
// next DispatchEvents), up to 200 reports and while the data of all its
// reports stays below 200,000 characters; a report past either bound
// starts a new request.
//
// Only a share of clients report: the server's client setting
// "CX_TELEMREPORTPCT" (a fraction, 1 when empty) against a draw from 1 to
// 100. The draw comes from a generator seeded by the OS for each process,
// so clients draw independently. The decision waits for a connected login
// service and is then final.
//
// Main thread only.
#include <cstdint>
#include <random>
#include <string>

#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideSimpleEventJob.h"

namespace Corvex {

// The draws of the sampling decision, 1 to 100.
class TelemetrySampler {
public:
    // Seeded from the OS's random source.
    TelemetrySampler();
    explicit TelemetrySampler(uint64_t seed) : m_engine(seed) {}
    int32_t Draw() { return std::uniform_int_distribution<int32_t>(1, 100)(m_engine); }

    // Whether a client with this draw reports, given the share `p`: never
    // for p = 0 (or below, or not a number), always for p >= 1.
    static bool Reports(double share, int32_t draw);

private:
    std::mt19937_64 m_engine;
};

class WorldwideTelemetrySetDataAsync final : public WorldwideSimpleEventJob<TelemetrySetDataEvent> {
public:
    static constexpr uint32_t kMaxReports = 200;
    static constexpr int32_t kMaxDataLength = 200'000;

    WorldwideTelemetrySetDataAsync(const TelemetrySetDataEvent::Info& request, const HttpURLBuilder& builder);

    // Whether a report of `dataLength` characters may still join this
    // request: not once its call has started, nor past either bound.
    virtual bool CanAppend(int32_t dataLength) const;
    void Append(const NarrowString& table, int32_t version, int32_t sequenceId, int32_t timeOffset,
                const NarrowString& data);

protected:
    // Adds "tables", "versions", "timeOffsets", "seqIDs" and "data", then
    // marks the call pending.
    bool StartCall() override;
};

class WorldwideTelemetryService final : public TelemetryInterface {
public:
    // The most characters the Base64 text of one report's pairs may have.
    static constexpr uint32_t kMaxEncodedLength = 15'360;

    int32_t SetData(const char* table, int32_t version, const Pairs& pairs, bool force) override;
    // Whether this client reports (decided by the server's client setting).
    bool IsReporting() const { return m_reporting; }
    bool IsSampled() const { return m_sampled; }
    uint32_t GetSequence() const { return m_sequence; }

    // When the service was made (millisecond clock, low 32 bits).
    uint32_t GetCreationTime() const { return m_createdMs; }

    // For tests: the draws the sampling decision takes.
    void SetSampler(const TelemetrySampler& sampler) { m_sampler = sampler; }

    // The pairs as the JSON object text, then Base64; false, with `out`
    // empty, when the Base64 text would be longer than kMaxEncodedLength.
    static bool EncodePairs(const Pairs& pairs, NarrowString& out);
    // The JSON object text alone.
    static std::string PairsText(const Pairs& pairs);

private:
    void Sample();

    bool m_sampled = false;
    bool m_reporting = false;
    uint32_t m_sequence = 0;
    uint32_t m_createdMs = static_cast<uint32_t>(GetTimeMS());
    TelemetrySampler m_sampler;
};

} // namespace Corvex
