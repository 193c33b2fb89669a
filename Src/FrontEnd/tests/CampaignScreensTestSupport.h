#pragma once
// What the campaign screens' tests share: a form made and registered in a
// front end's screen table as the front end makes it, and the end of a
// test's campaign screens (deactivated, the music and the campaign ended,
// the forms gone).
#include <gtest/gtest.h>

#include <memory>

#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"

namespace campaigntest {

template <class Form>
void RegisterForm(UIFrontEnd& frontEnd)
{
    auto form = std::make_unique<Form>();
    ASSERT_NE(UI::ScreenManager::i().CreateScreen(Form::kScreenName, form.get()), nullptr);
    frontEnd.GetScreenTable()[Form::kEntry] = std::move(form);
}

inline void EndCampaignScreens(UIFrontEnd& frontEnd)
{
    DeactivateAllScreensAndFlush();
    MetaMapBase::StopMusicPlaylist();
    if (CampaignInterface* campaign = MetaMapCampaign()) campaign->EndCampaign();
    for (int entry = 0; entry < UIFrontEnd::kFormCount; ++entry) frontEnd.GetScreenTable()[entry].reset();
}

} // namespace campaigntest
