/*
 * Builds, restores, updates, saves and removes the computer players. A new player comes from the
 * factory, gets the game callback and Init, and then either loads a waiting saved state or is
 * given its AI level before it joins the list. Load only parks states by player id and
 * CreateAIPlayer takes them out, so Load has to run before the players it is meant for are made.
 * Every removal passes through RemoveAIPlayer, which keeps the remote tool from holding a freed
 * player.
 */
#include "Src/GameObj/GameAI.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/ChunkyMemento.h"
#include "Engine/Plat/Options.h"
#include "Engine/Sim/Player.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameObj/AIRemoteTool.h"
#include "Src/GameSetup/ModInterface.h"

#include <algorithm>
#include <exception>

namespace {

constexpr uint32_t kIdList = Chunky::MakeID("GAIL");
constexpr uint32_t kIdPlayer = Chunky::MakeID("GOAI");
constexpr uint32_t kIdPlayerId = Chunky::MakeID("GAII");
constexpr uint32_t kIdPlayerData = Chunky::MakeID("GAIF");

// The default factory. It asks for the mod interface at each call, not when GameAI is constructed,
// and without one the result is null.
std::unique_ptr<AIPlayer> CreateFromRules(int32_t playerId)
{
    ModInterface* mods = ModInterface::Instance();
    return CreateAIPlayerFrom(mods ? mods->GetAIInterface() : nullptr, playerId);
}

} // namespace

std::unique_ptr<AIPlayer> CreateAIPlayerFrom(AIInterface* ai, int32_t playerId)
{
    return ai ? ai->CreateAIPlayer(playerId) : nullptr;
}

GameAI::GameAI(AIPlayer::GameCallback callback, Factory factory)
    : m_callback(std::move(callback)), m_factory(factory ? std::move(factory) : Factory(CreateFromRules))
{
    // Tested first, so with both options given "noai" wins and no remote tool is made.
    if (Plat::Options::Exist("noai")) {
        dbTracef("AI Disabled with the -noai parameter");
        m_enabled = false;
    } else if (Plat::Options::Exist("useairemotetool") && !AIRemoteToolManager::Instance()) {
        m_remoteTool = std::make_unique<AIRemoteToolManager>(this);
        dbTracef("AI RemoteTool enabled with the -useairemotetool parameter");
    }
}

GameAI::~GameAI()
{
    // Closes the tool's connections while the AI players they name exist.
    m_remoteTool.reset();
}

std::unique_ptr<AIPlayer> GameAI::MakePlayer(int32_t playerId, CommandInterface* commands, GameScreen* screen)
{
    std::unique_ptr<AIPlayer> ai = m_factory(playerId);
    if (!ai) {
        dbTracef("GAME -- Failed to create AI player");
        return nullptr;
    }
    // The callback is in place before Init runs, so Init may already depend on it.
    ai->SetGameCallback(m_callback);
    ai->Init(commands, screen);
    return ai;
}

bool GameAI::CreateAIPlayer(const Player& player, int32_t aiLevel, CommandInterface* commands, GameScreen* screen)
{
    const int32_t playerId = player.GetID();
    // Keeps ids unique in the list; FindAIPlayer and RemoveAIPlayer stop at the first match.
    if (HasAIPlayer(playerId)) {
        dbTracef("GAME -- Failed to create duplicate AI player");
        return false;
    }
    std::unique_ptr<AIPlayer> ai = MakePlayer(playerId, commands, screen);
    if (!ai) return false;

    // Save writes the signed id as u32, so the same cast is needed to match: -1 is stored as
    // 4294967295. If an id waits twice, the state loaded first is taken.
    const auto saved = std::find_if(m_savedStates.begin(), m_savedStates.end(), [playerId](const auto& state) {
        return state.first == static_cast<uint32_t>(playerId);
    });
    if (saved != m_savedStates.end()) {
        // Taken out of the waiting list before loading, so a state is used once, even when it
        // turns out to be broken.
        const std::unique_ptr<ChunkyMemento> memento = std::move(saved->second);
        m_savedStates.erase(saved);
        try {
            const std::unique_ptr<ChunkyMemento::Reader> reader = memento->OpenReader();
            ai->Load(reader->GetChunky());
        } catch (const std::exception& error) {
            // A broken state costs only this player's state.
            dbTracef("GAME -- Failed to load AI player state, %s", error.what());
            // Load may have stopped halfway, so this player is discarded whole and gone before its
            // replacement is made.
            ai->Shutdown();
            ai.reset();
            ai = MakePlayer(playerId, commands, screen);
            if (!ai) return false;
        }
    } else {
        ai->SetAILevel(m_enabled ? aiLevel : 0);
    }
    // Joins the list only now, so Update and Save never meet a player still being set up.
    m_players.push_back(std::move(ai));
    return true;
}

// An unknown id is ignored. The tool gets the pointer while the player is still alive, before
// Shutdown and erase.
void GameAI::RemoveAIPlayer(int32_t playerId)
{
    const auto found = std::find_if(m_players.begin(), m_players.end(),
                                    [playerId](const auto& ai) { return ai->GetPlayerID() == playerId; });
    if (found == m_players.end()) return;
    if (m_remoteTool) m_remoteTool->ReleaseAIPlayer(found->get());
    (*found)->Shutdown();
    // Erasing keeps the creation order but shifts later indices: of players 1, 2, 3, removing 2
    // moves 3 from index 2 to 1.
    m_players.erase(found);
}

void GameAI::RemoveAll()
{
    while (!m_players.empty()) RemoveAIPlayer(m_players.back()->GetPlayerID());
}

bool GameAI::HasAIPlayer(int32_t playerId) const
{
    return FindAIPlayer(playerId) != nullptr;
}

// The list keeps ownership; the pointer is good until that player is removed.
AIPlayer* GameAI::FindAIPlayer(int32_t playerId) const
{
    for (const std::unique_ptr<AIPlayer>& ai : m_players) {
        if (ai->GetPlayerID() == playerId) return ai.get();
    }
    return nullptr;
}

void GameAI::Update()
{
    // A player's Update must not create or remove AI players, as that would invalidate this loop's
    // iterators.
    for (const std::unique_ptr<AIPlayer>& ai : m_players) ai->Update();
    if (m_remoteTool) m_remoteTool->Update();
}

// Each chunk opened needs its own PopChunk, innermost first. Only players in the list are written,
// not states still waiting for one.
void GameAI::Save(Chunky& writer) const
{
    writer.WriteFolderChunk(kIdList, kListVersion, "Game AI");
    for (const std::unique_ptr<AIPlayer>& ai : m_players) {
        writer.WriteFolderChunk(kIdPlayer, kPlayerVersion);
        writer.WriteDataChunk(kIdPlayerId, kPlayerVersion, "AI ID");
        writer.GetAdapter().Write(static_cast<uint32_t>(ai->GetPlayerID()));
        writer.PopChunk();
        writer.WriteFolderChunk(kIdPlayerData, kPlayerVersion, "AI Data");
        ai->Save(writer);
        writer.PopChunk();
        writer.PopChunk();
    }
    writer.PopChunk();
}

void GameAI::Load(Chunky& reader)
{
    const Chunky::ChunkHeader list = reader.ReadFolderChunk(kIdList, kListVersion);
    if (list.GetVersion() < kListVersion) {
        // Popped before throwing, so the reader is back outside the list.
        reader.PopChunk();
        throw Chunky::Exception("", Chunky::Error_Version);
    }
    // Read into a side list so a broken chunk leaves no half of the states.
    std::vector<std::pair<uint32_t, std::unique_ptr<ChunkyMemento>>> states;
    while (reader.ScanNextChunk(Chunky::Type_Folder, kIdPlayer)) {
        reader.ReadFolderChunk(kIdPlayer, kPlayerVersion);
        reader.ReadDataChunk(kIdPlayerId, kPlayerVersion);
        // An id chunk shorter than 4 bytes fails here, before the read.
        Chunky::CheckFitsInChunk(reader.GetAdapter(), 1, sizeof(uint32_t), "GameAI: AI ID past the chunk's end");
        const uint32_t playerId = reader.GetAdapter().ReadUInt32();
        reader.PopChunk();
        reader.ReadFolderChunk(kIdPlayerData, kPlayerVersion);
        // Kept uninterpreted, because the AI player that can read it does not exist yet.
        std::unique_ptr<ChunkyMemento> memento = ChunkyMemento::Capture(reader);
        reader.PopChunk();
        reader.PopChunk();
        states.emplace_back(playerId, std::move(memento));
    }
    reader.PopChunk();
    // Appended, so states already waiting stay ahead of these.
    for (auto& state : states) m_savedStates.push_back(std::move(state));
}
