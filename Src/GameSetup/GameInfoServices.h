#pragma once
// What the game description needs from the rest of the program, behind one
// interface so that its rules can be exercised against doubles:
//   - the game-rules library's race interface (races, options, win
//     conditions), by default through the mod manager;
//   - the application's own GameInfo (local-player lookups always use its
//     game type and local user id);
//   - the current player profile (its name and its Lua table);
//   - team colours: force names of a choice, the choice of a force, the
//     schemes of a race, and the chunk forms of choices, badges and banners.
// The defaults reach the real systems: the mod manager, the application
// object, the player profile manager, the unit-customisation manager and
// the team colour chunks; each answers "none" while its system does not
// exist. Tests register doubles.
//
// One registered instance (not owned) or the defaults. Main thread.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Chunky;
class GameInfo;
class LuaConfig;
class RaceInterface;

namespace TeamColour {
class UserChoice;
class Badge;
class Banner;
} // namespace TeamColour

class GameInfoServices {
public:
    virtual ~GameInfoServices() = default;

    // The registered services, or the defaults.
    static GameInfoServices& Get();
    // Not owned; null restores the defaults.
    static void Set(GameInfoServices* services);
    // The application registers its own description here while it exists
    // (not owned); the default GetApplicationGameInfo answers it.
    static void SetApplicationGameInfo(GameInfo* info);
    // Withdraws info if it is the one registered.
    static void ClearApplicationGameInfo(GameInfo* info);

    // Null when no game-rules library is loaded.
    virtual RaceInterface* GetRaceInterface();
    // Null when the application has none (callers then use their own).
    virtual GameInfo* GetApplicationGameInfo();

    virtual std::u16string GetCurrentProfileName();
    // The current profile's configuration table; null without a profile.
    virtual LuaConfig* GetCurrentProfileConfig();

    virtual std::u16string GetForceName(const TeamColour::UserChoice& choice);
    // The unit-customisation manager's choice for a force name (its default
    // choice for an unknown one); null without a manager.
    virtual std::shared_ptr<TeamColour::UserChoice> GetTeamColourForForce(std::u16string_view forceName);
    // Force names of the race's schemes: the player's own first (unless
    // presetsOnly), then the presets.
    virtual void CollectSchemesForRace(const std::string& race, bool presetsOnly,
                                       std::vector<std::u16string>& forceNames);

    // Chunk forms ("TCUC", "TCBD", "TCBN" folders). A writer writes the
    // whole folder; a reader enters and leaves it and returns a new object.
    virtual void WriteUserChoiceChunk(Chunky& chunky, const TeamColour::UserChoice& choice);
    virtual void WriteBadgeChunk(Chunky& chunky, const TeamColour::Badge& badge);
    virtual void WriteBannerChunk(Chunky& chunky, const TeamColour::Banner& banner);
    virtual std::shared_ptr<TeamColour::UserChoice> ReadUserChoiceChunk(Chunky& chunky);
    virtual std::shared_ptr<TeamColour::Badge> ReadBadgeChunk(Chunky& chunky);
    virtual std::shared_ptr<TeamColour::Banner> ReadBannerChunk(Chunky& chunky);
};
