#pragma once
// In-game cinematics: the table of animations a mission plays (a screen fade
// and animations along spline paths), owned by one process-wide manager and
// kept with the mission-scripting state of scenarios and saved games.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Chunky;

class NISletAnim {
public:
    enum Type : int32_t { Type_Fade = 2, Type_Path = 3 };
    static constexpr size_t kNameCapacity = 64; // 63 characters and the terminator

    virtual ~NISletAnim() = default;
    NISletAnim(const NISletAnim&) = delete;
    NISletAnim& operator=(const NISletAnim&) = delete;

    // Keeps at most 63 characters; a null text is the empty name.
    virtual void SetName(const char* name);
    // The base folder every animation writes first inside its own folder:
    // BASE holding DATA with the name.
    virtual bool Read(Chunky& chunky);
    virtual bool Write(Chunky& chunky) const;

    const char* GetName() const { return m_name; }
    // Unique within the process: ids are not saved, each animation built
    // takes the next one.
    uint32_t GetID() const { return m_id; }
    int32_t GetType() const { return m_type; }

protected:
    explicit NISletAnim(int32_t type);

private:
    char m_name[kNameCapacity] = {};
    uint32_t m_id;
    int32_t m_type;
};

// The screen fade. The program makes the one it uses; a fade found in a
// saved table is passed over.
class FadeAnim : public NISletAnim {
public:
    FadeAnim() : NISletAnim(Type_Fade) {}
};

// An animation along a path: of squads, of the cinematic camera or of
// entities.
class PathAnim : public NISletAnim {
public:
    enum Kind : int32_t { Kind_Move = 2, Kind_Camera = 3, Kind_Object = 4 };
    explicit PathAnim(int32_t kind) : NISletAnim(Type_Path), m_kind(kind) {}
    int32_t GetKind() const { return m_kind; }

private:
    int32_t m_kind;
};

class NISletAnimManager {
public:
    // The process-wide manager; Create replaces an existing one.
    static void Create();
    static void Destroy();
    static NISletAnimManager* Instance();

    // The table owns what is added, in insertion order.
    void Add(std::unique_ptr<NISletAnim> animation);
    size_t GetCount() const { return m_all.size(); }
    NISletAnim* GetAt(size_t index) const { return m_all.at(index).get(); }
    // The first animation whose name is exactly that text, or null.
    NISletAnim* FindByName(const char* name) const;

    // The table folder at the current level: the count, then one ANIM folder
    // per animation with its type (and kind) and its own chunks.
    void Save(Chunky& chunky) const;
    // Reads a table folder and appends what it holds; nothing is appended
    // when the folder is broken (Chunky::Exception, Error_BadData).
    void Load(Chunky& chunky);

    // What the world files use: the process-wide table, or an empty one when
    // no manager exists (tools, tests); a table read without a manager is
    // checked and dropped.
    static void SaveCurrent(Chunky& chunky);
    static void LoadCurrent(Chunky& chunky);
    // The id of the table folder ("NAM" with a zero top byte).
    static uint32_t TableID();

private:
    std::vector<std::unique_ptr<NISletAnim>> m_all;
};
