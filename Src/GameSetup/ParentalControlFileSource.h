#pragma once
// Parental control: with it on, every image of the blood effects and of the
// death decals is replaced, when opened for reading, by one neutral image of
// the same format ("data:art\noblood.<ext>").
//
// The source sits on the alias "data" above the normal sources. It serves
// only the paths it recognises (a trigger text "blood_fx_pc" or
// "art\decals\death\" in the lower-cased path, with '/' read as '\', and an
// image extension .tga, .dds, .bmp or .jpg after the last '.'); for every
// other path it answers that it does not hold the file, so the next source
// is asked.
#include "Engine/File/FilePath.h"

#include <memory>

class ConfigFile;

class ParentalControlFileSource : public FilePath::Source {
public:
    explicit ParentalControlFileSource(bool disabled) : m_disabled(disabled) {}

    // The replacement stream for a recognised image opened for reading, else
    // null. Paths of 260 characters or more are passed over.
    std::unique_ptr<ByteStream> Open(const char* path, int mode) override;

    bool IsDisabled() const { return m_disabled; }

private:
    bool m_disabled;
};

// The running game's load step: reads "parentalControl" from the user
// settings (writing 0 when missing), and adds the source (disabled when the
// value is 0) to "data" as "parentalcontrol" with priority 6000. Removing
// it again is RemoveParentalControl.
bool AttachParentalControl(ConfigFile& localIni);
void RemoveParentalControl();
