#pragma once
// What the service tests share about call forms: a reply read whole with
// the client's own reader, and a call's parameters changed in place.
#include <cstdint>
#include <optional>
#include <string>

#include "corvex/internal/core/JsonStream.h"
#include "tools/OnlineService/tests/OnlineTestClient.h"

namespace onlinetest {

// True when the record reads the whole body, nothing left over.
template <typename Record>
bool ReadWhole(const std::string& body, Record& record)
{
    Corvex::JsonStream::ReadStream stream(body.data(), uint32_t(body.size()), true);
    return record.ReadJson(stream) && stream.GetPosition() == stream.GetSize();
}

// The same for a record read in its full form.
template <typename Record>
bool ReadWholeFull(const std::string& body, Record& record)
{
    Corvex::JsonStream::ReadStream stream(body.data(), uint32_t(body.size()), true);
    return record.ReadJson(stream, true) && stream.GetPosition() == stream.GetSize();
}

// Sets a parameter (nullopt: removes it), keeping the order of the others.
inline Params With(Params params, const std::string& name, const std::optional<std::string>& value)
{
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (it->first != name) continue;
        if (value) {
            it->second = *value;
        } else {
            params.erase(it);
        }
        return params;
    }
    if (value) params.emplace_back(name, *value);
    return params;
}

} // namespace onlinetest
