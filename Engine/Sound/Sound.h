#pragma once
// The sound library (namespace se).
#include "Engine/Sound/SoundEntityList.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/Sound/SoundManagerInterface.h"
#include "Engine/Sound/SoundParamManager.h"
#include "Engine/Sound/SoundTypes.h"
