#pragma once
// The sound library's root folder: where patches and their side files are
// looked for.
namespace se {

class SoundParamManager {
public:
    // root is an aliased folder ("Data:Sound"). False, and no root, when it
    // does not name an existing folder. The flag is recorded only.
    static bool Initialize(const char* root, bool flag);
    static void Shutdown();
    static bool IsInitialized();
    // "" when not initialised.
    static const char* GetRoot();
};

} // namespace se
