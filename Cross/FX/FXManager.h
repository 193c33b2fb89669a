#pragma once
// The effects manager: owns every running effect of the program and the
// settings every effect reads (detail level, time step, random generator,
// the folder of effect definitions).
//
// One manager, made by the device start-up step "FX" (Create) and taken
// down by its unload (Destroy); Instance is null outside that span.
//
// A disabled manager ("nofx") never finds an effect type, so it never
// creates an effect; with usage logging ("logfx") it keeps the statistics
// of which effects were created.
//
// Main thread only.
#include "Engine/Util/Random.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FXManager {
public:
    // The shared, loaded description of one named effect; the effect
    // styles derive from it. The manager's type table holds shared
    // references to the top-level types; a type is deleted with its last
    // reference.
    class Type {
    public:
        Type();
        virtual ~Type();
        Type(const Type&) = delete;
        Type& operator=(const Type&) = delete;

        // Stores the name lower-cased; types are found by it without regard
        // to case.
        virtual bool SetName(const char* name);
        const char* GetName() const { return m_name.c_str(); }

        // Every type constructed and not yet destroyed, the program over
        // (statistics word Stat_LiveTypes).
        static uint32_t LiveCount();

    private:
        std::string m_name;
    };

    // Words of the statistics block (GetStatistics).
    enum Statistic : size_t {
        Stat_Types = 0,
        Stat_TypesMax,
        Stat_LiveTypes,
        Stat_LiveTypesMax,
        Stat_Objects,
        Stat_ObjectsMax,
        Stat_Updated,
        Stat_UpdatedMax,
        Stat_Rendered,
        Stat_RenderedMax,
        Stat_Dead,
        Stat_DeadMax,
        Stat_Culled,
        Stat_Count
    };
    using Statistics = std::array<uint32_t, Stat_Count>;

    static constexpr size_t kMaxFolder = 260; // the folder buffer, terminator included
    static constexpr float kDefaultMaxTimeStep = 8.0f;
    static constexpr uint32_t kRandomSeed = 4;

    // Makes the global manager. False (trace line) when one exists already;
    // that one is kept.
    static bool Create(bool disabled, bool logUsage);
    // Destroys every effect, releases the effect types and deletes the
    // manager; nothing when there is none.
    static void Destroy();
    static FXManager* Instance();

    // Drops every effect and releases every entry of the type table; the
    // manager itself and its settings stay. Effect objects arrive with the
    // effect styles, so for now only the types go.
    void Reset();

    // Enters the type under its name unless a type of that name is in the
    // table already; then the table is left as it is and the given type is
    // not taken over.
    void AddType(std::shared_ptr<Type> type);

    FXManager(bool disabled, bool logUsage);
    ~FXManager();
    FXManager(const FXManager&) = delete;
    FXManager& operator=(const FXManager&) = delete;

    bool IsDisabled() const { return m_disabled; }
    bool IsLoggingUsage() const { return m_logUsage; }

    // Effects whose types' display range excludes the level are not
    // created. Stored clamped to [0, 1]; 1.0 at creation.
    void SetDetailLevel(float level);
    float GetDetailLevel() const { return m_detailLevel; }

    // While set, every type loads its resources whatever the detail level,
    // and effects not shown at the level are removed rather than skipped.
    void SetPrecacheAll(bool precacheAll) { m_precacheAll = precacheAll; }
    bool GetPrecacheAll() const { return m_precacheAll; }

    // The longest step one update gives an effect, in seconds.
    void SetMaxTimeStep(float seconds) { m_maxTimeStep = seconds; }
    float GetMaxTimeStep() const { return m_maxTimeStep; }

    // The generator the effect styles draw from (seed 4 at creation).
    Random& GetRandom() { return m_random; }

    // Where effect definitions are read from ("DATA:ART/FX/" by default);
    // a longer folder than the buffer holds is cut.
    const char* GetFXFolder() const { return m_folder.c_str(); }
    void SetFXFolder(const char* folder);
    static const char* GetFXExtension() { return ".lua"; }

    // Refreshes the type words (0 to 3), then copies the block.
    void GetStatistics(Statistics& out);
    void ResetStatistics();

private:
    bool m_disabled;
    bool m_logUsage;
    float m_detailLevel = 1.0f;
    bool m_precacheAll = false;
    float m_maxTimeStep = kDefaultMaxTimeStep;
    Random m_random{kRandomSeed};
    std::string m_folder = "DATA:ART/FX/";
    Statistics m_stats{};
    // Sorted by name.
    std::vector<std::shared_ptr<Type>> m_types;
};
