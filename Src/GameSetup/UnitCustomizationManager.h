#pragma once
// The catalogue players and computer players pick team colours from: the
// colour schemes (team colour files) of every race, presets shipped in
// "DATA:Art/Team_Colours/" and the user's own in "PLAYER:Schemes/", and the
// badge and banner images, presets in "DATA:Art/Badges/" and
// "DATA:Art/Banners/" (race folders below them) and the user's own behind
// the aliases "Badges" and "Banners".
//
// The lists are filled by Reload each time a profile has loaded (the user
// lists live in the profile's folder) and changed by SaveUserScheme and
// DeleteUserScheme. List order is the file search's. Main thread only.
#include "Src/GameSetup/TeamColour.h"

#include <memory>
#include <string>
#include <vector>

class UnitCustomizationManager {
public:
    struct Scheme {
        std::u16string forceName; // the key of the scheme
        std::string path;         // the team colour file as the search gave it
        std::string race;         // the file's associated race
    };
    struct Insignia {
        // User file: its full path. Preset: the path below the preset folder
        // without extension, '/'-joined ("valkorin/chapter").
        std::string name;
        // Preset: the race folder ("valkorin"; empty directly in the preset
        // folder). User file: empty.
        std::string folder;
    };

    void Reload();
    void ReloadSchemes();
    void ReloadBadges();
    void ReloadBanners();

    // The choice stored for that force (user schemes first, then presets,
    // names compared without regard to case); null when its file no longer
    // loads; a default choice with a warning when no scheme has the name.
    std::unique_ptr<TeamColour::UserChoice> GetTeamColourForForce(const char16_t* forceName) const;
    std::unique_ptr<TeamColour::UserChoice> LoadScheme(const char* path) const;

    // race null: every race. Presets whose force name a listed user scheme
    // has are left out.
    void CollectSchemesForRace(std::vector<Scheme>& out, const char* race, bool withUser, bool withPresets) const;
    // User insignia are never filtered by race; presets whose key (folder
    // and name without alias and extension) a listed user file has are left
    // out.
    void CollectBadges(std::vector<Insignia>& out, const char* race, bool withUser, bool withPresets) const;
    void CollectBanners(std::vector<Insignia>& out, const char* race, bool withUser, bool withPresets) const;

    // Stores the choice as the user scheme of forceName (the choice's own
    // name when null): overwrites that scheme's file, or creates the first
    // free "PLAYER:Schemes/Scheme_<n>.teamcolour". False when the file
    // could not be written (a new scheme is then not listed).
    bool SaveUserScheme(const TeamColour::UserChoice& choice, const char16_t* forceName = nullptr);
    // Deletes the user scheme of the choice's force name and its file.
    bool DeleteUserScheme(const TeamColour::UserChoice& choice);

    const std::vector<Scheme>& GetUserSchemes() const { return m_userSchemes; }
    const std::vector<Scheme>& GetPresetSchemes() const { return m_presetSchemes; }

private:
    std::vector<Scheme> m_userSchemes;
    std::vector<Scheme> m_presetSchemes;
    std::vector<Insignia> m_userBadges;
    std::vector<Insignia> m_presetBadges;
    std::vector<Insignia> m_userBanners;
    std::vector<Insignia> m_presetBanners;
};

// The start-up step's global manager (empty lists); an earlier one is
// replaced.
UnitCustomizationManager* CreateUnitCustomizationManager();
void DestroyUnitCustomizationManager();
UnitCustomizationManager* GetUnitCustomizationManager();
