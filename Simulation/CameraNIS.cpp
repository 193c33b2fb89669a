/*
 * Turns a position and three angles set from outside into a camera view, and ties that input's
 * life to one global object. The setters only store; the next Update while active builds the view
 * matrix. The camera manager owns the input and this side keeps a raw pointer, so Create and
 * Destroy change both together.
 */
#include "Simulation/CameraNIS.h"

#include "Simulation/CameraEffects.h"
#include "Simulation/CameraGamePan.h"

#include <memory>

namespace {
// The game's single cinematic camera manager (the game UI makes it).
std::unique_ptr<CameraNISManager> g_cameraNISManager;
} // namespace

CameraNIS::CameraNIS(CameraGamePan& gamePan)
    : CameraInput("CameraNIS", ra::CameraManager::Absolute, false), m_gamePan(gamePan)
{
    const CameraDesc& game = gamePan.GetCamera();
    CameraDesc& camera = GetCamera();
    camera.near = game.near;
    camera.SetFov(game.fov);
}

void CameraNIS::SetAngles(float rotation, float declination, float roll)
{
    m_rotation = rotation;
    m_declination = declination;
    m_roll = roll;
}

void CameraNIS::Update(float dt)
{
    (void)dt;
    if (!IsActive()) return;
    ra::CameraPose pose;
    pose.x = m_position.x;
    pose.y = m_position.y;
    pose.z = m_position.z;
    pose.orbit = m_rotation;
    pose.declination = m_declination;
    pose.roll = m_roll;
    CameraDesc& camera = GetCamera();
    camera.SetViewMatrix(ra::MakePoseView(pose));
    camera.far = m_gamePan.GetCamera().far;
}

void CameraNISManager::Create(CameraGamePan& gamePan)
{
    // Comes before the null check: without a camera manager the old instance still goes, and
    // Instance returns null.
    Destroy();
    ra::CameraManager* manager = ra::CameraManager::Instance();
    if (manager == nullptr) return;
    auto created = std::make_unique<CameraNISManager>();
    auto input = std::make_unique<CameraNIS>(gamePan);
    input->SetWeight(KeyFromName("CameraEventShake"), 1.0f);
    created->m_gamePan = &gamePan;
    // Taken before the move below, which leaves input empty.
    created->m_cameraNIS = input.get();
    manager->AddInput(std::move(input), CameraGamePan::kPriority + kPriorityAboveGamePan);
    g_cameraNISManager = std::move(created);
}

void CameraNISManager::Destroy()
{
    if (!g_cameraNISManager) return;
    // With the camera manager gone its inputs went with it, so the kept pointer must not be used.
    if (ra::CameraManager* manager = ra::CameraManager::Instance())
        manager->RemoveInput(g_cameraNISManager->m_cameraNIS);
    g_cameraNISManager.reset();
}

CameraNISManager* CameraNISManager::Instance()
{
    return g_cameraNISManager.get();
}
