// The AI remote tool's frame reader: bytes as a tool sends them, handed to a
// connection in pieces whose sizes the input picks, with an AI player
// attached that answers with the message it was given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Player.h"
#include "Src/GameObj/AIRemoteTool.h"
#include "Src/GameObj/GameAI.h"

namespace {

// Echoes each message back, reply length taken from the message itself so
// that overlong and short replies are tried too.
class EchoAIPlayer final : public AIPlayer {
public:
    explicit EchoAIPlayer(int32_t id) : m_id(id) {}
    void Init(CommandInterface*, GameScreen*) override {}
    void Shutdown() override {}
    int32_t GetPlayerID() const override { return m_id; }
    void SetAILevel(int32_t) override {}
    void Update() override {}
    void OnRemoteToolMessage(const void* message, size_t size, void* reply, size_t replySize) override
    {
        std::memcpy(reply, message, std::min(size, replySize));
    }
    void Save(Chunky&) override {}
    void Load(Chunky&) override {}
    void SetGameCallback(GameCallback) override {}

private:
    int32_t m_id;
};

struct Rig {
    Rig() : ai([] {}, [](int32_t id) { return std::make_unique<EchoAIPlayer>(id); })
    {
        for (int32_t id : {1, 2}) {
            const Player player(id);
            ai.CreateAIPlayer(player, 1, nullptr, nullptr);
        }
        manager = std::make_unique<AIRemoteToolManager>(&ai, 0);
    }
    GameAI ai;
    std::unique_ptr<AIRemoteToolManager> manager;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    static Rig rig;
    if (size == 0) return 0;

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0) return 0;
    {
        AIRemoteToolConnection connection(ends[0], rig.manager.get());
        const size_t piece = 1 + data[0] % 64u * 64u;
        size_t at = 1;
        uint8_t sink[4096];
        while (at < size && connection.IsOpen()) {
            const size_t take = std::min(piece, size - at);
            connection.Feed(data + at, take);
            at += take;
            // The tool reads its replies, so the queue stays short.
            while (::recv(ends[1], sink, sizeof(sink), 0) > 0) {}
        }
    }
    ::close(ends[1]);
    return 0;
}
