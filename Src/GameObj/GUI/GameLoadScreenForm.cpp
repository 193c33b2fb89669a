/*
 * Drives the loading screen: picture, progress bar, message, map details, and either a briefing or
 * the two player lists. The constructor binds the widgets and the screen's callbacks, and
 * OnActivate then does most of the work, filling everything on entry and undoing picture, sound
 * and cursor state on leaving. In between, the loader reports progress, OnUpdate chains the
 * briefing speeches, and ShowStartButton swaps the progress bar for the button. Whether that
 * button is enabled is shared state: it gates the keyboard and tells OnActivate if the cursor was
 * already shown again.
 */
#include "Src/GameObj/GUI/GameLoadScreenForm.h"

#include "Cross/RenderAnim/Texture.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/Util/Inventory.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Simulation/ScenarioInfo.h"
#include "Src/GameSetup/GameInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

constexpr int32_t kLoadTypeMission = 1;
// Tried in this order, so a .dds picture wins over a .tga of the same name.
constexpr const char* kPictureExtensions[] = {".dds", ".tga"};
// Also the prefix of the row widgets' names, so AddPlayerRow depends on these strings as well as
// the constructor.
constexpr const char* kListNames[] = {"lstBoxPlayers1", "lstBoxPlayers2"};

bool IsLoadPictureFile(const std::string& path)
{
    return FilePath::GetFileType(path.c_str()) == FilePath::Type_File;
}

// The first of the picture's two extensions that exists, or "".
std::string FindPicture(const std::string& withoutExtension)
{
    for (const char* extension : kPictureExtensions) {
        const std::string path = withoutExtension + extension;
        if (IsLoadPictureFile(path)) return path;
    }
    return {};
}

std::u16string LoadNumberText(int32_t number)
{
    // If the conversion fails, the buffer is cut to an empty string, so no partial text is
    // returned.
    char16_t digits[16] = {};
    if (!Localizer::ConvertNumber2Localized("%d", number, digits)) digits[0] = 0;
    return digits;
}

} // namespace

GameLoadScreenForm::GameLoadScreenForm(UI::Screen* screen, std::function<void()> onStart, Sources sources)
    : m_screen(screen), m_onStart(std::move(onStart)), m_sources(std::move(sources))
{
    m_progress.Bind(screen, "loadProgress");
    m_message.Bind(screen, "txtMessage");
    m_picture.Bind(screen, "artPicture");
    m_start.Bind(screen, "btnStart");
    m_swf.Bind(screen, "Swf");
    m_players[0].Bind(screen, kListNames[0]);
    m_players[1].Bind(screen, kListNames[1]);
    m_mapName.Bind(screen, "txtMapName");
    m_mapArt.Bind(screen, "artMap");
    m_warpGates[0].Bind(screen, "txtWarpGates1");
    m_warpGates[1].Bind(screen, "txtWarpGates2");
    // Hidden from the start; ShowWarpGateTexts shows them when the battle's win conditions call
    // for it.
    m_warpGates[0].SetVisible(false);
    m_warpGates[1].SetVisible(false);
    m_start.BindButtonClicked([this](const std::string&) { OnStartClicked(); });
    if (m_screen) {
        // These callbacks capture this form, so they must not outlive it; the destructor unbinds
        // them.
        m_screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
        m_screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
        m_screen->BindUpdate([this](UI::Screen*, float, bool, bool) { OnUpdate(); });
    }
}

// The stored pointer is only compared with the screen now registered under the name, and used when
// the two match. A screen that is already gone is therefore never touched.
GameLoadScreenForm::~GameLoadScreenForm()
{
    // Unloading the screen has deleted it (and unbound the proxies).
    if (m_screen && UI::ScreenManager::i().FindScreen(kScreenName) == m_screen) m_screen->UnbindAll();
}

void GameLoadScreenForm::SetClearBackBuffer(bool clear)
{
    if (m_sources.setClearBackBuffer) m_sources.setClearBackBuffer(clear);
}

void GameLoadScreenForm::SetLoadProgress(float fraction)
{
    SetClearBackBuffer(false);
    // NaN is caught first because clamp would let it through, and turning it into an integer below
    // would be undefined.
    m_progressValue = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    // A line at each quarter, so a headless run shows the load reach the
    // screen without a line per step.
    const auto quarter = static_cast<int32_t>(std::floor(m_progressValue * 4.0f));
    // A progress of 0.6 gives 2.4, cut to 2, and logs 50%. A jump from 0.2 to 0.8 logs only 75%,
    // and a value that falls back logs nothing.
    if (quarter > m_loggedQuarter) {
        m_loggedQuarter = quarter;
        dbTracef("GAME -- Load screen progress %d%%", quarter * 25);
    }
}

void GameLoadScreenForm::SetMessage(const LocString& text)
{
    m_message.SetText(text.text);
}

void GameLoadScreenForm::ShowLoadingText()
{
    SetMessage(Localizer::FormatText(kLoadingText));
}

void GameLoadScreenForm::ShowWaitingText()
{
    SetMessage(Localizer::FormatText(kWaitingText));
}

// Called when loading is done. Enabling the button is what lets OnInput accept the keys, and it
// also tells a later deactivation that the cursor has been shown.
void GameLoadScreenForm::ShowStartButton()
{
    m_start.SetVisible(true);
    m_start.SetEnabled(true);
    m_progress.SetVisible(false);
    m_message.SetVisible(false);
    Plat::Input::ShowCursor();
    if (m_musicChannel.IsValid()) {
        se::Interface::ChannelStop(m_musicChannel, 3.0f);
        // The handle is dropped so that leaving the screen does not stop the same channel a second
        // time with other settings.
        m_musicChannel = se::ChannelHandle::Invalid;
    }
}

// On entry the order matters: the widgets are reset to the loading state before the layout is
// chosen and filled. On leaving, the picture and both sound channels are released.
void GameLoadScreenForm::OnActivate(bool active)
{
    SetClearBackBuffer(true);
    if (!active) {
        ReleaseLoadingPicture();
        for (se::ChannelHandle* channel : {&m_speechChannel, &m_musicChannel}) {
            if (channel->IsValid()) se::Interface::ChannelStop(*channel, 0.0f);
            *channel = se::ChannelHandle::Invalid;
        }
        // Speeches still waiting are dropped, so none of them can start after the screen has gone.
        m_briefingSpeeches.clear();
        // ShowStartButton has shown the cursor already.
        if (!m_start.GetEnabled()) Plat::Input::ShowCursor();
        return;
    }
    ChooseLoadingPicture();
    m_start.SetVisible(false);
    m_start.SetEnabled(false);
    m_progress.SetVisible(true);
    m_message.SetVisible(true);
    ShowLoadingText();
    SetClearBackBuffer(false);
    // Progress and logged quarter start again together, or a second load would stay silent until
    // it passed the first one's last quarter.
    m_progressValue = 0.0f;
    m_loggedQuarter = 0;
    ShowWarpGateTexts();

    const GameInfo* info = Info();
    const int32_t type = info ? static_cast<int32_t>(info->GetGameType()) : 0;
    // The briefing layout serves missions and campaign battles. Without game information the type
    // is 0 and the player-list layout is chosen, whose fill then returns at once.
    const bool briefing = type == kLoadTypeMission || (info && info->IsCampaignBattle());
    m_swf.SetVisible(briefing);
    ShowMapInfo(briefing);
    if (briefing) {
        ShowBriefing();
    } else {
        FillPlayerLists();
    }
    const std::string picture = m_picture.GetTexture();
    dbTracef("GAME -- Load screen shows the %s layout, %s%s%s", briefing ? "briefing" : "player-list",
             picture.empty() ? "no picture" : "picture '", picture.c_str(), picture.empty() ? "" : "'");
    // A mission skips the loading music. Both paths hide the cursor exactly once, and that hide is
    // answered once: by ShowStartButton, or by the deactivation if the button was never enabled.
    if (type == kLoadTypeMission) {
        Plat::Input::HideCursor();
        return;
    }
    PlayLoadingMusic();
    Plat::Input::HideCursor();
}

bool GameLoadScreenForm::OnInput(const Plat::InputEvent& event)
{
    // The key names are looked up on the first call only and kept for later events.
    static const Plat::ComboKey enter = Plat::Input::GetComboKeyFromName("enter");
    static const Plat::ComboKey space = Plat::Input::GetComboKeyFromName("space");
    // Until the button is enabled the keys do nothing, so the game cannot be started before
    // loading has finished.
    if (!m_start.GetEnabled()) return false;
    if (!Plat::Input::IsComboKeyPressed(enter, event) && !Plat::Input::IsComboKeyPressed(space, event)) return false;
    OnStartClicked();
    return true;
}

void GameLoadScreenForm::OnUpdate()
{
    // The validity test comes first: once the chain has ended the handle stays invalid, and this
    // does nothing on later updates.
    if (m_speechChannel.IsValid() && se::Interface::ChannelIsDone(m_speechChannel)) PlayNextBriefingSpeech();
}

void GameLoadScreenForm::OnStartClicked()
{
    if (m_onStart) m_onStart();
}

// ---- the picture

std::string GameLoadScreenForm::ChooseLoadingPicture()
{
    // Stays empty until a source yields a picture: first those that belong to the scenario, then
    // the shared loading folder. If both fail, the label gets an empty name.
    std::string chosen;
    const GameInfo* info = Info();
    if (info != nullptr) {
        const ScenarioInfo& scenario = info->GetScenarioInfo();
        // A saved game has its own path, but the pictures lie beside the scenario it was started
        // from, so that path is used instead.
        const char* base = scenario.GetFileKind() == ScenarioInfo::Kind_SavedGame ? scenario.GetOriginalScenarioPath()
                                                                                  : scenario.GetPath();
        char alias[FilePath::kMaxPath] = {};
        char folder[FilePath::kMaxPath] = {};
        char name[FilePath::kMaxPath] = {};
        fs::SplitPath(base, alias, folder, name, nullptr);
        const std::string here = std::string(alias) + folder;
        const std::string loading = here + "Loading/";
        // Each pass tries the fixed pictures, then the numbered one; after
        // the last numbered picture the turn starts again from 0 (at most
        // one more pass).
        for (int pass = 0; pass < 2 && chosen.empty() && name[0] != 0; ++pass) {
            chosen = FindPicture(here + name + "_loading");
            if (chosen.empty()) chosen = FindPicture(loading + name);
            if (!chosen.empty()) {
                m_pictureNumber = -1;
                break;
            }
            // A negative number marks that a fixed or shared picture was used last; the numbered
            // ones are then not tried.
            if (m_pictureNumber < 0) break;
            // For a scenario "map" with pictures _0 and _1, successive loads take 0 and 1. The
            // next one looks for _2, finds nothing, resets the number to 0 and takes _0 in the
            // second pass, leaving the number at 1.
            chosen = FindPicture(loading + name + "_" + std::to_string(m_pictureNumber));
            if (!chosen.empty()) {
                ++m_pictureNumber;
                break;
            }
            // Number 0 itself was missing, so there are no numbered pictures to start over with.
            if (m_pictureNumber == 0) break;
            m_pictureNumber = 0;
        }
    }
    if (chosen.empty()) {
        FilePath::FileSet pictures = FilePath::FindFiles("Data:Scenarios/Loading/*.dds", false, 2);
        // The .tga files are listed only when there is no .dds at all; the two kinds are never
        // mixed in one draw.
        if (pictures.empty()) pictures = FilePath::FindFiles("Data:Scenarios/Loading/*.tga", false, 2);
        if (!pictures.empty()) {
            // The game's seed: every machine of the game draws the same.
            Random random(4);
            random.SetSeed(info ? info->GetRandomSeed() : 0);
            // GetMax takes an int, so the size is capped at the largest int before the cast. The
            // test above ensures that at least one picture is there to draw.
            const int count = static_cast<int>(std::min<size_t>(pictures.size(), 0x7fffffff));
            chosen = pictures[static_cast<size_t>(random.GetMax(count))];
            m_pictureNumber = -1;
        }
    }
    m_picture.SetTexture(chosen.c_str());
    return chosen;
}

void GameLoadScreenForm::ReleaseLoadingPicture()
{
    // The name must be read before the label is cleared, as it is the key by which the resource is
    // found and flushed.
    const std::string name = m_picture.GetTexture();
    m_picture.SetTexture("");
    if (name.empty() || !Inv::Warehouse::IsSetup()) return;
    // Give the picture's memory back before the game runs.
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    const Inv::ResourceTypeInfo& type = TextureTypeInfo::Instance();
    if (Inv::Resource* resource = warehouse.FindNamedResource(name.c_str(), type)) warehouse.Flush(resource, type);
}

// ---- layouts

void GameLoadScreenForm::ShowMapInfo(bool briefing)
{
    const GameInfo* info = Info();
    if (info == nullptr) return;
    const ScenarioInfo& scenario = info->GetScenarioInfo();
    m_mapName.SetText(scenario.GetName());
    m_mapName.SetVisible(true);
    // The map's icon belongs to the player-list layout only; a briefing shows just the name.
    if (briefing) return;
    m_mapArt.SetTexture(scenario.GetIconPath().c_str());
    m_mapArt.SetVisible(true);
}

void GameLoadScreenForm::ShowWarpGateTexts()
{
    const GameInfo* info = Info();
    if (info == nullptr || !info->IsCampaignBattle()) return;
    RaceInterface* races = m_sources.races ? m_sources.races() : nullptr;
    if (races == nullptr) return;
    // The lookup gives a position in the rules' list, while the game information stores ids. The
    // position is range-checked and turned into an id before the two are compared.
    const int32_t position = races->FindWinConditionByName("StrategicObjective");
    if (position < 0 || position >= races->GetWinConditionCount()) return;
    const int32_t id = races->GetWinConditionID(position);
    const std::vector<int32_t> conditions = info->GetWinConditions();
    if (std::find(conditions.begin(), conditions.end(), id) == conditions.end()) return;
    m_warpGates[0].SetVisible(true);
    m_warpGates[1].SetVisible(true);
}

void GameLoadScreenForm::ShowBriefing()
{
    const GameInfo* info = Info();
    // A mission that is not a campaign battle stops here: it has the briefing layout, but no text
    // or speech from this source.
    if (info == nullptr || !info->IsCampaignBattle()) return;
    Briefing briefing;
    if (!m_sources.briefing || !m_sources.briefing(briefing) || briefing.skip) return;
    if (!briefing.lines.empty()) {
        std::u16string text;
        // A line break follows each line, the last one included.
        for (const std::u16string& line : briefing.lines) text += line + u"\n";
        // The Flash widget's "_root.SetBriefing" with the text.
        m_swf.SetText(text);
    }
    // Speech is for single-player games only; in other games the text appears without it. The
    // first speech starts here and OnUpdate starts those after it.
    if (!briefing.speeches.empty() && info->GetGameType() == GameType::SinglePlayer) {
        m_briefingSpeeches.assign(briefing.speeches.begin(), briefing.speeches.end());
        PlayNextBriefingSpeech();
    }
}

void GameLoadScreenForm::PlayNextBriefingSpeech()
{
    // Cleared first, so that any early return below leaves an invalid handle, which stops OnUpdate
    // from asking again.
    m_speechChannel = se::ChannelHandle::Invalid;
    if (m_briefingSpeeches.empty()) return;
    const int32_t id = m_briefingSpeeches.front();
    m_briefingSpeeches.pop_front();
    char name[64];
    std::snprintf(name, sizeof(name), kBriefingSpeech, id);
    // A missing patch ends the chain.
    if (!se::Interface::GetLoadSoundData() || !se::Interface::SoundPatchExists(name)) return;
    m_speechChannel = se::Interface::ChannelPlay(se::Interface::GetSoundPatch(name), 1.0f, 0.0f, nullptr, false);
}

void GameLoadScreenForm::PlayLoadingMusic()
{
    const FilePath::FileSet files = FilePath::FindFiles(kLoadingMusic, false, 2);
    if (files.empty()) return;
    // The remainder keeps the index inside the list, which the test above has shown not to be
    // empty.
    std::string name = files[static_cast<size_t>(m_musicRandom.Next()) % files.size()];
    // Sound patches are looked up without the file extension, so the text from the last dot on is
    // removed: "theme.one.ext" becomes "theme.one".
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    if (!se::Interface::GetLoadSoundData() || !se::Interface::SoundPatchExists(name.c_str())) return;
    m_musicChannel = se::Interface::ChannelPlay(se::Interface::GetSoundPatch(name.c_str()), 1.0f, 0.0f, nullptr, false);
    if (m_musicChannel.IsValid()) {
        // Without a volume source the music plays at full volume, 1.0.
        const float volume = m_sources.musicVolume ? m_sources.musicVolume() : 1.0f;
        se::Interface::ChannelSetVolume(m_musicChannel, volume, 0.0f);
    }
}

// ---- players' lists

std::vector<std::vector<uint32_t>> GameLoadScreenForm::PlayersByTeam(const GameInfo& info)
{
    const uint32_t count = info.GetPlayerCount();
    // One list for each player slot, indexed by team number from 0. With 4 players, team 3 has a
    // list and team 4 is left out below, which keeps the index in range.
    std::vector<std::vector<uint32_t>> teams(count);
    for (uint32_t slot = 0; slot < count; ++slot) {
        const GameInfoPlayer& player = info.GetPlayerConst(slot);
        // Watchers are in neither list; a team number past the lists is
        // nobody's team.
        if (!player.IsPlayer() || player.team >= count) continue;
        teams[player.team].push_back(slot);
    }
    return teams;
}

// Decides between team headings and a plain mixed list. Two teams of 3 keep their headings, while
// two teams of 4 do not. Five teams in use always give the plain list.
bool GameLoadScreenForm::ChooseFreeForAll(int32_t teamMode, const std::vector<std::vector<uint32_t>>& teams)
{
    size_t used = 0;
    for (const auto& team : teams) {
        if (!team.empty()) ++used;
    }
    if (teamMode == static_cast<int32_t>(TeamType::FreeForAll) || used > 4) return true;
    const size_t n = std::min(used, teams.size());
    if (used <= 2) {
        for (size_t i = 0; i < n; ++i) {
            if (teams[i].size() > 3) return true;
        }
        return false;
    }
    // With three or four teams the sizes must agree: 2, 2 and 1 return true at the third team.
    // Equal sizes reach the last line, where 2, 2 and 2 return true and 1, 1 and 1 return false.
    size_t size = 0;
    for (size_t i = 0; i < n; ++i) {
        if (teams[i].empty()) continue;
        if (size == 0) {
            size = teams[i].size();
        } else if (teams[i].size() != size) {
            return true;
        }
    }
    return !teams.empty() && teams[0].size() > 1;
}

void GameLoadScreenForm::FillPlayerLists()
{
    const GameInfo* info = Info();
    if (info == nullptr) return;
    // Each fill starts the lists afresh.
    for (UI::TextListBox& list : m_players) list.DeleteAllItems();
    // The widgets have to be hidden while their proxies still exist; after the clear, nothing here
    // could reach the old rows any more.
    for (const auto& part : m_rowParts) part->SetVisible(false);
    m_rowParts.clear();
    const std::vector<std::vector<uint32_t>> teams = PlayersByTeam(*info);
    const bool freeForAll = ChooseFreeForAll(static_cast<int32_t>(info->GetTeamType()), teams);
    // The box to fill next, 0 or 1. With headings it flips after each team, so a team stays
    // together; in free-for-all it flips after each player, so slots 0, 1 and 2 go to boxes 0, 1
    // and 0.
    int32_t box = 0;
    for (size_t i = 0; i < teams.size(); ++i) {
        if (teams[i].empty()) continue;
        // Counts from 1 and keeps gaps: if the team at index 1 is empty, the one at index 2 is
        // still team 3.
        const auto teamNumber = static_cast<uint32_t>(i + 1);
        if (!freeForAll) AddTeamRow(teamNumber, box);
        for (const uint32_t slot : teams[i]) {
            AddPlayerRow(slot, box, teamNumber);
            if (freeForAll) box = 1 - box;
        }
        if (!freeForAll) box = 1 - box;
    }
}

std::string GameLoadScreenForm::RowWidgetName(const char* list, int32_t item, const std::string& part)
{
    // For the first list, item 0 and part "txtPlayerRace1", this gives
    // "lstBoxPlayers1_0_txtPlayerRace1".
    return std::string(list) + "_" + std::to_string(item) + "_" + part;
}

void GameLoadScreenForm::AddTeamRow(uint32_t teamNumber, int32_t box)
{
    UI::TextListBox& list = m_players[box];
    list.SetVisible(true);
    const std::u16string heading =
        Localizer::FormatText(kTeamHeadingText, LoadNumberText(static_cast<int32_t>(teamNumber))).text;
    list.AddItem(box == 0 ? "txtTeamName1" : "txtTeamName2", heading, static_cast<int32_t>(teamNumber), false);
}

// Adds the name as a list item first, because the index it returns is part of the names of the
// background and race widgets. The background's name also ends in box digit and team number: box 0
// and team 2 give "artPlayerBackground12".
void GameLoadScreenForm::AddPlayerRow(uint32_t slot, int32_t box, uint32_t teamNumber)
{
    const GameInfo* info = Info();
    if (info == nullptr) return;
    const GameInfoPlayer& player = info->GetPlayerConst(slot);
    UI::TextListBox& list = m_players[box];
    list.SetVisible(true);
    const char digit = box == 0 ? '1' : '2';
    // The item is the player's name; its other parts are widgets beside it.
    const int32_t item =
        list.AddItem((std::string("txtPlayerName") + digit).c_str(), player.name, static_cast<int32_t>(slot), false);
    auto background = std::make_unique<UI::ArtLabel>();
    background->Bind(m_screen, RowWidgetName(kListNames[box], item,
                                             std::string("artPlayerBackground") + digit + std::to_string(teamNumber))
                                   .c_str());
    background->SetVisible(true);
    auto race = std::make_unique<UI::TextLabel>();
    race->Bind(m_screen, RowWidgetName(kListNames[box], item, std::string("txtPlayerRace") + digit).c_str());
    LocString raceName;
    // A random race stays hidden from this machine until the game shows
    // it, except the local player's own.
    if (player.randomRace && player.type != PlayerType::Human) {
        raceName = Localizer::FormatText(kHiddenRaceText);
    } else if (RaceInterface* races = m_sources.races ? m_sources.races() : nullptr) {
        const int32_t position = races->FindRaceByName(player.race.c_str());
        // An unknown race fails the range test and leaves the name empty, so the label shows no
        // text.
        if (position >= 0 && position < races->GetRaceCount()) races->GetRaceDisplayName(position, raceName);
    }
    race->SetText(raceName.text);
    race->SetVisible(true);
    // Keeping the proxies in m_rowParts is what lets the next FillPlayerLists hide this row's
    // widgets.
    m_rowParts.push_back(std::move(background));
    m_rowParts.push_back(std::move(race));
}
