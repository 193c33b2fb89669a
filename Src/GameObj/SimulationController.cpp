#include "Src/GameObj/SimulationController.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Time.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"
#include "Src/GameObj/P2PNetwork.h"
#include "Src/GameObj/EncodedWorldCommand.h"
#include "Src/GameObj/GameMsgSyncCommand.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/INetwork.h"
#include "Src/GameObj/PlaybackNetwork.h"
#include "Src/GameObj/SimulationControllerFrame.h"

SpeedController::SpeedController()
{
    // Created in this order, kept in field order ("simRate" first).
    channels[2] = StatGraph::ChannelCreate("netTargetQueue");
    channels[1] = StatGraph::ChannelCreate("netRemoteQueue");
    channels[3] = StatGraph::ChannelCreate("netLocalQueue");
    channels[4] = StatGraph::ChannelCreate("netPerfectPeriod");
    channels[5] = StatGraph::ChannelCreate("netTargetPeriod");
    channels[6] = StatGraph::ChannelCreate("netCurrentPeriod");
    channels[0] = StatGraph::ChannelCreate("simRate");
}

SpeedController::~SpeedController()
{
    for (StatGraph::Handle& channel : channels) StatGraph::ChannelDestroy(channel);
}

SimulationController::SimulationController(std::unique_ptr<INetwork> network, Pacing pacing)
    : m_network(std::move(network)), m_peerNetwork(dynamic_cast<P2PNetwork*>(m_network.get())),
      m_playbackNetwork(dynamic_cast<PlaybackNetwork*>(m_network.get())),
      m_pacing(m_peerNetwork != nullptr ? Pacing::Peer : pacing),
      m_speedController(std::make_unique<SpeedController>()),
      m_commandLagChannel(StatGraph::ChannelCreate("commandLag")),
      m_frameMessage(std::make_unique<GameMsgSyncCommand>()),
      m_decoded(std::make_unique<WorldCommand>(0, 0, 0, nullptr)),
      m_queuedDecoded(std::make_unique<WorldCommand>(0, 0, 0, nullptr))
{}

SimulationController::~SimulationController()
{
    StatGraph::ChannelDestroy(m_commandLagChannel);
    m_speedController.reset();
    m_pendingCommands.clear();
    m_network.reset();
}

void SimulationController::SubmitCommand(std::unique_ptr<WorldCommand> command)
{
    if (!command) return;
    // The buffer of the first queued command the new one cancels, kept in
    // its place while the rest are looked at, then moved to the back for
    // the new encoding: the same queue as dropping it and queuing a new
    // buffer, without freeing and allocating a list node and its bytes.
    auto reused = m_pendingCommands.end();
    if (m_world != nullptr) {
        WorldCommand& queued = *m_queuedDecoded;
        for (auto it = m_pendingCommands.begin(); it != m_pendingCommands.end();) {
            if (DecodeWorldCommand(it->data(), it->size(), *m_world, queued) &&
                m_world->CommandIsADuplicate(*command, queued)) {
                m_world->CancelCommand(queued);
                if (reused == m_pendingCommands.end()) {
                    reused = it++;
                } else {
                    it = m_pendingCommands.erase(it);
                }
            } else {
                ++it;
            }
        }
    }
    if (reused != m_pendingCommands.end()) {
        m_pendingCommands.splice(m_pendingCommands.end(), m_pendingCommands, reused);
        // A command the format cannot hold is refused (and traced) by the
        // encoder.
        if (!EncodeWorldCommand(*reused, *command)) m_pendingCommands.erase(reused);
        return;
    }
    if (m_spareCommands.empty()) {
        std::vector<uint8_t> buffer;
        if (EncodeWorldCommand(buffer, *command)) m_pendingCommands.push_back(std::move(buffer));
        return;
    }
    // A sent command's buffer: the encoder replaces all of its bytes (and
    // empties it on a refusal, after which it goes back among the spares).
    auto spare = m_spareCommands.begin();
    m_pendingCommands.splice(m_pendingCommands.end(), m_spareCommands, spare);
    if (!EncodeWorldCommand(*spare, *command))
        m_spareCommands.splice(m_spareCommands.begin(), m_pendingCommands, spare);
}

int32_t SimulationController::PackCommands(GameMsgSyncCommand& message, const std::list<std::vector<uint8_t>>& pending)
{
    message.ClearEntries();
    GameMsgSyncCommand::Entry& entry = message.AddEntry(0);
    size_t total = 0;
    int32_t count = 0;
    for (const std::vector<uint8_t>& buffer : pending) {
        total += buffer.size();
        if (total > kMaxPackedBytes) break;
        entry.bytes.insert(entry.bytes.end(), buffer.begin(), buffer.end());
        ++count;
    }
    return count;
}

void SimulationController::CancelEncoded(const std::vector<uint8_t>& buffer)
{
    if (m_world == nullptr) return;
    WorldCommand& decoded = *m_queuedDecoded;
    if (DecodeWorldCommand(buffer.data(), buffer.size(), *m_world, decoded)) m_world->CancelCommand(decoded);
}

bool SimulationController::BuildSyncCmd()
{
    GameMsgSyncCommand message(m_frame, m_commandsSent, m_lastChecksum);
    int32_t packed = 0;
    if (!m_pendingCommands.empty()) {
        packed = PackCommands(message, m_pendingCommands);
        const int32_t pendingCount = static_cast<int32_t>(m_pendingCommands.size());
        if (packed < pendingCount) {
            dbTracef("SimulationController::GenerateSyncCmd - couldn't send all commands, %d binned",
                     pendingCount - packed);
            auto it = m_pendingCommands.begin();
            std::advance(it, packed);
            for (; it != m_pendingCommands.end(); ++it) CancelEncoded(*it);
        }
    }
    if (m_network->SendSyncCommand(std::move(message))) {
        m_commandsSent += packed;
        // Sent: the buffers are kept for the next commands, up to a few.
        while (!m_pendingCommands.empty() && m_spareCommands.size() < kSpareBuffers)
            m_spareCommands.splice(m_spareCommands.end(), m_pendingCommands, m_pendingCommands.begin());
        m_pendingCommands.clear();
    }
    return true;
}

void SimulationController::SetCommandHolders(CommandHolders holders)
{
    m_holders = std::move(holders);
    // Only a peer network says who sent an entry.
    m_judgeSenders = m_peerNetwork != nullptr;
}

void SimulationController::NoteRefusal(uint32_t sender, const WorldCommand& command, const char* why)
{
    ++m_refusedCommands;
    const Player* player = command.GetPlayer();
    if (m_refusedCommands <= kLoggedRefusals) {
        dbTracef("GAME -- frame %d: command type %u of player %d from peer %08x refused: it %s", m_frame,
                 command.GetType(), player != nullptr ? player->GetID() : Player::InvalidID, sender, why);
    } else if (m_refusedCommands % kRefusalLogPeriod == 0) {
        dbTracef("GAME -- frame %d: %d commands refused so far (last from peer %08x: it %s)", m_frame,
                 m_refusedCommands, sender, why);
    }
}

void SimulationController::RefuseUnheldCommands(GameMsgSyncCommand& message)
{
    for (size_t index = 0; index < message.GetEntryCount(); ++index) {
        GameMsgSyncCommand::Entry& entry = message.GetEntry(index);
        // The peer network stamps each entry with the id of the peer whose
        // bundle place it came in; holders go by its low bits (PeerKey).
        const uint32_t sender = static_cast<uint32_t>(entry.id);
        std::vector<uint8_t>& bytes = entry.bytes;
        size_t read = 0;
        size_t write = 0;
        while (read < bytes.size()) {
            const uint16_t length = EncodedWorldCommandLength(bytes.data() + read, bytes.size() - read);
            // A malformed rest stays behind the kept commands: the walk of
            // the frame traces and skips it as before.
            if (length < kEncodedWorldCommandMinSize || length > bytes.size() - read) break;
            bool keep = true;
            WorldCommand& command = *m_decoded;
            if (DecodeWorldCommand(bytes.data() + read, length, *m_world, command) &&
                command.GetType() != kSkippedCommandType) {
                if (const char* why = m_holders.Judge(command, sender, *m_world)) {
                    NoteRefusal(sender, command, why);
                    keep = false;
                }
            }
            if (keep) {
                if (write != read) std::memmove(bytes.data() + write, bytes.data() + read, length);
                write += length;
            }
            read += length;
        }
        if (write != read) {
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(write),
                        bytes.begin() + static_cast<std::ptrdiff_t>(read));
        }
    }
}

void SimulationController::ExecuteEntries(const GameMsgSyncCommand& message)
{
    const Player* localPlayer = m_game != nullptr ? m_game->GetLocalPlayer() : nullptr;
    for (const GameMsgSyncCommand::Entry& entry : message.GetEntries()) ExecuteEntry(entry.bytes, localPlayer);
}

void SimulationController::ExecuteEntry(const std::vector<uint8_t>& bytes, const Player* localPlayer)
{
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    size_t offset = 0;
    while (offset < size) {
        // Entries come from peers: a length that is too short or runs past
        // the entry ends the walk of this entry. Every machine receives the
        // same bytes, so every machine skips the same commands.
        const uint16_t length = EncodedWorldCommandLength(data + offset, size - offset);
        if (length < kEncodedWorldCommandMinSize || length > size - offset) {
            dbTracef("SimulationController::ExecuteFrame - malformed command at byte %u of %u, rest of the "
                     "entry skipped",
                     static_cast<unsigned>(offset), static_cast<unsigned>(size));
            return;
        }
        uint32_t sendTime = 0;
        WorldCommand& command = *m_decoded;
        const bool decoded = DecodeWorldCommand(data + offset, length, *m_world, command, &sendTime);
        offset += length;
        if (!decoded || command.GetType() == kSkippedCommandType) continue;
        if (localPlayer != nullptr && command.GetPlayer() == localPlayer) {
            const uint32_t lag = Plat::Time::GetTimeMilliseconds() - sendTime;
            StatGraph::ChannelSubmit(m_commandLagChannel, static_cast<float>(lag));
        }
        m_world->ExecuteCommand(command);
    }
}

void SimulationController::SchedulePeerDestructions()
{
    std::vector<INetwork::PeerToDestroy> peers;
    if (!m_network->CollectPeersToDestroy(peers, m_frame, m_simRate)) return;
    for (const INetwork::PeerToDestroy& p : peers) {
        if (m_game != nullptr) m_game->SchedulePeerDestruction(static_cast<uint32_t>(p.peer), p.frame);
    }
    m_network->PrunePeersToDestroy(m_frame, m_simRate);
}

bool SimulationController::ExecuteFrame()
{
    return m_playbackNetwork != nullptr ? RunFrameOf<true>() : RunFrameOf<false>();
}

bool SimulationController::RunLocalFrame()
{
    return m_playbackNetwork != nullptr ? RunLocalFrameOf<true>() : RunLocalFrameOf<false>();
}

bool SimulationController::UpdatePeer(float dt)
{
    // The update's ticks and checksum leave together as it returns.
    const P2PNetwork::SendBatch sends(m_peerNetwork);
    const float period = m_simPeriod;
    // Every tick the clock owes leaves, not one per update: with updates
    // longer than a tick (a fixed frame rate of 8 gives 0.125 s) one per
    // update would let the clock fall behind without end. A peer network
    // holds ticks back while this machine's frames are far enough behind
    // them; the clock then owes at most the one tick it waits to send.
    m_syncAccumulator += dt;
    while (m_syncAccumulator > kSyncPeriod) {
        if (m_peerNetwork != nullptr && !m_peerNetwork->MaySendSyncCommand(m_simRate)) {
            m_syncAccumulator = kSyncPeriod;
            break;
        }
        GenerateSyncCmd();
        m_syncAccumulator -= kSyncPeriod;
    }
    m_accumulator += dt;
    if (!(m_accumulator > period)) return m_lastFrameResult;

    const int32_t queued = m_network->GetQueuedFrameCount(m_frame);
    m_lastFrameResult = ExecuteFrame();
    if (m_lastFrameResult) {
        const float window = period * 10.0f;
        const float q = static_cast<float>(queued);
        const float ratio = q / window;
        if (q > 10.0f * window) {
            // Far behind: run a frame on every due update without paying
            // time back until the queue shrinks.
            m_stepPeriod = period / q;
            return m_lastFrameResult;
        }
        const float rounded = ratio + 0.001f;
        if (static_cast<int32_t>(rounded) > 1) {
            const float shortened = 2.0f * period / ratio;
            m_accumulator -= shortened;
            m_stepPeriod = shortened;
            return m_lastFrameResult;
        }
    }
    m_accumulator -= period;
    m_stepPeriod = period;
    return m_lastFrameResult;
}

bool SimulationController::WouldStallOnUpdate(float dt) const
{
    if (m_pacing != Pacing::Peer || m_peerNetwork == nullptr || !m_started || m_paused || m_stopped ||
        (m_world != nullptr && m_world->IsGameOver()))
        return false;
    // UpdatePeer tries a frame only once its clock owes one.
    if (!(m_accumulator + dt > m_simPeriod)) return false;
    return !m_peerNetwork->HoldsSyncCommand(m_frame, m_simRate);
}

bool SimulationController::UpdateOffUsualPath(float dt)
{
    if (!m_started) {
        const int32_t crc = m_network->ComputeFrameChecksum();
        m_lastChecksum = crc;
        m_frame = 1;
        m_network->SendFrameChecksum(crc, 1);
        m_started = true;
        RefreshUsualPath();
    }
    if (m_paused) return false;
    if (m_stopped || (m_world != nullptr && m_world->IsGameOver())) return m_lastFrameResult;
    return m_pacing == Pacing::Peer ? UpdatePeer(dt) : UpdateLocal(dt);
}

void SimulationController::Pause(bool paused)
{
    dbTracef("GAME -- SimulationController::Pause %d", m_paused ? 1 : 0);
    m_paused = paused;
    RefreshUsualPath();
}

void SimulationController::Stop()
{
    // A peer network drops its peers, queues and lag records; a local or
    // playback network has nothing to drop.
    if (m_peerNetwork != nullptr) m_peerNetwork->Stop();
    m_stopped = true;
    RefreshUsualPath();
}

void SimulationController::SetSimRate(float rate)
{
    // A rate that is not a positive number would make the period infinite
    // or negative: the game would freeze or run frames without pause.
    if (!(rate > 0.0f) || !std::isfinite(rate)) {
        dbTracef("GAME -- SimulationController::SetSimRate - rate %f refused", static_cast<double>(rate));
        return;
    }
    m_simRate = rate;
    m_simPeriod = 1.0f / rate;
    m_stepPeriod = m_simPeriod;
}

void SimulationController::SetSpeedControllerParameters(int32_t sampleWindow, int32_t minQueue, float maxPeriodFactor,
                                                        float periodDownGain, float minPeriodFactor, float periodUpGain)
{
    SpeedController& s = *m_speedController;
    s.sampleWindow = sampleWindow;
    s.minQueue = minQueue;
    s.maxPeriodFactor = maxPeriodFactor;
    s.periodDownGain = periodDownGain;
    s.minPeriodFactor = minPeriodFactor;
    s.periodUpGain = periodUpGain;
}
