#pragma once
// In-game cinematics: the table of animations a mission plays (a screen fade
// and animations along spline paths), owned by one process-wide manager and
// kept with the mission-scripting state of scenarios and saved games.
//
// Every animation derives from NISletAnim: a name, a process-unique id, a
// type (2 fade, 3 along a path), and the playing and paused state with a
// pause credit (resumes asked for while running absorb as many later
// pauses). The manager owns the table and walks the list of running
// animations once a frame. Main thread only.
//
// Table chunk (little-endian), inside the world's "ZARV" folder:
//   folder 0x004E414D ("NAM") 2000
//     data "DATA" 2000: count u32
//     folder "ANMS" 2000: per animation, in table order,
//       folder "ANIM" 2004
//         data "TYPE" 2004: type i32 (and kind i32 for type 3)
//         the animation's own chunks (its Write)
//         saved games only: data "PLAY" 2000: playing u8, paused u8,
//           pause credit i32, then what the animation adds
// Ids are not stored: a table read takes the next ids in table order.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class Chunky;
class World;
class NISletAnim;
class PathTargetLocator;

// Called once when an animation finishes, when either half is set.
struct NISletCallback {
    void* context = nullptr;
    void (*function)(void* context, NISletAnim* animation) = nullptr;

    bool IsSet() const { return context != nullptr || function != nullptr; }
    void Call(NISletAnim* animation) const
    {
        if (function) function(context, animation);
    }
};

struct NISletPlayRequest {
    World* world = nullptr; // only entity moves use it
    NISletCallback callback;
};

class NISletAnim {
public:
    enum Type : int32_t { Type_Fade = 2, Type_Path = 3 };
    static constexpr size_t kNameCapacity = 64; // 63 characters and the terminator

    virtual ~NISletAnim();
    NISletAnim(const NISletAnim&) = delete;
    NISletAnim& operator=(const NISletAnim&) = delete;

    // Keeps at most 63 characters; a null text is the empty name.
    virtual void SetName(const char* name);
    // The base folder every animation writes first inside its own folder:
    // BASE holding DATA with the name.
    virtual bool Read(Chunky& chunky);
    virtual bool Write(Chunky& chunky) const;
    // Whether it started.
    virtual bool Play(const NISletPlayRequest& request) = 0;
    // True when the animation is not running.
    virtual bool Update(float dt) = 0;
    virtual bool Stop() = 0;
    virtual bool IsPlaying() const { return m_playing; }
    virtual bool IsPaused() const { return m_paused; }
    // Absorbed by the pause credit when there is one.
    virtual void Pause();
    // Unpauses; on a running animation, `countIt` banks a credit instead.
    virtual void Resume(bool countIt);

    // Where it stands in its run, written into saved games only so that a
    // cinematic plays on after loading; reading restores it (the table
    // then lists a playing one as running; Error_BadData on broken data).
    // Nothing for the base.
    virtual void WritePlayState(Chunky& chunky) const;
    virtual void ReadPlayState(Chunky& chunky);

    const char* GetName() const { return m_name; }
    // Unique within the process: ids are not saved, each animation built
    // takes the next one.
    uint32_t GetID() const { return m_id; }
    int32_t GetType() const { return m_type; }
    int32_t GetPauseCredit() const { return m_pauseCredit; }

    // Joining and leaving the running list of the process-wide manager.
    void AddToActive();
    void RemoveFromActive();

    // While set, animations jump to their end.
    static void SetSkipping(bool skipping);
    static bool IsSkipping();

protected:
    explicit NISletAnim(int32_t type);
    void SetPlaying(bool playing) { m_playing = playing; }
    void SetPaused(bool paused) { m_paused = paused; }
    void SetPauseCredit(int32_t credit) { m_pauseCredit = credit; }

private:
    char m_name[kNameCapacity] = {};
    uint32_t m_id;
    int32_t m_type;
    bool m_playing = false;
    int32_t m_pauseCredit = 0;
    bool m_paused = false;
};

// Passes the type code to the base; nothing else.
template <int32_t TypeCode>
class NISletAnimTempl : public NISletAnim {
protected:
    NISletAnimTempl() : NISletAnim(TypeCode) {}
};

class NISletAnimManager {
public:
    NISletAnimManager() = default;
    ~NISletAnimManager();
    NISletAnimManager(const NISletAnimManager&) = delete;
    NISletAnimManager& operator=(const NISletAnimManager&) = delete;

    // The process-wide manager; Create replaces an existing one and clears
    // the skipping flag.
    static void Create();
    static void Destroy();
    static NISletAnimManager* Instance();

    // The table owns what is added, in insertion order.
    void Add(std::unique_ptr<NISletAnim> animation);
    // Takes it out of the running list and the table and deletes it; during
    // the update it is deleted once the walk is over.
    void Remove(NISletAnim* animation);
    size_t GetCount() const { return m_all.size(); }
    NISletAnim* GetAt(size_t index) const { return m_all.at(index).get(); }
    NISletAnim* FindById(uint32_t id) const;
    // The first animation whose name is exactly that text, or null.
    NISletAnim* FindByName(const char* name) const;

    // Finds the groups the keys of paths aim at (not owned; null for none).
    void SetTargetLocator(const PathTargetLocator* locator) { m_targetLocator = locator; }
    const PathTargetLocator* GetTargetLocator() const { return m_targetLocator; }

    // The running list, in the order the animations started; each once.
    void AddActive(NISletAnim* animation);
    void RemoveActive(NISletAnim* animation);
    bool IsActive(const NISletAnim* animation) const;
    size_t GetActiveCount() const { return m_active.size(); }

    // Updates every running animation once; one started meanwhile waits
    // for the next frame.
    void Update(float dt);

    // The table folder at the current level: the count, then one ANIM folder
    // per animation with its type (and kind) and its own chunks; with
    // `playState` (saved games) each animation's run follows its chunks.
    void Write(Chunky& chunky, bool playState = false) const;
    // Reads a table folder and appends what it holds; nothing is appended
    // when the folder is broken (Chunky::Exception, Error_BadData).
    void Read(Chunky& chunky);

    // What the world files use: the process-wide table, or an empty one when
    // no manager exists (tools, tests); a table read without a manager is
    // checked and dropped.
    static void SaveCurrent(Chunky& chunky, bool playState = false);
    static void LoadCurrent(Chunky& chunky);
    // The id of the table folder ("NAM" with a zero top byte).
    static uint32_t TableID();

private:
    std::vector<std::unique_ptr<NISletAnim>> m_all;
    std::list<NISletAnim*> m_active;
    // Removed while the update walked the running list: deleted after it.
    std::vector<std::unique_ptr<NISletAnim>> m_detached;
    bool m_updating = false;
    const PathTargetLocator* m_targetLocator = nullptr;
};
