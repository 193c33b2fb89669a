#pragma once
// What the discovery tests and their driver libraries agree on.
#include <cstdint>
#include <string>
#include <vector>

namespace vx::testdriver {

using Log = std::vector<std::string>;

// Device names the test libraries list.
constexpr const char* kRecordingDevice = "Recorder";
constexpr const char* kRefusingDevice = "Refuser";

// Control operations of the test devices: hand the device a Log* to append
// its events to; ask whether it was given a library handle.
constexpr int32_t kControlAttachLog = 0x7E570001;
constexpr int32_t kControlHasLibrary = 0x7E570002;

} // namespace vx::testdriver
