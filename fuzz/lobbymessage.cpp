// Lobby messages as they arrive from another player's machine: every
// reader tries the bytes; what reads back is written out again, which must
// succeed and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Src/Lobby/LobbyMessages.h"

namespace {

// Takes a plain function pointer, so the lambdas passed in must capture nothing. Only the reader's
// verdict is checked: the fields read back are not compared with those written, so a value that
// changes on the way goes unnoticed here.
void MustReadBack(const std::vector<uint8_t>& bytes, bool (*read)(LobbyMsgBytes))
{
    // An empty result counts as a failed write and is tested first, so the reader never runs on
    // it.
    if (bytes.empty() || !read(bytes)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The comma expression runs the call and yields true; being a static's initializer, it runs on
    // the first input only.
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    const LobbyMsgBytes bytes(data, size);

    // Read only: a refusal is as good as a success, so the result is dropped.
    LobbyMsgWelcome welcome;
    (void)ReadLobbyMsgWelcome(bytes, welcome);
    LobbyMsgScenario scenario;
    (void)ReadLobbyMsgScenario(bytes, scenario);

    LobbyMsgPlayerUpdate player;
    if (ReadLobbyMsgPlayerUpdate(bytes, player)) {
        // Each lambda reads into a new record, so nothing left from the first read can help the
        // second succeed.
        MustReadBack(WriteLobbyMsgPlayerUpdate(player.slot, player.player), [](LobbyMsgBytes b) {
            LobbyMsgPlayerUpdate again;
            return ReadLobbyMsgPlayerUpdate(b, again);
        });
    }
    // Reuses the record the update reader was given, so it may not start out blank.
    if (ReadLobbyMsgRequestPlayerUpdate(bytes, player)) {
        MustReadBack(WriteLobbyMsgRequestPlayerUpdate(player.slot, player.player), [](LobbyMsgBytes b) {
            LobbyMsgPlayerUpdate again;
            return ReadLobbyMsgRequestPlayerUpdate(b, again);
        });
    }
    LobbyMsgPlayerBadge badge;
    if (ReadLobbyMsgPlayerBadge(bytes, badge)) {
        MustReadBack(WriteLobbyMsgPlayerBadge(badge.slot, badge.badge), [](LobbyMsgBytes b) {
            LobbyMsgPlayerBadge again;
            return ReadLobbyMsgPlayerBadge(b, again);
        });
    }
    LobbyGameSettingsRecord settings;
    if (ReadLobbyMsgGameInfo(bytes, settings)) {
        MustReadBack(WriteLobbyMsgGameInfo(settings), [](LobbyMsgBytes b) {
            LobbyGameSettingsRecord again;
            return ReadLobbyMsgGameInfo(b, again);
        });
    }
    LobbyMsgGameStart start;
    if (ReadLobbyMsgGameStart(bytes, start)) {
        MustReadBack(WriteLobbyMsgGameStart(start.players), [](LobbyMsgBytes b) {
            LobbyMsgGameStart again;
            return ReadLobbyMsgGameStart(b, again);
        });
    }
    LobbyChatRecord chat;
    if (ReadLobbyMsgChat(bytes, chat)) {
        MustReadBack(WriteLobbyMsgChat(chat), [](LobbyMsgBytes b) {
            LobbyChatRecord again;
            return ReadLobbyMsgChat(b, again);
        });
    }
    int32_t ready = 0;
    (void)ReadLobbyMsgReadyToStart(bytes, ready);
    (void)ReadLobbyMsgBadgeTransfer(bytes);
    return 0;
}
