#include "Src/GameObj/GameObj.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/Chunky.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Time.h"
#include "Engine/Util/InitList.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/NetEvent.h"

namespace {
constexpr uint32_t kAppStateFolderId = Chunky::MakeID("IGUI");
constexpr uint32_t kAppStateVersion = 1;
} // namespace

// Everything of the game object but its identity. Fields are set to their
// idle values by the constructor and again by EndGame.
struct GameObj::Data {
    Data() : initList("Game Data Init") {}

    World* world = nullptr;          // the simulation's world; not owned
    bool loading = false;            // from StartGame until the mission starts
    bool running = false;            // the mission started
    InitList::Manager initList;      // the game's start-up list
    bool loadStepPending = false;    // run a start-up step in the next update
    uint32_t loadStartTime = 0;      // ms of the platform clock at StartGame
    bool waitForStartButton = false; // loading ends in a start button
    bool paused = false;
    bool simulationHalted = false;
};

GameObj::GameObj() : m_data(std::make_unique<Data>())
{
}

GameObj::~GameObj() = default;

void GameObj::StartGame()
{
    Data& d = *m_data;
    d.loadStepPending = true;
    d.loading = true;
    d.running = false;
    d.paused = false;
    d.simulationHalted = false;
    d.loadStartTime = Plat::Time::GetTimeMilliseconds();
    d.waitForStartButton = false;
}

void GameObj::Update(bool active, float dt)
{
    (void)active;
    (void)dt;
    Data& d = *m_data;
    if (d.loading) {
        // A loading frame does nothing else: one step, or the wait.
        if (d.loadStepPending) {
            d.loadStepPending = false;
            LoadStep();
        } else if (!d.waitForStartButton) {
            WaitForStart();
        }
    }
}

void GameObj::LoadStep()
{
    Data& d = *m_data;
    if (!d.loading) {
        return;
    }
    int result;
    if (Plat::Options::Exist("loadstep")) {
        result = d.initList.LoadAll() ? InitList::Manager::kLoaded : InitList::Manager::kFailed;
    } else {
        result = d.initList.Load();
    }
    switch (result) {
    case InitList::Manager::kMore:
        d.loadStepPending = true;
        break;
    case InitList::Manager::kLoaded:
        // The next updates wait for the start.
        break;
    default:
        // The application stops the game; EndGame unloads what loaded.
        if (ApplicationServices* app = ApplicationServices::Instance()) {
            app->RequestGameStop();
        }
        break;
    }
}

void GameObj::WaitForStart()
{
    Data& d = *m_data;
    if (d.initList.GetState() != InitList::Manager::kComplete || d.waitForStartButton) {
        return;
    }
    StartMission();
}

void GameObj::StartMission()
{
    Data& d = *m_data;
    d.loading = false;
    d.running = true;
    dbTracef("GAME -- Starting mission...");
}

void GameObj::OnStartButton()
{
    m_data->waitForStartButton = false;
}

void GameObj::EndGame(bool abandon)
{
    (void)abandon;
    Data& d = *m_data;
    d.loadStepPending = false;
    // Unloads exactly the steps that loaded, so a half-loaded game ends too.
    d.initList.Unload();
    d.loading = false;
    d.running = false;
    d.paused = false;
    d.simulationHalted = false;
    d.waitForStartButton = false;
}

World* GameObj::GetWorld() const
{
    return m_data->world;
}

World*& GameObj::GetWorldUnchecked()
{
    return m_data->world;
}

bool GameObj::IsPaused() const
{
    return m_data->paused;
}

void GameObj::OnNetEvent(const Net::Event& event)
{
    switch (event.GetType()) {
    case Net::kGameDataEvent:
    case Net::kDestroyPeerEvent:
        // Game messages and peer departures belong to the network game;
        // without one running there is nobody to hand them to.
        break;
    default:
        break;
    }
}

void GameObj::WriteAppState(Chunky& chunky)
{
    chunky.WriteFolderChunk(kAppStateFolderId, kAppStateVersion);
    chunky.PopChunk();
}

void GameObj::ReadAppState(Chunky& chunky)
{
    chunky.ReadFolderChunk(kAppStateFolderId, kAppStateVersion);
    chunky.PopChunk();
}

bool GameObj::IsLoading() const
{
    return m_data->loading;
}

bool GameObj::IsGameRunning() const
{
    return m_data->running;
}

InitList::Manager& GameObj::GetInitList()
{
    return m_data->initList;
}
