#include "Src/FrontEnd/UIFrontEnd/Forms/GameSetupForm.h"

#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/GameSetupLocal.h"
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/GameSetupNetwork.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

GameSetupForm::GameSetupForm(const char* screenName, bool network) : m_screenName(screenName), m_network(network)
{
    if (m_network) {
        GameSetupNetwork::Callbacks callbacks;
        callbacks.leaveToPreviousMenu = [this] { OnBack(); };
        callbacks.leaveAsPeer = [this] { OnLeaveAsPeer(); };
        m_strategy = std::make_unique<GameSetupNetwork>(m_screenName, std::move(callbacks));
    } else {
        m_strategy = std::make_unique<GameSetupLocal>();
    }
}

GameSetupForm::~GameSetupForm() = default;

void GameSetupForm::SetGameNameAndPassword(const std::u16string& name, const std::u16string& password)
{
    m_strategy->SetHost(true);
    m_gameName = name;
    m_gamePassword = password;
}

GameSetupNetwork* GameSetupForm::GetNetworkStrategy()
{
    return m_network ? static_cast<GameSetupNetwork*>(m_strategy.get()) : nullptr;
}

void GameSetupForm::OnBack()
{
    m_strategy->QuitGame();
}

void GameSetupForm::OnLeaveAsPeer()
{
    m_strategy->QuitGamePeer();
}

void GameSetupForm::ReturnToMenus()
{
    ActivateScreenByName("MainMenu", 0);
}

void GameSetupForm::OnActivate(bool active)
{
    if (!active) OnAfterActivate(false);
}

SkirmishSetupForm::SkirmishSetupForm() : GameSetupForm(kScreenName, false) {}

void SkirmishSetupForm::OnBack()
{
    GameSetupForm::OnBack();
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName("MainMenu", 0);
}

LanSetupForm::LanSetupForm() : GameSetupForm(kScreenName, true) {}

void LanSetupForm::OnBack()
{
    GameSetupForm::OnBack();
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName("LanJoinMenu", 0);
}

void LanSetupForm::ReturnToMenus()
{
    ActivateScreenByName("MainMenu", 0);
    ActivateScreenByName("MultiplayerMenu", 0);
}

GameSpySetupForm::GameSpySetupForm() : GameSetupForm(kScreenName, true) {}

void GameSpySetupForm::OnBack()
{
    const bool host = GetStrategy().IsHost();
    GameSetupForm::OnBack();
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName(host ? "GamespyLobby" : "GameSpyJoinMenu", 0);
}

DirectConnectionSetupForm::DirectConnectionSetupForm() : GameSetupForm(kScreenName, true) {}

void DirectConnectionSetupForm::OnBack()
{
    GameSetupForm::OnBack();
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName("MainMenu", 0);
    ActivateScreenByName("MultiplayerMenu", 0);
}

void DirectConnectionSetupForm::OnBeforeActivate() {}
