// The long poll's notification batches as the service sends them: the
// batch text through the notification channel (each envelope read into its
// kind and handed to handlers that only drop it) and through the strict
// whole-batch reader, and the binary list form. Whatever the text holds,
// no read may go past its end, and a bad envelope may cost only itself.
//
// Input: one selector byte (even: JSON, odd: binary), then the batch.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corvex/internal/core/NotificationMessages.h"
#include "corvex/internal/service/worldwide/WorldwideNotifier.h"

namespace {

// Drops everything without a log line per call.
class QuietHandlers final : public Corvex::NotificationHandlers {
public:
    void Unhandled(const char*, const std::string&) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 200000) return 0;
    const std::string batch(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
        QuietHandlers handlers;
        Corvex::WorldwideNotifier notifier;
        notifier.SetHandlers(&handlers);
        const Corvex::NarrowString text(batch.c_str());
        notifier.ProcessLongPoll(text, data[0] >> 1);
        Corvex::NotificationBatch read;
        Corvex::JsonStream::ReadStream stream(text.c_str(), static_cast<uint32_t>(text.Length()), true);
        if (Corvex::ReadNotificationBatch(stream, read)) {
            Corvex::JsonStream::WriteStream out;
            Corvex::WriteNotificationBatch(out, read);
        }
        (void)Corvex::LoggableBatchText(text, Corvex::WorldwideNotifier::kLoggedMessageChars);
    } else {
        NetworkArray<char> bytes;
        bytes.Append(batch.data(), static_cast<uint32_t>(batch.size()));
        Corvex::BinaryStream::ReadStream stream(bytes);
        Corvex::NotificationBatch read;
        if (Corvex::ReadNotificationListBinary(stream, read)) {
            Corvex::BinaryStream::WriteStream out;
            Corvex::WriteNotificationListBinary(out, read, true);
        }
    }
    return 0;
}
